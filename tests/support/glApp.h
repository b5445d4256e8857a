#pragma once
// An application object ready to draw frames of the road in the GL test environment
// (glEnvironment.h): the start-up steps of tarvionex::setup() that a frame depends on, called in
// setup's order, leaving out the console, the devices and the network (MIDI, OSC, sound), the nine
// scenes and the files setup reads for them (masks, font, brushes, record file, last macro, guru texts).

#include <functional>

#include "freezer.h"
#include "testApp.h"

// Kept for callers written before every road step ran: the flags are ignored (the programs, the
// grab picture and the paint resources are always there now); beforeBuffers still runs just before
// the road's buffers are made.
struct RoadSteps {
    bool mappingMaskAndGrab = false;
    bool keyProgram = false;
    bool seededPaint = false;
    std::function<void(tarvionex&)> beforeBuffers;
};

// The road's start-up on `a` at its current sizes; makes `a` the current application. The random
// generator is seeded as setup() seeds it (with the frame number); a test that needs another
// sequence seeds it afterwards.
inline void startRoad(tarvionex& a, const RoadSteps& steps = RoadSteps()) {
    a.startParameters();
    a.loadStartupPrograms();
    a.startEffects();
    a.clearLayers();
    a.allocateGrabImages();
    a.loadLatePrograms();
    if (steps.beforeBuffers) steps.beforeBuffers(a);
    a.prepareFrameRoad();
    a.allocatePaintBuffers();
}
