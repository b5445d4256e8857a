// The run loop under Xvfb: call order, stop-after-frames and frame-dump hooks, exit() with a live
// context, SIGTERM as a close request, working folder, work left for after the first frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/ofAppRunner.h"
#include "kit/ofFileUtils.h"
#include "kit/ofGraphics.h"
#include "kit/ofMemory.h"
#include "kit/ofPixels.h"
#include "kit/ofShader.h"
#include "kit/ofTexture.h"
#include "memoryMappings.h"
#include "needsDisplay.h"
#include "pictures.h"

namespace {

namespace fs = std::filesystem;

struct RecordingApp : ofBaseApp {
    std::vector<std::string> calls;
    uint64_t frameAtSetup = 99, frameAtExit = 0;
    bool contextAtExit = false;
    int signalAtUpdate = -1;
    ofTexture picture;

    void setup() override {
        calls.push_back("setup");
        frameAtSetup = ofGetFrameNum();
        picture.loadData(quadrantPicture(32, 18));
    }
    void update() override {
        calls.push_back("update" + std::to_string(ofGetFrameNum()));
        if (signalAtUpdate >= 0 && ofGetFrameNum() == static_cast<uint64_t>(signalAtUpdate)) std::raise(SIGTERM);
    }
    void draw() override {
        calls.push_back("draw" + std::to_string(ofGetFrameNum()));
        ofSetColor(255);
        picture.draw(0, 0);
    }
    void exit() override {
        calls.push_back("exit");
        frameAtExit = ofGetFrameNum();
        contextAtExit = ofgl::ready();
    }
};

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) TVX_NEEDS_DISPLAY("no X display for the run loop's window");
        dir = fs::temp_directory_path() / ("tvx_runloop_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        cwd = fs::current_path();
        ofSetBaseFolder(dir.string());
        ofSetFrameRate(0);
    }
    void TearDown() override {
        fs::current_path(cwd);
        ofSetStopAfterFrames(0);
        ofSetFrameDumpPath("");
        fs::remove_all(dir);
    }
    fs::path dir, cwd;
};

TEST_F(RunLoop, RunsFramesInOrderDumpsTheLastFrameAndExitsWithContext) {
    RecordingApp app;
    ofSetStopAfterFrames(3);
    const std::string dump = (dir / "out" / "last.png").string();
    ofSetFrameDumpPath(dump);
    ofAppGLFWWindow window;
    ofSetupOpenGL(&window, 48, 27, OF_WINDOW);
    ASSERT_NE(window.getGLFWWindow(), nullptr);
    EXPECT_EQ(ofGetWidth(), 48);
    EXPECT_EQ(ofRunApp(&app), 0);

    const std::vector<std::string> expected = {"setup", "update0", "draw0", "update1", "draw1",
                                               "update2", "draw2", "exit"};
    EXPECT_EQ(app.calls, expected);
    EXPECT_EQ(app.frameAtSetup, 0u);
    EXPECT_EQ(app.frameAtExit, 3u);
    EXPECT_TRUE(app.contextAtExit) << "exit() must run before the context is torn down";
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir)) << "the loop works in the base folder";

    ofPixels shot;
    ASSERT_TRUE(ofLoadImage(shot, dump));
    shot.setNumChannels(4);
    ASSERT_EQ(shot.getWidth(), 48);
    ASSERT_EQ(shot.getHeight(), 27);
    const ofPixels pic = quadrantPicture(32, 18);
    int wrong = 0;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 48; ++x) {
            const ofColor want = (x < 32 && y < 18) ? pic.getColor(x, y) : ofColor(0, 0, 0, 255);
            wrong += shot.getColor(x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << "the dump shows the picture upright at the top left on opaque black";
}

TEST_F(RunLoop, SigtermRequestsACloseAndExitStillRuns) {
    RecordingApp app;
    app.signalAtUpdate = 1;
    ofSetStopAfterFrames(50);
    ofSetupOpenGL(32, 18);
    EXPECT_EQ(ofRunApp(&app), 0);
    ASSERT_FALSE(app.calls.empty());
    EXPECT_EQ(app.calls.back(), "exit");
    EXPECT_EQ(app.frameAtExit, 2u) << "the frame in progress finishes, then the loop ends";
}

// Programs a set-up left to link later link after the frames, one a frame when frames leave no time
// (no frame rate cap), and those still waiting at the end are dropped without linking.
struct DeferringApp : ofBaseApp {
    std::vector<std::unique_ptr<ofShader>> programs;
    std::vector<std::size_t> waitingAtUpdate;
    std::size_t waitingAtExit = 99;
    int linkedFirstAtExit = 0;  // of the first three loaded
    std::string folder;

    void setup() override {
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            std::ofstream(folder + name + ".vert") << "#version 150\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
            std::ofstream(folder + name + ".frag") << "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";
        }
        ofDeferProgramLinking(true);
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            programs.emplace_back(new ofShader());
            programs.back()->load(folder + name);
        }
        ofDeferProgramLinking(false);
    }
    void update() override { waitingAtUpdate.push_back(ofPendingProgramCount()); }
    void draw() override {}
    void exit() override {
        waitingAtExit = ofPendingProgramCount();
        for (std::size_t i = 0; i < 3; ++i) linkedFirstAtExit += programs[i]->getProgram() != 0;
    }
};

TEST_F(RunLoop, ProgramsLeftToLinkLinkAfterTheFrames) {
    DeferringApp app;
    app.folder = dir.string() + "/";
    ofSetStopAfterFrames(4);
    ofSetupOpenGL(32, 18);
    EXPECT_EQ(ofRunApp(&app), 0);
    EXPECT_EQ(app.waitingAtUpdate, (std::vector<std::size_t>{5, 4, 3, 2}));
    EXPECT_EQ(app.waitingAtExit, 2u) << "the last frame links nothing: the run is ending";
    EXPECT_EQ(app.linkedFirstAtExit, 3) << "in the order they were loaded";
    app.programs.clear();
    EXPECT_EQ(ofPendingProgramCount(), 0u);
}

// Watches the middle of the heap's reserved stretch before the first frame and after it.
struct HugePageWatchingApp : ofBaseApp {
    const char* probe = nullptr;
    Mapping beforeFirstFrame, afterFirstFrame;
    void update() override {
        if (ofGetFrameNum() == 0) beforeFirstFrame = mappingOf(probe);
        if (ofGetFrameNum() == 1) afterFirstFrame = mappingOf(probe);
    }
};

enum AdviceOutcome { kWithdrawn, kNoReserve, kNoWindow, kNotAdvised, kStillAdvised, kHugePagesLost, kAdvisedAgain };

// In a fresh process: reserves the heap, touches part of the stretch as a start-up does, runs three
// frames; exits with what it found.
void reserveAndRunThreeFrames(bool huge) {
    const uintptr_t before = reinterpret_cast<uintptr_t>(::sbrk(0));
    ofReserveHeap(std::size_t(64) << 20);
    const uintptr_t after = reinterpret_cast<uintptr_t>(::sbrk(0));
    if (after - before < (std::size_t(64) << 20)) std::_Exit(kNoReserve);
    // a start-up's buffers, from the stretch: some of it may be on huge pages by the first frame
    const std::size_t touched = std::size_t(24) << 20;
    char* buffers = static_cast<char*>(std::malloc(touched));
    std::memset(buffers, 1, touched);
    HugePageWatchingApp app;
    app.probe = buffers + touched / 2;
    ofSetStopAfterFrames(3);
    ofSetupOpenGL(32, 18);
    if (!ofWindowIsOpen() || ofRunApp(&app) != 0) std::_Exit(kNoWindow);
    if (huge && app.beforeFirstFrame.hugePageEligible != 1) std::_Exit(kNotAdvised);
    if (app.afterFirstFrame.hugePageEligible != 0) std::_Exit(kStillAdvised);
    if (app.afterFirstFrame.hugePageKb < app.beforeFirstFrame.hugePageKb) std::_Exit(kHugePagesLost);
    // once: a later call finds nothing to withdraw
    std::_Exit(ofWithdrawHugePageAdvice() == 0 ? kWithdrawn : kAdvisedAgain);
}

}  // namespace

// The heap's reserve asks for huge pages during the start-up only: after the first frame its stretch
// no longer does (a later growth into it never waits for the system to gather a huge page on the
// frame's thread), and the pages already huge stay huge. Run in a fresh process (the death test's own):
// the heap must be as a program's start finds it.
TEST_F(RunLoop, TheHeapsHugePageAdviceEndsWithTheFirstFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool huge = hugePagesOnRequest();
    // the child's exit code is the AdviceOutcome it found
    EXPECT_EXIT(reserveAndRunThreeFrames(huge), ::testing::ExitedWithCode(kWithdrawn), "");
}
