#pragma once
// An application object for GL tests and benchmarks: the start-up steps the frame road depends on,
// in the order of the application's setup, without any device or network step (no MIDI, no sound,
// no OSC).

#include <functional>

#include "freezer.h"
#include "tarvionex.h"

// Render, canvas and output of one size.
inline void setSmallSize(tarvionex& a, int w, int h) {
    a.renderWidth = a.canvasWidth = w;
    a.renderHeight = a.canvasHeight = h;
    a.outputWidth = static_cast<float>(w);
    a.outputHeight = static_cast<float>(h);
}

// The optional steps: each test or benchmark takes the ones its pictures depend on.
struct RoadSteps {
    bool mappingMaskAndGrab = false;  // the mapping mask program and the grab picture
    bool keyProgram = false;          // the keying program
    bool seededPaint = false;         // a fixed seed for the skew profile, and the paint resources
    std::function<void(tarvionex&)> beforeBuffers;  // more programs, loaded before the road buffers
};

// Parameters at their defaults with the targets reached and instant rates; the programs; the shared
// effect objects; the road buffers and five echo frames cleared to opaque black. Makes `a` the
// current application.
inline void startRoad(tarvionex& a, const RoadSteps& steps = RoadSteps()) {
    a.initParameterMap();
    a.initParameters();
    for (int i = 0; i < NB_PARAMETERS; i++) {
        a.parameterTargets[i] = a.parameterValues[i];
        a.parameterRates[i] = 1;
    }
    a.fxShader.load("../shaders/fx");
    a.trapezeShader.load("../shaders/trapeze");
    if (steps.mappingMaskAndGrab) a.mappingMaskShader.load("../shaders/mappingmask");
    if (steps.keyProgram) a.keyShader.load("../shaders/key");
    a.freezer = new Freezer(&a);
    app = &a;
    a.loadSharedPrograms();
    a.buildSharedFxObjects();
    if (steps.seededPaint) ofSeedRandom(0);
    a.initSkewProfile();
    if (steps.seededPaint) a.loadPaintResources();
    a.sceneSlots.assign(NB_LAYERS, nullptr);
    if (steps.mappingMaskAndGrab) a.grabImage.allocate(a.renderWidth, a.renderHeight, OF_IMAGE_COLOR);
    a.loadShaders();
    if (steps.beforeBuffers) steps.beforeBuffers(a);
    a.allocateRoadBuffers();
    for (int i = 0; i < 5; i++) {
        ofFbo* fbo = new ofFbo();
        fbo->allocate(a.renderWidth, a.renderHeight);
        fbo->begin(true);
        ofClear(0, 0, 0, 255);
        fbo->end();
        a.echoFbos.push_back(fbo);
    }
}
