// Feedback scene benchmark: median GPU-finished time of one frame of the feedback scene at its
// defaults, at 1280x720 and 640x360, in a hidden window (needs an X display: run under xvfb-run).
//
//   bench_feedback [frames] [folder holding bin/shaders]
//
// Two figures per size: the scene alone (its draw into a render-size buffer, then capture of that
// buffer, as the frame road hands it back) and the whole frame road with the scene in layer 0. The
// application object gets the start-up steps the road needs but no device or network step: no
// MIDI, no sound, no OSC. Nothing here opens a socket.

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "feedback.h"
#include "freezer.h"
#include "ofTestContext.h"
#include "tarvionex.h"

namespace fs = std::filesystem;

namespace {

std::string findRepo(fs::path start) {
    std::error_code ec;
    for (fs::path p = fs::absolute(start, ec); !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / "bin" / "shaders" / "colorthresholdsaturation.frag", ec)) return p.string();
        if (p == p.parent_path()) break;
    }
    return "";
}

void startup(tarvionex& a) {
    a.initParameterMap();
    a.initParameters();
    for (int i = 0; i < NB_PARAMETERS; i++) {
        a.parameterTargets[i] = a.parameterValues[i];
        a.parameterRates[i] = 1;
    }
    a.fxShader.load("../shaders/fx");
    a.trapezeShader.load("../shaders/trapeze");
    a.mappingMaskShader.load("../shaders/mappingmask");
    a.keyShader.load("../shaders/key");
    a.freezer = new Freezer(&a);
    app = &a;
    a.loadSharedPrograms();
    a.buildSharedFxObjects();
    ofSeedRandom(0);
    a.initSkewProfile();
    a.loadPaintResources();
    a.sceneSlots.assign(NB_LAYERS, nullptr);
    a.grabImage.allocate(a.renderWidth, a.renderHeight, OF_IMAGE_COLOR);
    a.loadShaders();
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeIt(ofTestContext& ctx, int frames, const std::function<void()>& step) {
    for (int i = 0; i < 5; i++) {
        ctx.prepareFrame();
        step();
        glFinish();
    }
    std::vector<double> times;
    for (int i = 0; i < frames; i++) {
        ctx.prepareFrame();
        const uint64_t t0 = ofGetElapsedTimeMicros();
        step();
        glFinish();
        times.push_back((ofGetElapsedTimeMicros() - t0) / 1000.0);
        ctx.swap();
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string repo = argc > 2 ? std::string(argv[2]) : findRepo(fs::current_path());
    if (repo.empty()) repo = findRepo(fs::read_symlink("/proc/self/exe").parent_path());
    if (repo.empty()) {
        std::fprintf(stderr, "bin/shaders not found: pass the repository folder as the second argument\n");
        return 2;
    }
    ofSetDataPathRoot(repo + "/bin/data/");
    ofTestContext ctx(1280, 720);
    if (!ctx.ok()) {
        std::fprintf(stderr, "no GL context (run under xvfb-run)\n");
        return 2;
    }
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    startup(*a);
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
