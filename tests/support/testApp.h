#pragma once
// The application object for tests: `freshApp` makes it as start-up leaves its parameters, with no
// window, device, scene or file (headless and GL tests alike); glApp.h adds what drawing frames needs.

#include <memory>

#include "tarvionex.h"

// Render, canvas and output of one size.
inline void setSize(tarvionex& a, int w, int h) {
    a.renderWidth = a.canvasWidth = w;
    a.renderHeight = a.canvasHeight = h;
    a.outputWidth = static_cast<float>(w);
    a.outputHeight = static_cast<float>(h);
}
// The older name of setSize.
inline void setSmallSize(tarvionex& a, int w, int h) { setSize(a, w, h); }

// An application of render, canvas and output size w x h whose parameters are as start-up leaves
// them (table built, defaults in values and targets, start-up easing rates), with empty layers; it is
// the current application (`app`) until the next one is made.
inline std::unique_ptr<tarvionex> freshApp(int w = 1280, int h = 720) {
    std::unique_ptr<tarvionex> a(new tarvionex());
    setSize(*a, w, h);
    a->startParameters();
    a->clearLayers();
    app = a.get();
    return a;
}
