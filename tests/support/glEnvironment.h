#pragma once
// The GL test environment. A GL test file (test_gl_*.cpp) runs as one process, and that process has
// one hidden window with a 3.2 core context for all its tests, made before the first test and closed
// after the last, and a temporary base folder: "data/" is the data folder, "shaders" links to the
// repository's program folder, so "../shaders/name" loads bin/shaders/name.
//
// In a test file, once, at namespace scope (the window size is the file's own):
//     GlEnvironment& gl = GlEnvironment::install(W, H);
// then in the tests:
//     gl.context->prepareFrame();      // the window as target, as the run loop leaves it
//     gl.root / "data"                 // the data folder
//     auto a = freshApp(W, H);         // testApp.h: parameters as start-up leaves them
//     startRoad(*a);                   // glApp.h: and everything a frame of the road needs
// A test of the context's own lifetime calls gl.closeContext() and gl.openContext().
//
// No window, no test: when the context cannot be made, the environment fails and none of the file's
// tests runs, so the file fails. On a machine without a display, TVX_ALLOW_NO_DISPLAY=1 turns that
// into a skip, which ctest reports as "Skipped", never as passed. Fixtures need no check of their own.
//
// Older entry points kept for test files written before this header: RoadSteps and setSmallSize
// (glApp.h, testApp.h).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "needsDisplay.h"
#include "kit/ofFileUtils.h"
#include "kit/ofTestContext.h"

class GlEnvironment : public ::testing::Environment {
public:
    GlEnvironment(int w, int h, const std::string& prefix = "tvx_gl_") : w(w), h(h), prefix(prefix) {}

    // Registers the environment of this process; call once per test file.
    static GlEnvironment& install(int w, int h, const std::string& prefix = "tvx_gl_") {
        return *static_cast<GlEnvironment*>(::testing::AddGlobalTestEnvironment(new GlEnvironment(w, h, prefix)));
    }

    void SetUp() override {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
        fs::create_directories(root / "data");
        std::error_code ec;
        fs::create_directory_symlink(fs::path(TVX_SOURCE_DIR) / "bin" / "shaders", root / "shaders", ec);
        ofSetDataPathRoot((root / "data").string() + "/");
        if (!openContext()) TVX_NEEDS_DISPLAY("no GL context (a hidden 3.2 core window could not be made)");
    }
    void TearDown() override {
        closeContext();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The window and its context; false when it cannot be made.
    bool openContext() {
        if (!context) context = new ofTestContext(w, h);
        return context->ok();
    }
    void closeContext() {
        delete context;
        context = nullptr;
    }

    int w, h;
    std::string prefix;
    std::filesystem::path root;
    ofTestContext* context = nullptr;
};
