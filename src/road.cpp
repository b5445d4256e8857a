// The frame's road from the layer-0 scene to the window.
// This is the bare road: the scene draws into its buffer, which is shown stretched to the output size.
// The effect chain, the dual scene, keystone, mask and echoes join it with the frame pipeline.

#include "scene.h"
#include "tarvionex.h"

void tarvionex::draw() {
    if (paused) return;
    frameCounter++;

    uint64_t now = ofGetElapsedTimeMillis();
    float freq = parameterValues[P::glitchFreq];
    if (freq >= 30) {
        glitchTick = true;
    } else {
        glitchTick = static_cast<float>(static_cast<int>(now) - lastGlitchTick) > 1000.0f / freq;
    }
    if (glitchTick) lastGlitchTick = static_cast<int>(now);

    Poco::FastMutex::ScopedLock render(renderLock);
    {
        Poco::FastMutex::ScopedLock scenes(sceneLock);
        if (sceneFbo && !sceneSlots.empty() && sceneSlots[0]) {
            sceneFbo->begin(true);
            sceneSlots[0]->draw();
            sceneFbo->end();
        }
    }
    if (sceneFbo) {
        ofSetColor(255);
        sceneFbo->draw(0, 0, outputWidth, outputHeight);
    }
}
