#pragma once
// An application for tests of the FX chain's steps: every program of the chain loaded from the
// repository's bin/shaders, parameters at their defaults, the ping-pong pair allocated and cleared.

#include <memory>

#include "glApp.h"
#include "tarvionex.h"

inline std::unique_ptr<tarvionex> makeFxApp(int w, int h) {
    std::unique_ptr<tarvionex> t(new tarvionex());
    setSmallSize(*t, w, h);
    RoadSteps steps;
    steps.mappingMaskAndGrab = steps.keyProgram = true;
    steps.beforeBuffers = [](tarvionex& x) {
        x.noiseCoordShader.load("../shaders/noisecoord");
        x.saturationSelectionShader.load("../shaders/saturationSelection");
        x.lcdShader.load("../shaders/lcd");
    };
    startRoad(*t, steps);
    t->srcFbo = &t->fxFboA;
    t->dstFbo = &t->fxFboB;
    t->glitchTick = false;
    return t;
}

// Draws `picture` (top row first) into `fbo`, replacing what it held.
inline void fillFbo(ofFbo& fbo, const ofPixels& picture) {
    ofImage image;
    image.setFromPixels(picture);
    fbo.begin(true);
    ofClear(0, 0, 0, 0);
    ofSetColor(255);
    image.draw(0, 0);
    fbo.end();
}
