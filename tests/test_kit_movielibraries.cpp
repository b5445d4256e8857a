// FFmpeg's libraries load on demand: this file links the kit as the program does, without FFmpeg, and
// looks at what its process has mapped. The libraries load once per process, so each case runs in a
// child forked from the test process (a death test), which itself never loads them. The clip is made
// with the ffmpeg command line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "kit/ofMovieLibraries.h"
#include "kit/ofVideoGrabber.h"
#include "kit/ofVideoPlayer.h"
#include "tempFolder.h"

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + library + ".so") != std::string::npos) return true;
    return false;
}

int countLines(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

// Ends the child: 0 when `ok`, else 1 after saying why.
void finish(bool ok, const std::string& why) {
    if (!ok) std::cerr << why << std::endl;
    std::exit(ok ? 0 : 1);
}

// ---- the children -------------------------------------------------------------------------------

void openMovieInBackground(const std::string& clip) {
    if (mapped("libavformat") || mapped("libavcodec")) finish(false, "mapped at start");
    ofVideoPlayer player;
    if (!player.loadMovieInBackground(clip)) finish(false, "background load refused");
    if (!player.waitForFrame(5000)) finish(false, "no frame shown");
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale"})
        if (!mapped(library)) finish(false, std::string(library) + " not mapped after the load");
    finish(player.getWidth() == 64, "the clip has the wrong size");
}

void preloadThenOpenAtOnce(const std::string& clip) {
    if (mapped("libavformat")) finish(false, "mapped at start");
    ofPreloadMovieLibraries();
    ofPreloadMovieLibraries();  // a second ask changes nothing
    // opened at once, while the preload may still run: the open waits for it
    ofVideoPlayer player;
    if (!player.loadMovie(clip)) finish(false, "the clip did not load during the preload");
    if (!ofLoadMovieLibraries() || !mapped("libavformat")) finish(false, "not loaded after the preload");
    finish(player.getWidth() == 64, "the clip has the wrong size");
}

// While the loads are held a clip asked for in the background waits with nothing loaded; once the
// hold is lifted it opens. A player closed while it waits ends at once, and loads nothing.
void holdThenLift(const std::string& clip) {
    ofHoldMovieLibraries(true);
    {
        ofVideoPlayer closedWhileHeld;
        if (!closedWhileHeld.loadMovieInBackground(clip)) finish(false, "background load refused");
        if (closedWhileHeld.waitForFrame(300)) finish(false, "a frame while held");
        closedWhileHeld.closeMovie();
    }
    ofVideoPlayer player;
    if (!player.loadMovieInBackground(clip)) finish(false, "background load refused");
    if (player.waitForFrame(500)) finish(false, "a frame while held");
    if (mapped("libavformat") || mapped("libavcodec")) finish(false, "loaded while held");
    ofHoldMovieLibraries(false);
    if (!player.waitForFrame(5000)) finish(false, "no frame after the hold");
    player.update();
    finish(player.getWidth() == 64 && mapped("libavformat"), "the clip did not open after the hold");
}

// A load on the calling thread while the start-up holds the loads returns: it loads the libraries
// itself. A background load asked for meanwhile goes on too, now that they are in.
void loadOnTheCallingThreadWhileHeld(const std::string& clip) {
    ofHoldMovieLibraries(true);
    ofVideoPlayer background;
    if (!background.loadMovieInBackground(clip)) finish(false, "background load refused");
    auto loaded = std::make_shared<std::promise<bool>>();
    std::future<bool> done = loaded->get_future();
    // a load that never returns must not keep the child from ending: its thread is left behind
    std::thread([clip, loaded] {
        ofVideoPlayer player;
        const bool ok = player.loadMovie(clip) && player.getWidth() == 64;
        loaded->set_value(ok);
    }).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) finish(false, "the load never returns");
    if (!done.get()) finish(false, "the clip did not load");
    finish(background.waitForFrame(5000), "the background load still waits");
}

// The camera's opening loads the libraries on its own thread, never in initGrabber: while the start-up
// holds the loads nothing is loaded, and once the hold is lifted the camera opens.
void openTheCameraWhileHeld() {
    ofHoldMovieLibraries(true);
    ofVideoGrabber::setSourceOverride("lavfi");
    ofVideoGrabber camera;
    camera.initGrabber(64, 48);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* library : {"libavformat", "libavcodec", "libavdevice"})
        if (mapped(library)) finish(false, std::string(library) + " loaded by the opening while held");
    if (camera.isInitialized()) finish(false, "the camera opened while held");
    ofHoldMovieLibraries(false);
    for (int i = 0; i < 1000 && !camera.isInitialized(); ++i) {
        camera.initGrabber(64, 48);
        camera.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish(camera.isInitialized() && mapped("libavdevice"), "the camera did not open after the hold");
}

void endDuringThePreload() {
    ofPreloadMovieLibraries();
    std::exit(0);
}

void openEverythingWithoutLibavformat(const std::string& clip) {
    ofSetMovieLibraryFileForTest("libavformat", "libavformat.so.0-not-there");
    std::ostringstream log;
    std::streambuf* terminal = std::cerr.rdbuf(log.rdbuf());
    ofPreloadMovieLibraries();
    const bool available = ofLoadMovieLibraries();
    ofVideoPlayer waited;
    const bool loaded = waited.loadMovie(clip);
    ofVideoPlayer background;
    background.loadMovieInBackground(clip);
    background.waitForFrame(2000);
    background.update();
    ofVideoGrabber::setSourceOverride("lavfi");
    ofVideoGrabber camera;
    // the opening fails on its own thread; the feedback scene's retries on every update say so
    for (int i = 0; i < 500 && countLines(log.str(), "camera 0: could not open") == 0; ++i) {
        camera.initGrabber(64, 48);
        camera.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::cerr.rdbuf(terminal);
    const std::string lines = log.str();
    std::cerr << lines;

    if (available || loaded) finish(false, "loaded without its library");
    if (waited.isLoaded() || background.isLoaded() || waited.getWidth() != 0 || background.getTotalNumFrames() != 0)
        finish(false, "a player is not empty");
    if (camera.isInitialized()) finish(false, "the camera opened");
    if (countLines(lines, "movies and the camera are off") != 1 || countLines(lines, "libavformat.so.0-not-there") != 1)
        finish(false, "not one line naming the library");
    if (countLines(lines, "movie \"" + clip + "\": ") != 2) finish(false, "not one line per movie");
    finish(countLines(lines, "camera 0: could not open") == 1, "not one line for the camera");
}

class KitMovieLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // forked as it stands: a child starts with nothing loaded, as the test process has nothing loaded
        GTEST_FLAG_SET(death_test_style, "fast");
        folder = new TempFolder("tvx_movielibs_");
        const std::string cmd = "cd " + folder->path() +
                                " && ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                                "-i testsrc=size=64x48:rate=25:duration=1 -c:v ffv1 clip.mkv";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        clip = folder->file("clip.mkv");
    }
    static void TearDownTestSuite() { delete folder; }
    void SetUp() override { ASSERT_FALSE(mapped("libavformat")) << "the test process has loaded FFmpeg"; }

    static TempFolder* folder;
    static std::string clip;
};
TempFolder* KitMovieLibraries::folder = nullptr;
std::string KitMovieLibraries::clip;

}  // namespace

TEST_F(KitMovieLibraries, LoadWhenAMovieFirstOpens) {
    EXPECT_EXIT(openMovieInBackground(clip), ::testing::ExitedWithCode(0), "");
}

TEST_F(KitMovieLibraries, PreloadRunsAsideAndAnOpenWaitsForIt) {
    EXPECT_EXIT(preloadThenOpenAtOnce(clip), ::testing::ExitedWithCode(0), "");
}

TEST_F(KitMovieLibraries, HeldLoadsWaitForTheHoldToBeLifted) {
    EXPECT_EXIT(holdThenLift(clip), ::testing::ExitedWithCode(0), "");
}

TEST_F(KitMovieLibraries, LoadOnTheCallingThreadIsNotHeld) {
    EXPECT_EXIT(loadOnTheCallingThreadWhileHeld(clip), ::testing::ExitedWithCode(0), "");
}

TEST_F(KitMovieLibraries, CameraLoadsTheLibrariesOnItsOwnThread) {
    EXPECT_EXIT(openTheCameraWhileHeld(), ::testing::ExitedWithCode(0), "");
}

// The preload thread is joined at exit: a process that ends while it runs ends normally.
TEST_F(KitMovieLibraries, ProcessEndsWhileThePreloadRuns) {
    EXPECT_EXIT(endDuringThePreload(), ::testing::ExitedWithCode(0), "");
}

// A library that cannot be loaded: one line says so, every movie and camera opening fails as a bad
// file does (an empty player and its own line), and nothing crashes.
TEST_F(KitMovieLibraries, MissingLibraryTurnsMoviesAndTheCameraOff) {
    EXPECT_EXIT(openEverythingWithoutLibavformat(clip), ::testing::ExitedWithCode(0), "");
}

// The program itself needs none of FFmpeg's libraries at start.
TEST_F(KitMovieLibraries, ProgramLinksNoFfmpegLibrary) {
    FILE* pipe = popen(("readelf -d '" + std::string(TVX_BINARY) + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        if (std::string(buffer).find("(NEEDED)") != std::string::npos) needed += buffer;
    ASSERT_EQ(pclose(pipe), 0) << "readelf failed on " << TVX_BINARY;
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample", "libavdevice"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " is linked:\n" << needed;
}
