// The movie player on the FFmpeg decoder, headless: frames are read back as the pixels of the frame
// shown. The clips are made at test time with the ffmpeg command line: in frames.mkv (lossless,
// all-intra) frame n has grey level 2n, so a pixel names the frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "kit/ofMovieDecoder.h"
#include "kit/ofMovieSound.h"
#include "kit/ofVideoPlayer.h"
#include "tempFolder.h"

namespace {

// A clip of the grey-level H.264 copy goes through YUV at limited range and back: grey 2n may come
// back one step off.
constexpr int kYuvRounding = 1;

class MovieFixtures : public ::testing::Environment {
public:
    void SetUp() override {
        folder = new TempFolder("tvx_movie_");
        const std::string grey = "-f lavfi -i \"color=c=black:s=64x64:r=25:d=4,format=gray\" -vf \"geq=lum='mod(N*2,256)'\"";
        make(grey + " -c:v ffv1 frames.mkv");
        make(grey + " -c:v libx264 -pix_fmt yuv420p -qp 0 -g 10 frames_gop.mp4");
        // full-HD pictures with a key frame every 10: a key frame takes milliseconds to decode
        make("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 -c:v libx264 -g 10 -preset ultrafast "
             "-pix_fmt yuv420p keys1080.mp4");
        make("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libvpx -b:v 200k small.webm");
        make("-f lavfi -i testsrc=size=64x48:rate=10:duration=2 small.gif");
        make("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100 "
             "-t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac withsound.mp4");
        make("-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a aac soundonly.m4a");
        make("-f lavfi -i color=c=red:s=7680x4320:r=25:d=0.04 -c:v ffv1 eightk.mkv");
        // the grey frames for 2 s under a sound track of 3 s: the container promises 75 frames, 50 come
        make("-f lavfi -i \"color=c=black:s=64x64:r=25:d=2,format=gray,geq=lum='mod(N*2,256)'\" "
             "-f lavfi -i sine=sample_rate=44100:duration=3 -c:v ffv1 -c:a pcm_s16le overlong.mkv");
        // a camera-like clip: one key frame in 6 s, so a seek near the end decodes the whole clip
        make("-f lavfi -i testsrc2=size=1280x720:rate=25 -t 6 -c:v libx264 -g 150 -preset veryfast -pix_fmt yuv420p "
             "longgop.mp4");
        // a stream (MPEG-TS, where a seek fails once the file is gone) of 64x64 blue pictures, then of red
        // ones larger than the decoder takes: only the first header is read at load
        make("-f lavfi -i color=c=blue:s=64x64:r=25:d=2 -c:v libx264 -pix_fmt yuv420p -g 10 -f mpegts blue.ts");
        // large enough that the reader's buffer does not hold it all
        make("-f lavfi -i testsrc2=size=640x360:rate=25:duration=4 -c:v libx264 -g 10 -pix_fmt yuv420p -f mpegts stream.ts");
        make("-f lavfi -i color=c=red:s=4608x3712:r=25:d=0.12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
             "-output_ts_offset 2 -f mpegts huge.ts && cat blue.ts huge.ts > growing.ts");
    }
    void TearDown() override { delete folder; }

    static std::string path(const std::string& name) { return folder->file(name); }
    static TempFolder* folder;

private:
    void make(const std::string& args) {
        const std::string cmd = "cd " + folder->path() + " && ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};
TempFolder* MovieFixtures::folder = nullptr;
::testing::Environment* const fixtures = ::testing::AddGlobalTestEnvironment(new MovieFixtures());

int greyShown(ofVideoPlayer& p) {
    EXPECT_TRUE(p.waitForFrame(5000)) << "frame " << p.getCurrentFrame() << " never shown";
    const ofPixels& px = p.getPixelsRef();
    if (!px.isAllocated()) return -1;
    return px.getColor(px.getWidth() / 2, px.getHeight() / 2).r;
}

void load(ofVideoPlayer& p, const std::string& name) {
    ofSetVideoBackendFactory(nullptr);
    ASSERT_TRUE(p.loadMovie(MovieFixtures::path(name))) << name;
}

}  // namespace

TEST(KitMovie, SeeksAreFrameExactForwardBackwardAndByFraction) {
    for (const char* clip : {"frames.mkv", "frames_gop.mp4"}) {
        SCOPED_TRACE(clip);
        ofVideoPlayer p;
        load(p, clip);
        EXPECT_EQ(p.getTotalNumFrames(), 100);
        EXPECT_EQ(p.getWidth(), 64.f);
        struct Step {
            const char* what;
            void (*act)(ofVideoPlayer&);
            int frame;
        };
        const Step steps[] = {
            {"setFrame 37", [](ofVideoPlayer& q) { q.setFrame(37); }, 37},
            {"nextFrame", [](ofVideoPlayer& q) { q.nextFrame(); }, 38},
            {"back to 9 (a seek backward)", [](ofVideoPlayer& q) { q.setFrame(9); }, 9},
            {"setPosition 0.5", [](ofVideoPlayer& q) { q.setPosition(0.5f); }, 50},
            {"far forward", [](ofVideoPlayer& q) { q.setFrame(93); }, 93},
            {"setPosition 0", [](ofVideoPlayer& q) { q.setPosition(0); }, 0},
        };
        for (const Step& s : steps) {
            s.act(p);
            EXPECT_EQ(p.getCurrentFrame(), s.frame) << s.what;
            EXPECT_NEAR(greyShown(p), 2 * s.frame, kYuvRounding) << s.what;
        }
    }
}

TEST(KitMovie, StepsPastTheLastFrameToPositionOneAndWraps) {
    ofVideoPlayer p;
    load(p, "frames.mkv");
    p.setFrame(99);
    EXPECT_LT(p.getPosition(), 1.f);
    p.nextFrame();
    EXPECT_EQ(p.getPosition(), 1.f);
    EXPECT_EQ(p.getCurrentFrame(), 99);
    p.setPosition(0);  // what the GIF capture does at the end
    EXPECT_EQ(p.getCurrentFrame(), 0);
    EXPECT_EQ(greyShown(p), 0);
}

// Playing moves the position by wall time x speed; the bounds only check direction and wrapping.
TEST(KitMovie, PlaysForwardAndBackwardAndWrapsAtBothEnds) {
    struct Case {
        int from;
        float speed;
        int lowest, highest;  // where the frame may be after a short while
    };
    const Case cases[] = {
        {10, 1.f, 11, 40},    // forward
        {60, -2.f, 10, 59},   // backward
        {97, 2.f, 0, 60},     // wraps past the end to the start
        {2, -2.f, 50, 99},    // wraps past the start to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " at speed " + std::to_string(c.speed));
        ofVideoPlayer p;
        load(p, "frames.mkv");
        p.setFrame(c.from);
        p.setSpeed(c.speed);
        p.play();
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p.update();
        p.setPaused(true);
        const int f = p.getCurrentFrame();
        EXPECT_GE(f, c.lowest);
        EXPECT_LE(f, c.highest);
        EXPECT_EQ(greyShown(p), 2 * f);
    }
}

TEST(KitMovie, PauseFreezesAndSpeedZeroHolds) {
    ofVideoPlayer p;
    load(p, "frames.mkv");
    p.setFrame(20);
    p.play();
    p.setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.update();
    EXPECT_EQ(p.getCurrentFrame(), 20);
    p.setPaused(false);
    p.setSpeed(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.update();
    EXPECT_EQ(p.getCurrentFrame(), 20);
    EXPECT_TRUE(p.isPlaying());
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.getCurrentFrame(), 20);
}

TEST(KitMovie, CountsFramesOfClipsThatCarryNoCount) {
    struct Case {
        const char* clip;
        int frames;
    };
    for (const Case& c : {Case{"small.webm", 50}, Case{"small.gif", 20}}) {
        SCOPED_TRACE(c.clip);
        ofVideoPlayer p;
        load(p, c.clip);
        EXPECT_NEAR(p.getTotalNumFrames(), c.frames, 2);
        // the last frame decodes, also when the count was estimated
        p.setFrame(p.getTotalNumFrames() - 1);
        EXPECT_TRUE(p.waitForFrame(5000));
        p.setFrame(1);
        EXPECT_TRUE(p.waitForFrame(5000));
    }
}

TEST(KitMovie, ClipWithSoundPlaysWithoutAnOutputDevice) {
    ofVideoPlayer p;
    load(p, "withsound.mp4");
    p.setVolume(1);
    p.play();
    for (int i = 0; i < 5; ++i) {
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(p.isPlaying());
    EXPECT_GT(p.getCurrentFrame(), 0);
    EXPECT_EQ(p.getVolume(), 1.f);
}

// Bad files give an empty player with the path kept, in bounded time.
TEST(KitMovie, BadClipsLeaveAnEmptyPlayer) {
    TempFolder bad("tvx_badmovie_");
    {
        std::FILE* f = std::fopen(bad.file("empty.mov").c_str(), "wb");
        std::fclose(f);
        f = std::fopen(bad.file("junk.mkv").c_str(), "wb");
        std::fputs("this is no movie at all, just words in a file named like one\n", f);
        std::fclose(f);
    }
    const std::string cases[] = {
        bad.file("missing.mov"), bad.file("empty.mov"), bad.file("junk.mkv"),
        MovieFixtures::path("soundonly.m4a"),  // no video stream
        MovieFixtures::path("eightk.mkv"),     // larger than the decoder takes
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        auto run = std::async(std::launch::async, [&path] {
            ofSetVideoBackendFactory(nullptr);
            ofVideoPlayer p;
            const bool loaded = p.loadMovie(path);
            p.play();
            p.setFrame(5);
            p.update();
            return std::make_tuple(loaded, p.getMoviePath(), p.getWidth(), p.getTotalNumFrames());
        });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "load hangs";
        auto [loaded, kept, width, frames] = run.get();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(kept, path);
        EXPECT_EQ(width, 0.f);
        EXPECT_EQ(frames, 0);
    }
}

// A clip cut short in the middle: it loads or not, but every frame asked for is answered in time.
TEST(KitMovie, TruncatedClipNeverHangs) {
    TempFolder bad("tvx_cutmovie_");
    const std::string cut = bad.file("cut.mp4");
    const std::string cmd = "head -c 20000 " + MovieFixtures::path("frames_gop.mp4") + " > " + cut;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto run = std::async(std::launch::async, [&cut] {
        ofSetVideoBackendFactory(nullptr);
        ofVideoPlayer p;
        if (!p.loadMovie(cut)) return true;
        for (int f : {p.getTotalNumFrames() - 1, 3, 60, 0}) {
            p.setFrame(f);
            p.waitForFrame(3000);
        }
        return true;
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "decoder hangs";
}

// A clip whose file is cut off and removed while it plays (a drive unplugged): the seek fails, the
// clip cannot be opened again, and the player turns empty instead of handing FFmpeg a closed clip.
TEST(KitMovie, ClipWhoseFileGoesAwayLeavesAnEmptyPlayer) {
    TempFolder gone("tvx_gonemovie_");
    const std::string clip = gone.file("stream.ts");
    std::filesystem::copy_file(MovieFixtures::path("stream.ts"), clip);
    ofSetVideoBackendFactory(nullptr);
    ofVideoPlayer p;
    ASSERT_TRUE(p.loadMovie(clip));
    p.setFrame(80);
    ASSERT_TRUE(p.waitForFrame(5000));
    std::filesystem::resize_file(clip, 0);
    std::filesystem::remove(clip);
    // backward and forward again: the first seek finds the file gone, the next jobs must not run
    for (int i = 0; i < 200 && p.getWidth() > 0; ++i) {
        p.setFrame(i % 2 ? 2 : 5);
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(p.getWidth(), 0.f);
    EXPECT_FALSE(p.isLoaded());
    EXPECT_EQ(p.getMoviePath(), clip);
    p.setFrame(3);
    p.update();
    p.draw(0, 0, 10, 10);
}

// The header says 64x64; the pictures after the first second are larger than the decoder takes. They
// are refused as they come (the last good picture stays), never decoded at their size.
TEST(KitMovie, PicturesLargerThanTheHeaderSaidAreRefused) {
    ofVideoPlayer p;
    load(p, "growing.ts");
    EXPECT_EQ(p.getWidth(), 64.f);
    // steps short enough to decode through (a seek in a stream lands less surely)
    for (int frame : {10, 30, 50, p.getTotalNumFrames() - 1}) {
        p.setFrame(frame);
        p.waitForFrame(5000);
        const ofPixels& px = p.getPixelsRef();
        ASSERT_TRUE(px.isAllocated());
        const ofColor c = px.getColor(32, 32);
        EXPECT_LT(c.r, 60) << "frame " << frame;  // blue, not the large red pictures
        EXPECT_GT(c.b, 180) << "frame " << frame;
    }
}

// After the real end (the container promised more frames), the last real frame is still shown when
// asked for.
TEST(KitMovie, LastRealFrameStaysAvailableAfterTheEnd) {
    ofVideoPlayer p;
    load(p, "overlong.mkv");
    EXPECT_GT(p.getTotalNumFrames(), 60);
    p.setFrame(p.getTotalNumFrames() - 1);
    p.waitForFrame(5000);
    p.update();  // learns the real end
    EXPECT_EQ(p.getTotalNumFrames(), 50);
    EXPECT_EQ(p.getCurrentFrame(), 49);
    EXPECT_EQ(greyShown(p), 98);
}

// Closing (or replacing) a player in the middle of a long decode returns at once: the decode stops
// between packets on a thread of its own. The bound is far above a return and far below the decode.
TEST(KitMovie, CloseNeverWaitsForADecode) {
    using Clock = std::chrono::steady_clock;
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by another clip" : "closed");
        ofVideoPlayer p;
        load(p, "longgop.mp4");
        p.setFrame(p.getTotalNumFrames() - 1);  // from the key frame at the start: the whole clip
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = Clock::now();
        if (replace) p.loadMovieInBackground(MovieFixtures::path("frames.mkv"));
        else p.closeMovie();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        EXPECT_LT(ms, 60);
    }
}

// Updates as the run loop would until the player is no longer loading (at most 5 s).
void updateWhileLoading(ofVideoPlayer& p) {
    for (int i = 0; i < 5000 && p.isLoading(); ++i) {
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A background load returns before the file is read; what is asked meanwhile (play, a frame) holds
// once the clip opened, and the player is loading until that frame shows.
TEST(KitMovie, BackgroundLoadTakesWhatWasAskedMeanwhile) {
    ofSetVideoBackendFactory(nullptr);
    ofVideoPlayer p;
    ASSERT_TRUE(p.loadMovieInBackground(MovieFixtures::path("frames_gop.mp4")));
    EXPECT_TRUE(p.isLoading());
    p.setFrame(37);
    p.play();
    p.setPaused(true);
    updateWhileLoading(p);
    EXPECT_FALSE(p.isLoading());
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.getTotalNumFrames(), 100);
    EXPECT_EQ(p.getCurrentFrame(), 37);
    EXPECT_NEAR(greyShown(p), 74, kYuvRounding);

    ofVideoPlayer bad;
    ASSERT_TRUE(bad.loadMovieInBackground(MovieFixtures::path("eightk.mkv")));
    updateWhileLoading(bad);
    EXPECT_FALSE(bad.isLoading());
    EXPECT_FALSE(bad.isLoaded());
    EXPECT_EQ(bad.getWidth(), 0.f);
}

namespace {
std::atomic<int> g_soundOpens{0};
void countSoundOpens(const std::string&) { ++g_soundOpens; }
}  // namespace

// A movie closed before it ever played opens no sound, however long it stood open: the sound of a
// movie already gone would only be opened to be closed again.
TEST(KitMovie, MovieClosedBeforeItPlayedOpensNoSound) {
    ofSetMovieSoundOpenHookForTest(&countSoundOpens);
    g_soundOpens = 0;
    for (int i = 0; i < 5; ++i) {
        ofVideoPlayer p;
        load(p, "withsound.mp4");
        p.setVolume(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        p.closeMovie();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ofSetMovieSoundOpenHookForTest(nullptr);
    EXPECT_EQ(g_soundOpens, 0);
}

// A player that does not play, asked for one frame back while the frame after it decodes, shows the
// frame asked for: the one decoding stands in only while playing backward.
TEST(KitMovie, StepBackWhileDecodingShowsTheFrameAskedFor) {
    ofVideoPlayer reference, p;
    load(reference, "keys1080.mp4");
    load(p, "keys1080.mp4");
    p.setFrame(45);
    ASSERT_TRUE(p.waitForFrame(5000));
    // each a step back to a key frame: the decoder seeks there and decodes that one frame
    for (int key : {40, 30, 20, 10}) {
        SCOPED_TRACE("back from the key frame " + std::to_string(key));
        p.setFrame(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // its decode is under way
        p.previousFrame();
        ASSERT_TRUE(p.waitForFrame(5000));
        reference.setFrame(key - 1);
        ASSERT_TRUE(reference.waitForFrame(5000));
        const ofPixels& shown = p.getPixelsRef();
        const ofPixels& wanted = reference.getPixelsRef();
        ASSERT_EQ(shown.size(), wanted.size());
        EXPECT_EQ(std::memcmp(shown.getData(), wanted.getData(), shown.size()), 0) << "another frame is shown";
    }
}

// Pictures of any width convert whole: a width not a multiple of 16 once left the last pixels of
// every row unwritten and wrote as many past the picture's end, which broke the heap.
TEST(KitMovie, PicturesOfEveryWidthStayInsideTheirPixels) {
    TempFolder widths("tvx_widths_");
    for (int w = 18; w <= 40; w += 2) {
        const std::string cmd = "cd " + widths.path() + " && ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                                "-i color=c=0x3080c0:s=" + std::to_string(w) + "x16:r=25:d=0.08 -c:v libx264 "
                                "-pix_fmt yuv420p w" + std::to_string(w) + ".mp4";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    ofSetVideoBackendFactory(nullptr);
    for (int w = 18; w <= 40; w += 2) {
        SCOPED_TRACE("width " + std::to_string(w));
        ofVideoPlayer p;
        ASSERT_TRUE(p.loadMovie(widths.file("w" + std::to_string(w) + ".mp4")));
        p.setFrame(1);
        ASSERT_TRUE(p.waitForFrame(5000));
        const ofColor last = p.getPixelsRef().getColor(w - 1, 15);
        EXPECT_NEAR(last.b, 0xc0, 6) << "the last pixel";
    }
}
