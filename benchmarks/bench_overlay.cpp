// Status overlay benchmark: what the overlay adds to a drawn frame at 1280x720, for each of its
// states, as the median GPU-finished time of the overlay alone and of a whole road frame with and
// without it (needs an X display: run under xvfb-run).
//
//   bench_overlay [frames] [folder holding bin/shaders]
//
// No device, sound or network step runs. The statistics block writes two lines to standard output
// every frame; here they go to a string that is emptied each frame.

#include <GL/glew.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "benchCommon.h"
#include "glApp.h"
#include "kit/ofTestContext.h"
#include "tarvionex.h"

namespace {

struct State {
    const char* name;
    void (*set)(tarvionex&);
};

void clearAll(tarvionex& a) {
    a.promptOpen = false;
    a.promptName.clear();
    a.showInfo = false;
    a.macroNameTyping = false;
    a.gifCapturing = false;
}

const State kStates[] = {
    {"nothing shown", [](tarvionex& a) { clearAll(a); }},
    {"prompt, empty name (all 332 names listed)",
     [](tarvionex& a) {
         clearAll(a);
         a.promptOpen = true;
         a.promptName.clear();
     }},
    {"prompt, name \"glitch\"",
     [](tarvionex& a) {
         clearAll(a);
         a.promptOpen = true;
         a.promptName = "glitch";
     }},
    {"statistics block",
     [](tarvionex& a) {
         clearAll(a);
         a.showInfo = true;
         a.surpriseParameters = {1, 2, 3, 4, 5, 6, 7};
     }},
    {"everything (prompt, statistics, macro name, GIF bar)",
     [](tarvionex& a) {
         clearAll(a);
         a.promptOpen = true;
         a.showInfo = true;
         a.macroNameTyping = true;
         a.typedMacroName = "macros/next_piece";
         a.gifCapturing = true;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "saturation.frag", frames)) return 1;
    const int W = 1280, H = 720;
    ofTestContext ctx(W, H);
    if (!contextReady(ctx)) return 1;

    tarvionex a;
    a.renderWidth = a.canvasWidth = W;
    a.renderHeight = a.canvasHeight = H;
    a.outputWidth = W;
    a.outputHeight = H;
    startRoad(a);
    a.loadOverlayFont();
    a.showPreview = false;
    a.renderTime = 8333;
    a.updateTime = 1200;
    std::printf("overlay at %dx%d, font %s, %d frames per figure (median ms, GPU finished; taken on a shared "
                "machine under load)\n",
                W, H, a.overlayFont.getFamilyName().c_str(), frames);

    // what a step costs with nothing in it (the window's clear and the GPU finish)
    const double empty = timeIt(ctx, frames, [] {});
    std::printf("  %-55s %7.3f (subtracted below)\n", "an empty step", empty);
    std::ostringstream sink;
    std::streambuf* original = std::cout.rdbuf(sink.rdbuf());
    for (const State& s : kStates) {
        s.set(a);
        const double overlay = timeIt(ctx, frames, [&] {
            sink.str("");
            a.displayInfo(W, H);
        });
        const double road = timeIt(ctx, frames, [&] {
            sink.str("");
            a.draw();
        });
        std::cout.rdbuf(original);
        std::printf("  %-55s overlay alone %7.3f   whole frame %7.3f\n", s.name, overlay - empty, road - empty);
        std::cout.rdbuf(sink.rdbuf());
    }
    std::cout.rdbuf(original);

    // the complete list in one text, drawn without leaving out what falls below the picture
    clearAll(a);
    a.promptOpen = true;
    const std::string all = a.overlayPromptText(0);
    const double untrimmed = timeIt(ctx, frames, [&] { a.overlayFont.drawString(all, W * 0.19f - 1, H / 5 - 1); });
    std::printf("  %-55s %7.3f\n", ("the whole list drawn untrimmed (" + std::to_string(all.size()) + " bytes)").c_str(),
                untrimmed - empty);
    double built = 0;
    {
        const uint64_t t0 = ofGetElapsedTimeMicros();
        for (int i = 0; i < frames; i++) built += static_cast<double>(a.overlayPromptText(0).size());
        std::printf("  %-55s %7.3f\n", "building the list's text (CPU only)",
                    (ofGetElapsedTimeMicros() - t0) / 1000.0 / frames);
    }
    {
        const uint64_t t0 = ofGetElapsedTimeMicros();
        for (int i = 0; i < frames; i++) built += static_cast<double>(a.overlayStatisticsText().size());
        std::printf("  %-55s %7.3f\n", "building the statistics text (CPU only)",
                    (ofGetElapsedTimeMicros() - t0) / 1000.0 / frames);
    }
    const std::string stats = a.overlayStatisticsText();
    const double bitmap = timeIt(ctx, frames, [&] { ofDrawBitmapString(stats, W / 2, H / 4); });
    std::printf("  %-55s %7.3f\n", "the statistics text in bitmap glyphs", bitmap - empty);
    if (built < 0) std::printf("\n");
    app = nullptr;
    return 0;
}
