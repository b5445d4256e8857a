// Capture benchmark: the main-thread time a GIF frame sequence costs per drawn frame at 1280x720, with
// frames paced at the show's default 30 per second, and the time of one tiled export, in a hidden
// window. While a sequence runs, each frame's window steps draw into a window-sized buffer that is
// laid on the window; the capture step reads the buffer of the frame before, finished by then, and
// hands it to the picture writer (turning it upright, encoding and writing run on the writer's
// threads). Files go to a temporary data folder.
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

void pace(uint64_t usedMicros) {
    if (usedMicros < 33333) usleep(static_cast<useconds_t>(33333 - usedMicros));
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "blend.frag", frames)) return 1;
    if (argc < 2) frames = 200;
    const fs::path root = privateDataFolder("tvx_bench_captures_");

    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 1;
    std::printf("captures at 1280x720, %d frames, renderer %s\n", frames,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    tarvionex a;
    setSmallSize(a, 1280, 720);
    startRoad(a);
    a.showPreview = false;

    // the same frames without and with a running GIF sequence: the difference of the frame times is
    // what the capture costs the main thread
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
            pace(used);
        }
        a.gifCapturing = false;
        a.finishCaptures();
        return ms;
    };
    const std::vector<double> plain = frameTimes(false);
    std::printf("  frame without capture: median %.2f ms, p99 %.2f ms\n", median(plain), percentile(plain, 0.99));
    {
        const std::vector<double> gif = frameTimes(true);
        const std::vector<double> step = captureMs;
        std::printf("  GIF capture:\n");
        std::printf("    frame: median %.2f ms, p99 %.2f ms (median %+.2f ms against no capture)\n", median(gif),
                    percentile(gif, 0.99), median(gif) - median(plain));
        std::printf("    capture step on the main thread: median %.2f ms, p90 %.2f ms, p99 %.2f ms\n",
                    median(step), percentile(step, 0.9), percentile(step, 0.99));
    }

    a.exportRequested = true;
    ctx.prepareFrame();
    const uint64_t e0 = ofGetElapsedTimeMicros();
    a.draw();
    glFinish();
    const double exportMs = (ofGetElapsedTimeMicros() - e0) / 1000.0 - median(plain);
    a.finishCaptures();
    std::printf("  tiled export (one 1280x720 tile) on the main thread: %.2f ms\n", exportMs);
    std::printf("  (on a software renderer the writer's encoding shares the processor with the drawing)\n");
    app = nullptr;
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
