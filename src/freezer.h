#pragma once
// Frozen blocks and shifted fragments of the glitch tick.
// The effect itself belongs to the frame pipeline; until it is built the freezer holds nothing.

class Freezer {
public:
    Freezer() = default;
};
