// Uzi benchmark: the whole frame (scene update and road) while the scene flashes a bank of 50
// 1920x1080 JPEG pictures at its fastest rate (a switch every third frame), at 1280x720 in a hidden
// window. Prints the median, 99th percentile and worst frame times, and, for comparison, the time a
// picture takes to decode and upload when loaded at once on the main thread.
//
//   bench_uzi [frames] [folder holding bin/shaders]

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

    std::vector<double> times;
    int switches = 0;
    for (int i = 0; i < frames + 10; i++) {
        ofSetFrameNumForTest(static_cast<uint64_t>(100 + i));
        ctx.prepareFrame();
        const uint64_t t0 = ofGetElapsedTimeMicros();
        const int before = uzi.lastSwitchFrame;
        uzi.update();
        a.draw();
        glFinish();
        const double ms = (ofGetElapsedTimeMicros() - t0) / 1000.0;
        ctx.swap();
        if (i >= 10) times.push_back(ms);
        if (uzi.lastSwitchFrame != before) switches++;
    }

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

    std::printf("uzi flashing %d 1920x1080 JPEGs at 1280x720, %zu frames, %d switches\n", kPictures, times.size(),
                switches);
    std::printf("  frame (update + road): median %.2f ms, p99 %.2f ms, worst %.2f ms\n", median(times),
                percentile(times, 0.99), percentile(times, 1.0));
    std::printf("  one picture loaded on the main thread (decode, upload, draw): median %.2f ms\n", median(direct));
    app = nullptr;
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
