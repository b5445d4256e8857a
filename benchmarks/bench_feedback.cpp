// Feedback scene benchmark: median GPU-finished time of one frame of the feedback scene at its
// defaults, at 1280x720 and 640x360, in a hidden window (needs an X display: run under xvfb-run).
//
//   bench_feedback [frames] [folder holding bin/shaders]
//
// Two figures per size: the scene alone (its draw into a render-size buffer, then capture of that
// buffer, as the frame road hands it back) and the whole frame road with the scene in layer 0. The
// application object gets the start-up steps the road needs but no device or network step: no
// MIDI, no sound, no OSC. Nothing here opens a socket.

#include <cstdio>
#include <cstdlib>

#include "benchCommon.h"
#include "scenes/feedback.h"
#include "glApp.h"
#include "kit/ofTestContext.h"
#include "tarvionex.h"

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "colorthresholdsaturation.frag", frames)) return 2;
    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 2;
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    startRoad(*a);
    ofSeedRandom(0);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("feedback scene at defaults, median of %d frames, ms (GL finished per frame), LP_NUM_THREADS=%s\n",
                frames, threads ? threads : "(unset)");
    std::printf("%-10s %12s %8s %12s %8s\n", "size", "scene", "fps", "whole frame", "fps");
    const int sizes[][2] = {{1280, 720}, {640, 360}};
    for (const auto& size : sizes) {
        a->setResolution(size[0], size[1]);
        a->initParameters();
        auto* fb = new Feedback(a);
        fb->setup();
        ofFbo target;
        target.allocate(size[0], size[1]);
        const double scene = timeIt(ctx, frames, [&] {
            fb->update();
            target.begin(true);
            fb->draw();
            target.end();
            fb->capture(&target);
        });
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[0] = fb;
        a->feedbackScene = fb;
        const double whole = timeIt(ctx, frames, [&] {
            fb->update();
            a->draw();
        });
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->feedbackScene = nullptr;
        std::printf("%4dx%-5d %12.2f %8.1f %12.2f %8.1f\n", size[0], size[1], scene, 1000.0 / scene, whole,
                    1000.0 / whole);
    }
    return 0;
}
