#pragma once
// Frozen blocks and shifted fragments of the glitch tick.
//
// Blocks are bars of random size filled with one random colour; fragments are rectangles cut out of
// the current frame and pasted back at a random place. Both populations accumulate from tick to tick
// and are thinned at random down to about `nBlocks` and `nFreeze` entries (at most 15 of each).
// The freezer owns its entries: removing one from a list destroys it (the lists hold unique_ptrs,
// so clearing any list releases what it held). Entry i of `blocks` belongs to entry i of
// `blockPositions`, and likewise for fragments.

#include <memory>
#include <vector>

#include "kit/ofFbo.h"
#include "kit/ofVectorMath.h"

class AbstractApp;

class Freezer {
public:
    // The application gives the render size and the parameters; null means the program-wide `app`.
    explicit Freezer(AbstractApp* application = nullptr);

    void ablock();                 // adds one block
    void shift(ofFbo* source);     // with chance shiftProbability, adds one fragment cut out of source
    void display();                // trims, then draws everything into the current target
    void update();                 // trims both populations to their limits
    void clear();                  // drops every block and fragment

    AbstractApp* app = nullptr;
    std::vector<std::unique_ptr<ofVec2f>> blockPositions;
    std::vector<std::unique_ptr<ofFbo>> blocks;
    std::vector<std::unique_ptr<ofFbo>> fragments;
    std::vector<std::unique_ptr<ofVec2f>> fragmentPositions;
    float shiftProbability = 0.4f;
    float maxBlocks = 15;
    float maxFragments = 15;

private:
    AbstractApp* owner() const;
};
