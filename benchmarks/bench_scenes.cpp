// Benchmark of the Glitch, Lines, Agents, Fractal and Print scenes: median GPU-finished time of one
// frame of the scene alone (update, then draw into a render-size buffer) at 1280x720, in a hidden
// window (needs an X display: run under xvfb-run).
//
//   bench_scenes [frames] [folder holding bin/shaders]
//
// Besides each scene at its defaults: Lines with the finest spacing its parameters allow, Print as a
// grid of copies with a font size that jitters every frame (a font reload per frame), and Fractal
// rebuilding its program on every frame as against only when its files change. No device, no network.

#include <cstdio>
#include <functional>
#include <string>

#include "scenes/agents.h"
#include "benchCommon.h"
#include "scenes/fractal.h"
#include "glApp.h"
#include "scenes/glitch.h"
#include "scenes/lines.h"
#include "kit/ofTestContext.h"
#include "parameterSlots.h"
#include "scenes/print.h"
#include "tarvionex.h"

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "fractals.frag", frames)) return 2;
    const int W = 1280, H = 720;
    ofTestContext ctx(W, H);
    if (!contextReady(ctx)) return 2;
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    setSmallSize(*a, W, H);
    startRoad(*a);
    float* v = a->parameterValues;
    float* t = a->parameterTargets;
    auto setBoth = [&](int slot, float x) { v[slot] = t[slot] = x; };

    ofFbo target;
    target.allocate(W, H);
    auto run = [&](const char* what, Scene& scene, const std::function<void()>& before) {
        const double ms = timeIt(ctx, frames, [&] {
            if (before) before();
            scene.update();
            target.begin(true);
            scene.draw();
            target.end();
        });
        std::printf("%-46s %10.2f %8.1f\n", what, ms, 1000.0 / ms);
    };

    std::printf("scenes at %dx%d, median of %d frames, ms (GL finished per frame)\n", W, H, frames);
    std::printf("%-46s %10s %8s\n", "scene", "ms", "fps");

    Glitch glitch(a);
    for (int mode = 0; mode < 3; mode++) {
        setBoth(P::glitch_mode, static_cast<float>(mode));
        const char* names[] = {"glitch, bars", "glitch, stripes", "glitch, squares"};
        run(names[mode], glitch, nullptr);
    }

    Lines lines(a);
    run("lines, defaults (8 px spacing, 50 attractors)", lines, nullptr);
    setBoth(P::lines_yres, 0);
    run("lines, spacing 1 px", lines, nullptr);
    a->initParameters();

    Agents agents(a);
    run("agents, defaults (25 groups)", agents, nullptr);
    setBoth(P::agentNb, 200);
    setBoth(P::agentNbShapes, 20);
    run("agents, 200 groups of 20", agents, nullptr);
    a->initParameters();

    Fractal fractal(a);
    run("fractal, program rebuilt when its files change", fractal, nullptr);
    run("fractal, program rebuilt every frame", fractal, [&] { fractal.fractalShader.load("../shaders/fractals"); });

    Print print(a);
    setBoth(P::randomFont, 0);
    print.currentText = "le feu et la nuit";
    print.analyzeCurrentText();
    print.updateFont();
    run("print, one line in the centre", print, nullptr);
    setBoth(P::txt_accumulate, 1);
    setBoth(P::fontSize, 30);
    setBoth(P::txt_randSize, 10);
    run("print, grid, size jittering every frame", print, nullptr);
    setBoth(P::txt_randSize, 0);
    setBoth(P::txt_accumulate, 0);
    setBoth(P::txt_randPosition, 1);
    setBoth(P::nWords, 1000);
    run("print, 1000 scattered copies", print, nullptr);
    return 0;
}
