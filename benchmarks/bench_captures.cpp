// Capture benchmark: the main-thread time a GIF frame sequence costs per drawn frame at 1280x720 (the
// window copy requested in the frame, the copy of an earlier frame read back and handed to the picture
// writer; encoding and writing run on the writer's threads), with frames paced at the show's default
// 30 per second, and the time of one tiled export, in a hidden window. Files go to a temporary data
// folder.
//
// On a software renderer the window copy cannot start before the drawing sent so far is finished, a
// wait the frame otherwise pays when it is shown; the capture step as the frame sees it includes that
// wait, so the capture's own work is also timed on frames whose drawing is already finished.
//
//   bench_captures [frames] [folder holding bin/shaders]

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "glApp.h"

namespace {

namespace fs = std::filesystem;


}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "blend.frag", frames)) return 1;
    if (argc < 2) frames = 200;
    const fs::path root = privateDataFolder("tvx_bench_captures_");

    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 1;
    tarvionex a;
    setSmallSize(a, 1280, 720);
    startRoad(a);
    a.showPreview = false;

    // the same frames without and with a running GIF sequence, at 30 frames a second: the difference
    // of the frame times is what the capture costs the main thread
    std::vector<double> captureMs;
    auto frameTimes = [&](bool capturing) {
        a.gifCapturing = false;
        if (capturing) a.startSequenceSave();
        std::vector<double> ms;
        captureMs.clear();
        for (int i = 0; i < frames; i++) {
            ofSetFrameNumForTest(static_cast<uint64_t>(1000 + i));
            ctx.prepareFrame();
            const uint64_t t0 = ofGetElapsedTimeMicros();
            a.draw();
            glFinish();
            const uint64_t used = ofGetElapsedTimeMicros() - t0;
            ms.push_back(used / 1000.0);
            captureMs.push_back(a.captureMicros / 1000.0);
            ctx.swap();
            if (used < 33333) usleep(static_cast<useconds_t>(33333 - used));
        }
        a.gifCapturing = false;
        return ms;
    };
    const std::vector<double> plain = frameTimes(false);
    const std::vector<double> gif = frameTimes(true);
    const std::vector<double> stepMs = captureMs;
    const uint64_t f0 = ofGetElapsedTimeMicros();
    a.finishCaptures();
    const double drain = (ofGetElapsedTimeMicros() - f0) / 1000.0;

    // the capture's own work: a window picture is drawn and finished, then its GIF frame is taken as
    // the frame road takes it
    std::vector<double> ownMs;
    a.startSequenceSave();
    for (int i = 0; i < frames; i++) {
        ofSetFrameNumForTest(static_cast<uint64_t>(5000 + i));
        ctx.prepareFrame();
        const uint64_t t0 = ofGetElapsedTimeMicros();
        drawBenchPicture(1280, 720);
        glFinish();
        const uint64_t c0 = ofGetElapsedTimeMicros();
        a.captureGifFrame();
        ownMs.push_back((ofGetElapsedTimeMicros() - c0) / 1000.0);
        ctx.swap();
        const uint64_t used = ofGetElapsedTimeMicros() - t0;
        if (used < 33333) usleep(static_cast<useconds_t>(33333 - used));
    }
    a.gifCapturing = false;
    a.finishCaptures();

    a.exportRequested = true;
    ctx.prepareFrame();
    const uint64_t e0 = ofGetElapsedTimeMicros();
    a.draw();
    glFinish();
    const double exportMs = (ofGetElapsedTimeMicros() - e0) / 1000.0 - median(plain);
    a.finishCaptures();

    std::printf("captures at 1280x720, %d frames\n", frames);
    std::printf("  frame without capture: median %.2f ms, p99 %.2f ms\n", median(plain), percentile(plain, 0.99));
    std::printf("  frame with GIF capture: median %.2f ms, p99 %.2f ms, worst %.2f ms\n", median(gif),
                percentile(gif, 0.99), percentile(gif, 1.0));
    std::printf("  GIF capture step on the main thread, as the frame sees it: median %.2f ms, p90 %.2f ms, "
                "p99 %.2f ms\n",
                median(stepMs), percentile(stepMs, 0.9), percentile(stepMs, 0.99));
    std::printf("  GIF capture step, its own work (copy request, earlier copy read back and handed over), frame\n"
                "   drawing finished first: median %.2f ms, p90 %.2f ms, p99 %.2f ms\n",
                median(ownMs), percentile(ownMs, 0.9), percentile(ownMs, 0.99));
    std::printf("  (on a software renderer the writer's encoding shares the processor with the drawing:\n"
                "   difference of the frame medians %.2f ms)\n", median(gif) - median(plain));
    std::printf("  writer still busy after the last frame: %.1f ms\n", drain);
    std::printf("  tiled export (one 1280x720 tile) on the main thread: %.2f ms\n", exportMs);
    app = nullptr;
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
