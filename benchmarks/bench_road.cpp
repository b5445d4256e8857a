// Frame-road benchmark: median GPU-finished time of one drawn frame for a few fixed settings, at
// 1280x720 and 640x360, in a hidden window (needs an X display: run under xvfb-run).
//
//   tarvionex_bench [frames] [folder holding bin/shaders]
//
// It builds the application object and runs the start-up steps that the frame road depends on
// (parameters, programs, shared effect objects, road and echo buffers) but none of the device or
// network steps: no MIDI, no sound, no OSC. Nothing here opens a socket.

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "benchCommon.h"
#include "glApp.h"
#include "ofTestContext.h"
#include "tarvionex.h"
#include "testScene.h"

namespace {

// A scene that draws a fixed asymmetric picture: four quadrant colours and a row of discs; as the
// dual scene, only a row of discs over the picture below.
class BenchScene : public TestScene {
public:
    BenchScene(AbstractApp* app, bool full) : TestScene(app, "bench"), full(full) {}
    bool full;
    void draw() override {
        const float w = application->renderWidth, h = application->renderHeight;
        if (!full) {
            ofSetColor(255, 160, 0);
            for (int i = 0; i < 5; i++) ofDrawCircle(w * (i + 1) / 6, h * 0.2f, h * 0.06f);
            ofSetColor(255);
            return;
        }
        ofClear(0, 0, 0, 255);
        ofSetColor(220, 40, 40);
        ofDrawRectangle(0, 0, w / 2, h / 2);
        ofSetColor(40, 200, 60);
        ofDrawRectangle(w / 2, 0, w / 2, h / 2);
        ofSetColor(40, 60, 220);
        ofDrawRectangle(0, h / 2, w / 2, h / 2);
        ofSetColor(230, 220, 40);
        ofDrawRectangle(w / 2, h / 2, w / 2, h / 2);
        ofSetColor(255);
        for (int i = 0; i < 8; i++) ofDrawCircle(w * (i + 1) / 9, h * 0.5f, h * 0.04f * (i + 1));
    }
};

// The start-up steps the road depends on (the programs of the typical effect set among them).
void roadStartup(tarvionex& a) {
    startRoad(a);
    ofSeedRandom(0);
}

// The programs one frame binds, in order ("name xN" for repeats), for the record of what was timed.
std::string programsBound(ofTestContext& ctx, tarvionex& a) {
    ofDrawLogEnable(true);
    ctx.prepareFrame();
    a.draw();
    std::vector<std::pair<std::string, int>> seen;
    for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) {
        if (!seen.empty() && seen.back().first == e.name)
            seen.back().second++;
        else
            seen.push_back({e.name, 1});
    }
    ofDrawLogEnable(false);
    std::string out;
    for (const auto& s : seen) out += s.first + (s.second > 1 ? " x" + std::to_string(s.second) : "") + " ";
    return out;
}


}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "fx.frag", frames)) return 2;

    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 2;

    // the echo ring position depends on the measured rate: pin it
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    roadStartup(*a);
    BenchScene scene(a, true), dual(a, false);

    std::printf("frame road, median of %d frames, ms (GL finished per frame)\n", frames);
    std::printf("(a) road, empty layer 0, defaults; (b) one full-frame copy; (c) road with a fixed scene, defaults;\n"
                "(d) a typical effect set; (e) the scene alone into its buffer; ratios of the road to\n"
                "(scene + one copy): a/b and c/(e+b), the goal being at most 1.3\n");
    std::printf("%-10s %10s %10s %10s %10s %10s %8s %8s\n", "size", "(a) road", "(b) copy", "(c) scene", "(d) typical",
                "(e) scene", "a/b", "c/(e+b)");
    const int sizes[][2] = {{1280, 720}, {640, 360}};
    for (const auto& size : sizes) {
        a->setResolution(size[0], size[1]);
        a->initParameters();

        // (a) empty layer 0, defaults
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        double road = timeIt(ctx, frames, [&] { a->draw(); });

        // (b) one full-frame copy through the default program
        double copy = timeIt(ctx, frames, [&] {
            a->fxFboB.begin(true);
            a->fxFboA.draw(0, 0);
            a->fxFboB.end();
        });

        // the scene alone: its picture drawn into the scene buffer, nothing else
        double sceneOnly = timeIt(ctx, frames, [&] {
            a->sceneFbo->begin(true);
            scene.draw();
            a->sceneFbo->end();
        });

        // (c) a fixed scene at defaults
        a->sceneSlots[0] = &scene;
        double withScene = timeIt(ctx, frames, [&] { a->draw(); });

        // (d) a typical set: kaleidoscope, one blur, chroma separation, two echoes, dual scene
        a->parameterValues[P::kalei] = 1;
        a->parameterValues[P::kaleiNb] = 4;
        a->parameterValues[P::hblur] = 0.3f;
        a->parameterValues[P::chromaSep] = 0.3f;
        a->parameterValues[P::echoNb] = 2;
        a->parameterValues[P::echoPeriod] = 0;  // both copies show on every frame
        a->sceneSlots[1] = &dual;
        double typical = timeIt(ctx, frames, [&] { a->draw(); });
        std::string bound = programsBound(ctx, *a);
        // TVX_BENCH_SHOT=file.png keeps a picture of the typical set at the first size
        const char* shot = std::getenv("TVX_BENCH_SHOT");
        if (shot && *shot && &size == &sizes[0]) {
            ctx.prepareFrame();
            a->draw();
            ofPixels picture;
            ofGetWindowPixels(picture, 0, 0, size[0], size[1]);
            ofSaveImage(picture, shot);
            ctx.swap();
        }
        a->sceneSlots.assign(NB_LAYERS, nullptr);

        char label[32];
        std::snprintf(label, sizeof(label), "%dx%d", size[0], size[1]);
        std::printf("%-10s %10.2f %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f   (d) binds: %s\n", label, road, copy,
                    withScene, typical, sceneOnly, road / copy, withScene / (sceneOnly + copy), bound.c_str());
    }
    std::fflush(stdout);
    // the application object and its buffers live until the process ends, as in the program
    _exit(0);
}
