// Frame-road benchmark at 1280x720 with 8 and 2 rasteriser threads (LP_NUM_THREADS; each count in a
// process of its own, since the renderer reads it once), in a hidden window (run under xvfb-run).
//
//   bench_road [frames] [folder holding bin/shaders]
//
// Figures per thread count, as medians of GL-finished frames, with the processor time of all the
// process's threads per frame beside them (a figure of work that holds up on a shared machine):
//  - default show: the Feedback scene in layer 0 at the default parameters, its update and the road;
//  - typical set: a fixed scene with a kaleidoscope, one blur, chroma separation, two echoes and a
//    layer-1 scene;
//  - one full-frame copy, the unit that the road's passes cost.
// The figures of the road before it became one road on every renderer are printed beside them for
// comparison (taken on a quiet machine with the same frames; they are not measured here).
//
// The application object gets the start-up steps the road depends on but no device or network step:
// no MIDI, no sound, no OSC. Nothing here opens a socket.

#include <GL/glew.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "scenes/feedback.h"
#include "glApp.h"
#include "kit/ofTestContext.h"
#include "tarvionex.h"
#include "testScene.h"

namespace {

const int kW = 1280, kH = 720;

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
        drawBenchPicture(w, h);
    }
};

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Figure {
    double ms, cpu;
};

// Median wall time of a GL-finished frame, and the processor time per frame over the same frames.
Figure measure(ofTestContext& ctx, int frames, const std::function<void()>& step) {
    const double c0 = cpuMs();
    const double ms = timeIt(ctx, frames, step);
    return {ms, (cpuMs() - c0) / (frames + 5)};
}

// The programs one frame binds, in order ("name xN" for repeats), for the record of what was timed.
std::string programsBound(ofTestContext& ctx, tarvionex& a, const std::function<void()>& step) {
    ofDrawLogEnable(true);
    ctx.prepareFrame();
    step();
    std::vector<std::pair<std::string, int>> seen;
    for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) {
        if (!seen.empty() && seen.back().first == e.name)
            seen.back().second++;
        else
            seen.push_back({e.name, 1});
    }
    ofDrawLogEnable(false);
    (void)a;
    std::string out;
    for (const auto& s : seen) out += s.first + (s.second > 1 ? " x" + std::to_string(s.second) : "") + " ";
    return out;
}

// Figures of the road before it was one road on every renderer (frame ms, quiet machine).
struct Before {
    const char* threads;
    double defaultShow, typical;
};
const Before kBefore[] = {{"8", 13.74, 34.28}, {"2", 33.53, 61.90}};

int runThreads(int frames) {
    const char* threads = std::getenv("LP_NUM_THREADS");
    ofTestContext ctx(kW, kH);
    if (!contextReady(ctx)) return 2;
    // the echo ring position depends on the measured rate: pin it
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    setSmallSize(*a, kW, kH);
    RoadSteps steps;
    steps.mappingMaskAndGrab = steps.keyProgram = steps.seededPaint = true;
    steps.beforeBuffers = [](tarvionex& t) {
        t.noiseCoordShader.load("../shaders/noisecoord");
        t.saturationSelectionShader.load("../shaders/saturationSelection");
        t.lcdShader.load("../shaders/lcd");
    };
    startRoad(*a, steps);

    // one full-frame copy
    const Figure copy = measure(ctx, frames, [&] {
        a->fxFboB.begin(true);
        a->fxFboA.draw(0, 0);
        a->fxFboB.end();
    });

    // the default show
    auto* fb = new Feedback(a);
    fb->setup();
    a->feedbackScene = fb;
    a->sceneSlots[0] = fb;
    const auto showFrame = [&] {
        fb->update();
        a->draw();
    };
    const Figure show = measure(ctx, frames, showFrame);
    const std::string showBinds = programsBound(ctx, *a, showFrame);

    // the typical set
    a->initParameters();
    BenchScene scene(a, true), dual(a, false);
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->sceneSlots[0] = &scene;
    a->sceneSlots[1] = &dual;
    a->parameterValues[P::kalei] = 1;
    a->parameterValues[P::kaleiNb] = 4;
    a->parameterValues[P::hblur] = 0.3f;
    a->parameterValues[P::chromaSep] = 0.3f;
    a->parameterValues[P::echoNb] = 2;
    a->parameterValues[P::echoPeriod] = 0;  // both copies show on every frame
    const auto typicalFrame = [&] { a->draw(); };
    const Figure typical = measure(ctx, frames, typicalFrame);
    const std::string typicalBinds = programsBound(ctx, *a, typicalFrame);

    double beforeShow = 0, beforeTypical = 0;
    for (const Before& b : kBefore)
        if (threads && std::strcmp(threads, b.threads) == 0) {
            beforeShow = b.defaultShow;
            beforeTypical = b.typical;
        }
    std::printf("LP_NUM_THREADS=%s, %dx%d, median of %d frames\n", threads ? threads : "(unset)", kW, kH, frames);
    std::printf("  %-14s %9s %7s %12s %12s\n", "", "frame ms", "fps", "cpu ms/frame", "before ms");
    std::printf("  %-14s %9.2f %7.1f %12.2f %12.2f   binds: %s\n", "default show", show.ms, 1000 / show.ms, show.cpu,
                beforeShow, showBinds.c_str());
    std::printf("  %-14s %9.2f %7.1f %12.2f %12.2f   binds: %s\n", "typical set", typical.ms, 1000 / typical.ms,
                typical.cpu, beforeTypical, typicalBinds.c_str());
    std::printf("  %-14s %9.2f %7s %12.2f\n", "one copy", copy.ms, "", copy.cpu);
    std::fflush(stdout);
    // the application object and its buffers live until the process ends, as in the program
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "fx.frag", frames)) return 2;
    if (std::getenv("LP_NUM_THREADS")) return runThreads(frames);
    std::printf("frame road (the figures before: the road with its renderer-specific shortcuts)\n");
    std::fflush(stdout);
    for (const char* threads : {"8", "2"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("LP_NUM_THREADS", threads, 1);
            execv("/proc/self/exe", argv);
            std::_Exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return 0;
}
