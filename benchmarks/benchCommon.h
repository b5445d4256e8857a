#pragma once
// What the benchmarks share: finding the repository, the command line, and GPU-finished timing.
//
//   bench_<name> [frames] [folder holding bin/shaders]

#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/ofPixels.h"
#include "kit/ofTestContext.h"
#include "tarvionex.h"

// A folder above `start` that holds bin/shaders/<marker>, or "".
inline std::string findRepo(std::filesystem::path start, const char* marker) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::path p = fs::absolute(start, ec); !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / "bin" / "shaders" / marker, ec)) return p.string();
        if (p == p.parent_path()) break;
    }
    return "";
}

// Reads the number of frames (default 200) and the repository folder (found above the working folder
// or the executable when not given, by bin/shaders/<marker>) and points the data folder into it.
// False, after a message, when the repository is not found.
inline bool benchArguments(int argc, char** argv, const char* marker, int& frames) {
    namespace fs = std::filesystem;
    frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::string repo = argc > 2 ? std::string(argv[2]) : findRepo(fs::current_path(), marker);
    if (repo.empty()) repo = findRepo(fs::read_symlink("/proc/self/exe").parent_path(), marker);
    if (repo.empty()) {
        std::fprintf(stderr, "bin/shaders not found: pass the repository folder as the second argument\n");
        return false;
    }
    ofSetDataPathRoot(repo + "/bin/data/");
    return true;
}

// False, after a message, when there is no GL context.
inline bool contextReady(const ofTestContext& ctx) {
    if (ctx.ok()) return true;
    std::fprintf(stderr, "no GL context (run under xvfb-run)\n");
    return false;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Median milliseconds of `frames` runs of `step`, each finished on the GPU, after a few warm-up runs.
inline double timeIt(ofTestContext& ctx, int frames, const std::function<void()>& step) {
    for (int i = 0; i < 5; i++) {
        ctx.prepareFrame();
        step();
        glFinish();
    }
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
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

// The q-th quantile (0..1) of v: the element at index q x size, the largest for q = 1.
inline double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// After benchArguments: a data folder of the benchmark's own under the temporary folder, whose
// "../shaders/" is the repository's, made the data folder. The caller removes the returned folder.
inline std::filesystem::path privateDataFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    const std::string shaders = ofToDataPath("../shaders/", true);
    const fs::path root = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
    fs::create_directories(root / "data");
    std::error_code ec;
    fs::create_directory_symlink(fs::path(shaders), root / "shaders", ec);
    ofSetDataPathRoot((root / "data").string() + "/");
    return root;
}

// The benchmarks' fixed scene picture at w x h: four quadrant colours and a row of growing discs on an
// opaque frame, so every pass has edges and colours to work on.
inline void drawBenchPicture(float w, float h) {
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

// Writes `count` 12-megapixel photos (4000x3000 JPEG, with the fine grain of a photo) into `folder`,
// named photo00.jpg, photo01.jpg and so on (one picture written, the others copies of its file);
// returns their paths, none when the writing failed.
inline std::vector<std::string> writePhotos(const std::filesystem::path& folder, int count) {
    namespace fs = std::filesystem;
    ofPixels photo;
    photo.allocate(4000, 3000, 3);
    unsigned char* d = photo.getData();
    uint32_t noise = 12345;
    for (int y = 0; y < 3000; y++)
        for (int x = 0; x < 4000; x++, d += 3) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 27);
            d[0] = static_cast<unsigned char>((x / 16 + grain) % 256);
            d[1] = static_cast<unsigned char>((y / 12 + 2 * grain) % 256);
            d[2] = static_cast<unsigned char>(((x + y) / 28 + grain) % 256);
        }
    std::vector<std::string> paths;
    std::error_code ec;
    for (int i = 0; i < count; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%02d.jpg", i);
        const fs::path path = folder / name;
        if (i == 0 ? !ofSaveImage(photo, path.string(), OF_IMAGE_QUALITY_HIGH)
                   : !fs::copy_file(paths[0], path, fs::copy_options::overwrite_existing, ec))
            return {};
        paths.push_back(path.string());
    }
    return paths;
}
