#pragma once
// An application for tests of the FX chain's steps: every program of the chain loaded from the
// repository's bin/shaders, parameters at their defaults, the ping-pong pair allocated and cleared;
// and the fixture those tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "glApp.h"
#include "kit/ofDrawLog.h"
#include "kit/ofFileUtils.h"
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

// The fixture of the tests of the FX chain's steps, in the GL test environment (glEnvironment.h).
// Each test starts from the drawing state a frame leaves (draw log off, colour white, alpha
// blending) at a known frame number, and makes its application `a`. The data folder holds the shipped
// paint texture, where start-up reads it, so the paint step stamps with the program's own texture.
class FxStepTest : public ::testing::Test {
protected:
    explicit FxStepTest(uint64_t frameNumber) : frameNumber(frameNumber) {}

    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        const fs::path texture = ofToDataPath("textures/paintTex.jpg");
        fs::create_directories(texture.parent_path());
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin" / "data" / "textures" / "paintTex.jpg", texture,
                      fs::copy_options::overwrite_existing);
    }
    void SetUp() override {
        ofDrawLogEnable(false);
        ofSetColor(255);
        ofEnableAlphaBlending();
        ofSetFrameNumForTest(frameNumber);
    }
    void TearDown() override {
        ofDrawLogEnable(false);
        app = nullptr;
    }

    const uint64_t frameNumber;
    std::unique_ptr<tarvionex> a;
};
