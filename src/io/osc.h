#pragma once
// Program-wide OSC state outside the application object.

// While set, pen positions from OSC ("/Draw") are also recorded as strokes of the Draw scene; OSC
// "/toggle" switches it.
extern bool recordTablet;
