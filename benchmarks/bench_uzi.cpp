// Uzi benchmark: the whole frame (scene update and road) while the scene flashes a bank of 50
// 1920x1080 JPEG pictures at its fastest rate (a switch every third frame), at 1280x720 in a hidden
// window. Prints the median, 99th percentile and worst frame times, the pictures actually shown per
// second beside the switches per second (a switch whose picture is still decoding when a newer one
// overtakes it never shows), and, for comparison, the time a picture takes to decode and upload when
// loaded at once on the main thread.
//
//   bench_uzi [frames] [folder holding bin/shaders]

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "glApp.h"
#include "parameterSlots.h"
#include "scenes/uzi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 50;

// Fifty different 1920x1080 pictures (bands of colour that move from picture to picture).
void writeBank(const fs::path& folder) {
    fs::create_directories(folder);
    ofPixels p;
    p.allocate(1920, 1080, 3);
    for (int i = 0; i < kPictures; i++) {
        unsigned char* d = p.getData();
        for (int y = 0; y < 1080; y++)
            for (int x = 0; x < 1920; x++, d += 3) {
                d[0] = static_cast<unsigned char>((x + i * 37) % 256);
                d[1] = static_cast<unsigned char>((y * 2 + i * 11) % 256);
                d[2] = static_cast<unsigned char>(((x ^ y) + i * 5) % 256);
            }
        char name[32];
        std::snprintf(name, sizeof name, "pic%02d.jpg", i);
        ofSaveImage(p, (folder / name).string(), OF_IMAGE_QUALITY_HIGH);
    }
}

// Frame times and counts of one run of `frames` frames (after ten unmeasured ones).
struct Flashing {
    std::vector<double> times;
    int switches = 0;
    uint64_t shown = 0;
    double seconds = 0;
};

// Frame numbers go on from run to run, as the switch rules count them.
Flashing flash(ofTestContext& ctx, Uzi& uzi, int frames, const std::function<void()>& drawFrame) {
    static uint64_t frameNumber = 100;
    Flashing run;
    uint64_t timedStart = 0;
    for (int i = 0; i < frames + 10; i++) {
        if (i == 10) timedStart = ofGetElapsedTimeMicros();
        ofSetFrameNumForTest(frameNumber++);
        ctx.prepareFrame();
        const uint64_t t0 = ofGetElapsedTimeMicros();
        const int before = uzi.lastSwitchFrame;
        const uint64_t shownBefore = uzi.shownPictures;
        uzi.update();
        drawFrame();
        glFinish();
        const double ms = (ofGetElapsedTimeMicros() - t0) / 1000.0;
        ctx.swap();
        if (i < 10) continue;
        run.times.push_back(ms);
        if (uzi.lastSwitchFrame != before) run.switches++;
        run.shown += uzi.shownPictures - shownBefore;
    }
    run.seconds = (ofGetElapsedTimeMicros() - timedStart) / 1e6;
    return run;
}

void report(const char* what, const Flashing& run) {
    std::printf("  %s: median %.2f ms, p99 %.2f ms, worst %.2f ms\n", what, median(run.times),
                percentile(run.times, 0.99), percentile(run.times, 1.0));
    std::printf("    switches %.1f per second; pictures shown %.1f per second (%d switches, %llu shown in %.2f s)\n",
                run.switches / run.seconds, static_cast<double>(run.shown) / run.seconds, run.switches,
                static_cast<unsigned long long>(run.shown), run.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "blend.frag", frames)) return 1;
    if (argc < 2) frames = 300;

    const fs::path root = privateDataFolder("tvx_bench_uzi_");
    writeBank(root / "data" / "uzi" / "benchDB");

    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 1;
    tarvionex a;
    setSmallSize(a, 1280, 720);
    startRoad(a);
    a.showPreview = false;
    Uzi uzi(&a);
    uzi.finishLoads();
    a.sceneSlots[0] = &uzi;
    a.parameterValues[P::resize] = a.parameterTargets[P::resize] = 1;
    a.parameterTargets[P::randomUzi] = a.parameterValues[P::randomUzi] = 1;
    a.parameterValues[P::uziPeriod] = a.parameterTargets[P::uziPeriod] = 1;

    const Flashing road = flash(ctx, uzi, frames, [&] { a.draw(); });
    // the scene alone switches faster than the worker decodes: not every switch can show
    const Flashing alone = flash(ctx, uzi, frames, [&] { uzi.draw(); });

    // the same pictures loaded at once on the main thread, as a direct picture is
    std::vector<double> direct;
    for (int i = 0; i < 10; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "pic%02d.jpg", i);
        const uint64_t t0 = ofGetElapsedTimeMicros();
        uzi.loadDirectImage((root / "data" / "uzi" / "benchDB" / name).string());
        ctx.prepareFrame();
        uzi.draw();
        glFinish();
        direct.push_back((ofGetElapsedTimeMicros() - t0) / 1000.0);
    }

    std::printf("uzi flashing %d 1920x1080 JPEGs at 1280x720 at the fastest rate (uziPeriod 1), %zu frames\n",
                kPictures, road.times.size());
    report("frame (update + road)", road);
    report("scene alone (update + scene draw)", alone);
    std::printf("  one picture loaded on the main thread (decode, upload, draw): median %.2f ms\n", median(direct));
    app = nullptr;
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
