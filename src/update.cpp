// The per-frame update: frame-rate cap, triggers, queues, scenes, parameter step, automations, OSC.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "auto.h"
#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/lines.h"
#include "scenes/print.h"
#include "scenes/agents.h"
#include "tarvionex.h"
#include "scenes/uzi.h"

namespace {

// One easing step. Rates above 2 would make the value run away and negative or undefined rates would
// make it diverge, so the arithmetic uses 1 and 0 for them; the stored rate stays as it was written.
float easedValue(float value, float target, float rate) {
    if (!(rate >= 0)) rate = 0;
    if (rate > 2) rate = 1;
    if (!std::isfinite(value)) value = std::isfinite(target) ? target : 0.0f;
    float v = value + (target - value) * rate;
    if (!std::isfinite(v)) v = std::isfinite(target) ? target : 0.0f;
    // compared in double: the float nearest 0.000001 lies just below it and counts as below
    if (std::fabs(static_cast<double>(v)) < 0.000001) v = 0;
    return v;
}

float clamp01(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return v > 1 ? 1 : v;
}

bool layersHold(const std::vector<Scene*>& slots, const Scene* scene) {
    for (Scene* s : slots)
        if (s == scene) return true;
    return false;
}

}  // namespace

void tarvionex::update() {
    // frame-rate cap: handed to the kit when it changed or the measured rate runs above it
    float cap = parameterValues[P::frameRate];
    if (!std::isfinite(cap)) cap = frameRateCap;
    cap = std::max(1.0f, std::min(cap, maxFrameRate));
    if (ofGetFrameRate() + 1 > frameRateCap || cap != frameRateCap) {
        frameRateCap = cap;
        ofSetFrameRate(truncToInt(cap));
    }

    // parameter recorder
    if (recordStartTime > 0) checkForParametersChange();

    // companion application, once per run
    if (!companionLaunched && parameterValues[P::kinect] != 0) launchCompanion();

    // while paused nothing else moves: no trigger, no queue, no scene, no easing
    if (paused) return;

    // the update's own duration, for the status overlay
    uint64_t updateStart = ofGetElapsedTimeMicros();

    // random jump trigger
    if (parameterValues[P::randomJump] > 0) {
        float z = parameterValues[P::mediaZ];
        parameterRates[P::mediaX] = parameterValues[P::speed];
        parameterRates[P::mediaY] = parameterValues[P::speed];
        parameterTargets[P::mediaX] = ofRandom(-z, z);
        parameterTargets[P::mediaY] = ofRandom(-z, z);
        parameterTargets[P::randomJump] = 0;
        parameterValues[P::randomJump] = 0;
    }

    // canned random trigger
    if (parameterTargets[P::macro] > 0) {
        niceRandom(truncToInt(parameterTargets[P::macro] - 1));
        parameterValues[P::macro] = 0;
        parameterTargets[P::macro] = 0;
    }

    // devices, macro slots and the stress test
    updateMidi();
    updateMacros();
    doStressTest();

    // surprise parameters follow the `surprise` value
    for (int slot : surpriseParameters) {
        if (slot < 0 || slot >= NB_PARAMETERS) continue;
        float v = scaleGUIValue(slot, parameterValues[P::surprise]);
        parameterValues[slot] = v;
        parameterTargets[slot] = v;
    }

    // macro queue (lock order: macro queue, then scene)
    {
        Poco::FastMutex::ScopedLock lock(macroQueueLock);
        for (size_t i = 0; i < macroQueue.size(); i++) parseMacro(macroQueue[i]);
        macroQueue.clear();
    }

    // MIDI queue
    drainMidiQueue();

    // scenes: Cinema and Uzi once per layer that holds them, Cinema also while embedded; Fractal
    // and Glitch are never updated
    if (cinemaScene) {
        if (parameterValues[P::embedCinema] != 0) cinemaScene->update();
        for (Scene* s : sceneSlots)
            if (s == cinemaScene) cinemaScene->update();
    }
    Scene* oncePerFrame[] = {drawScene, printScene, linesScene, feedbackScene, agentsScene};
    for (Scene* s : oncePerFrame)
        if (s && layersHold(sceneSlots, s)) s->update();
    if (uziScene) {
        for (Scene* s : sceneSlots)
            if (s == uziScene) uziScene->update();
    }

    // the perturbation's evolution runs on by itself
    parameterTargets[P::pertEvo] += parameterValues[P::pertEvoAuto];

    // parameter step, or the macro cross-fade
    if (fadeDuration > 0 && fadeProgress < 1) {
        fadeProgress = crossFadeProgress();
        const float p = fadeProgress;
        for (int i = 0; i < NB_PARAMETERS; i++) {
            // the last step lands on the targets themselves, whatever the rounding of the blend
            const float v = p < 1 ? (1 - p) * fadeStartValues[i] + p * parameterTargets[i] : parameterTargets[i];
            parameterValues[i] = std::isfinite(v) ? v : easedValue(parameterValues[i], parameterTargets[i], 1);
        }
    } else {
        for (int i = 0; i < NB_PARAMETERS; i++)
            parameterValues[i] = easedValue(parameterValues[i], parameterTargets[i], parameterRates[i]);
    }

    // the frame offset eases a quarter of the way per update
    frameOffset.x += (frameOffsetTarget.x - frameOffset.x) * 0.25f;
    frameOffset.y += (frameOffsetTarget.y - frameOffset.y) * 0.25f;

    // audio automations; a band outside the ten levels reads 0
    for (Auto* a : audioAutos) {
        int band = a->channel;  // an audio automation keeps its band there
        float level = (band >= 0 && band < 10) ? bandLevels[band] : 0.0f;
        a->update(clamp01(level * audioSensitivity));
    }

    // clock automations, timed for the status overlay
    uint64_t clockStart = ofGetElapsedTimeMicros();
    {
        // a MIDI clock restarts these automations from its own thread
        Poco::Mutex::ScopedLock lock(mappingLock);
        for (Auto* a : clockAutos) a->update(0);
    }
    automationTime += (static_cast<float>(ofGetElapsedTimeMicros() - clockStart) - automationTime) * timingSmoothing;

    // random tint, written into values for this frame only
    if (parameterValues[P::randomTint] > 0) {
        if (feedbackScene) feedbackScene->updateRandomColor();
        float h = parameterValues[P::hue];
        float a = parameterValues[P::tintAmp];
        float r = ofRandom(-a, a);
        float m;
        switch (truncToInt(parameterValues[P::tintMode])) {
            case 2:
                parameterValues[P::saturation] = 1;
                parameterValues[P::tintAmp] = 0.25f;
                m = 0.125f;
                break;
            case 1:
                parameterValues[P::saturation] = 1;
                parameterValues[P::tintAmp] = 0.3f;
                m = 0.15f;
                break;
            case 0:
                parameterValues[P::saturation] = 0;
                parameterValues[P::tintAmp] = 0;
                m = -1;
                break;
            default:
                parameterValues[P::tintAmp] = 1;
                m = 0.5f;
                break;
        }
        if (m >= 0) {
            float x = h + 0.5f * r;
            if (x < 0) x = 0;
            float hue = -m + x * 2 * m;
            if (std::isfinite(hue)) parameterValues[P::hue] = hue;
        }
    }

    manageOSC();
    updateLeap();

    updateTime += (static_cast<float>(ofGetElapsedTimeMicros() - updateStart) - updateTime) * timingSmoothing;
}

float tarvionex::crossFadeProgress() const {
    const double total = static_cast<double>(fadeDuration) * 1e6;
    if (!(total > 0) || !std::isfinite(total)) return 1;
    const uint64_t now = ofGetElapsedTimeMicros();
    const double elapsed = now > fadeStartMicros ? static_cast<double>(now - fadeStartMicros) : 0.0;
    return static_cast<float>(std::min(1.0, elapsed / total));
}

void tarvionex::launchCompanion() {
    companionLaunched = true;
    // the companion is started directly from the program's folder, never through a shell
    std::string path = ofGetBaseFolder() + "Ondrelle";
    if (ofFile::doesFileExist(path, false) && ofSpawnExecutable(path)) {
        std::cout << "companion application started: " << path << std::endl;
    } else {
        std::cout << "companion application not available: " << path << std::endl;
    }
}
