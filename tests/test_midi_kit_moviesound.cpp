// Movie sound through a real output: the JACK server the MIDI tests use (a dummy device) plays the
// sine track of a clip made at test time; the output's peak shows what was heard.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "kit/ofFileUtils.h"
#include "kit/ofMovieSound.h"
#include "kit/ofVideoPlayer.h"
#include "tempFolder.h"

namespace {

// Plays for about `ms` milliseconds, updating as the run loop would, and gives the output's peak.
float playFor(ofVideoPlayer& p, int ms) {
    ofMovieSoundTakePeakForTest();
    for (int t = 0; t < ms; t += 10) {
        p.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ofMovieSoundTakePeakForTest();
}

}  // namespace

TEST(KitMovieSound, ClipSoundPlaysAtTheVolumeSet) {
    ASSERT_TRUE(ofMovieSoundDeviceAvailable()) << "no JACK server (JACK_DEFAULT_SERVER)";
    TempFolder folder("tvx_moviesound_");
    const std::string clip = folder.file("tone.mp4");
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=3 "
                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -c:v libx264 -pix_fmt yuv420p "
                            "-c:a aac -shortest " + clip;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ofSetVideoBackendFactory(nullptr);
    ofVideoPlayer p;
    p.setVolume(1);
    ASSERT_TRUE(p.loadMovie(clip));
    p.play();
    // the sine's amplitude is 1/8 (ffmpeg's sine source)
    EXPECT_GT(playFor(p, 600), 0.05f);
    p.setVolume(0);
    playFor(p, 100);  // what was queued at volume 1 drains
    EXPECT_EQ(playFor(p, 300), 0.f);
    p.setVolume(1);
    p.setPaused(true);
    playFor(p, 100);
    EXPECT_EQ(playFor(p, 300), 0.f);  // paused: silent
    p.setPaused(false);
    p.setSpeed(-1);
    EXPECT_EQ(playFor(p, 300), 0.f);  // backward: silent
    p.setSpeed(1);
    EXPECT_GT(playFor(p, 600), 0.05f);
    p.closeMovie();
    playFor(p, 100);
    EXPECT_EQ(playFor(p, 200), 0.f);
}

namespace {

// A 3 s clip with a sine track, made in `folder`; `audio` holds extra output options for the track.
std::string makeClip(TempFolder& folder, const std::string& name, const std::string& audio) {
    const std::string clip = folder.file(name);
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=3 "
                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -c:v libx264 -pix_fmt yuv420p " +
                            audio + " -shortest '" + clip + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return clip;
}

// Waits, without any update, for about `ms` milliseconds and gives the output's peak.
float listenFor(int ms) {
    ofMovieSoundTakePeakForTest();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ofMovieSoundTakePeakForTest();
}

// A player and a 3 s clip of a 440 Hz tone, with the output device there.
class KitMovieSoundTone : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ofMovieSoundDeviceAvailable()) << "no JACK server (JACK_DEFAULT_SERVER)";
        clip = makeClip(folder, "tone.mp4", "-c:a aac");
        ofSetVideoBackendFactory(nullptr);
    }
    TempFolder folder{"tvx_moviesound_"};
    std::string clip;
    ofVideoPlayer p;
};

}  // namespace

// The program's pause stops the updates: the sound must stop with setPaused itself, and come back
// when play resumes.
TEST_F(KitMovieSoundTone, PauseSilencesWithoutALaterUpdate) {
    p.setVolume(1);
    ASSERT_TRUE(p.loadMovie(clip));
    p.play();
    ASSERT_GT(playFor(p, 600), 0.05f);
    p.setPaused(true);
    listenFor(60);  // the output's own buffer plays out
    EXPECT_EQ(listenFor(300), 0.f);
    p.setPaused(false);
    EXPECT_GT(playFor(p, 600), 0.05f);
}

// A muted clip, as the scene mutes clips without "sound" in the name, decodes no sound at all.
TEST_F(KitMovieSoundTone, MutedClipDecodesNoSound) {
    ASSERT_TRUE(p.loadMovie(clip));
    p.setVolume(0);
    p.play();
    ofMovieSoundTakeDecodedFramesForTest();
    playFor(p, 400);
    EXPECT_EQ(ofMovieSoundTakeDecodedFramesForTest(), 0u);
    p.setVolume(1);
    EXPECT_GT(playFor(p, 600), 0.05f);
    EXPECT_GT(ofMovieSoundTakeDecodedFramesForTest(), 0u);
}

// Sound tracks outside 8,000-384,000 Hz or 1-8 channels are refused (a 1 Hz track once made the
// resampler ask for gigabytes); the picture plays on, silent.
TEST(KitMovieSound, OddSoundTracksAreRefusedAndThePicturePlays) {
    ASSERT_TRUE(ofMovieSoundDeviceAvailable()) << "no JACK server (JACK_DEFAULT_SERVER)";
    TempFolder folder("tvx_moviesound_");
    struct Case {
        const char* name;
        const char* audio;
        bool taken;
    };
    const Case cases[] = {
        {"onehz.mkv", "-c:a pcm_s16le -ar 1", false},
        {"slow.mkv", "-c:a pcm_s16le -ar 4000", false},
        {"fast.mkv", "-c:a pcm_s16le -ar 400000", false},
        {"nine.mkv", "-c:a pcm_s16le -af aformat=channel_layouts=0x1FF", false},
        {"eight.mkv", "-c:a pcm_s16le -af aformat=channel_layouts=7.1", true},
        {"plain.mkv", "-c:a pcm_s16le -ar 48000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = makeClip(folder, c.name, c.audio);
        ofMovieSound sound;
        EXPECT_EQ(sound.open(clip), c.taken);
        sound.close();
        ofSetVideoBackendFactory(nullptr);
        ofVideoPlayer p;
        p.setVolume(1);
        ASSERT_TRUE(p.loadMovie(clip));
        p.play();
        const float peak = playFor(p, 400);
        EXPECT_GT(p.getCurrentFrame(), 2);
        if (!c.taken) {
            EXPECT_EQ(peak, 0.f);
        }
    }
}

namespace {

// Ends a child process: 0 when `ok`, else 1 after saying why.
void finish(bool ok, const std::string& why) {
    if (!ok) std::cerr << why << std::endl;
    std::exit(ok ? 0 : 1);
}

// The scheduling policy of every thread of the process, by thread id.
std::map<int, int> threadPolicies() {
    std::map<int, int> policies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const int tid = std::stoi(entry.path().filename().string());
        const int policy = sched_getscheduler(tid);
        if (policy >= 0) policies[tid] = policy & ~SCHED_RESET_ON_FORK;
    }
    return policies;
}

// Plays until the sound is heard (at most 5 s); false when it never is.
bool playUntilHeard(ofVideoPlayer& p) {
    for (int t = 0; t < 5000; t += 200)
        if (playFor(p, 200) > 0.05f) return true;
    return false;
}

// A muted clip plays (its decoder's threads start), then its sound is turned up: every thread the
// sound starts (its own, the output's client threads on the audio server) runs at the priority the
// audio system gives it, not at the decoder's background priority.
void soundThreadsKeepTheirPriority(const std::string& clip) {
    ofSetVideoBackendFactory(nullptr);
    ofVideoPlayer p;
    p.setVolume(0);
    if (!p.loadMovie(clip)) finish(false, "the clip does not load");
    p.play();
    playFor(p, 300);
    const std::map<int, int> before = threadPolicies();
    p.setVolume(1);
    if (!playUntilHeard(p)) finish(false, "no sound heard");
    int started = 0;
    std::string background;
    for (const auto& [tid, policy] : threadPolicies()) {
        if (before.count(tid)) continue;
        ++started;
        if (policy == SCHED_BATCH || policy == SCHED_IDLE) background += " " + std::to_string(tid);
    }
    if (started == 0) finish(false, "the sound started no thread");
    finish(background.empty(), "threads of the sound at background priority:" + background);
}

std::atomic<bool> g_openHung{false};

// Stands for a sound device that never answers: the open of a clip whose name holds "hang" never returns.
void hangOnHungClips(const std::string& path) {
    if (ofFilePath::getFileName(path).find("hang") == std::string::npos) return;
    g_openHung = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A movie closed while its sound's open hangs: the close returns, later movies open, play their
// sound and close, and the process ends.
void closeWhileTheSoundOpenHangs(const std::string& hungClip, const std::string& clip) {
    alarm(60);  // a child that hangs ends as a failure, not as a run that never ends
    ofSetMovieSoundOpenHookForTest(&hangOnHungClips);
    ofSetVideoBackendFactory(nullptr);
    {
        ofVideoPlayer hung;
        if (!hung.loadMovie(hungClip)) finish(false, "the clip does not load");
        hung.play();
        for (int i = 0; i < 500 && !g_openHung; ++i) playFor(hung, 10);
        if (!g_openHung) finish(false, "its sound never started to open");
        hung.closeMovie();
    }
    for (int i = 0; i < 3; ++i) {
        ofVideoPlayer p;
        if (!p.loadMovie(clip)) finish(false, "a later clip does not load");
        p.play();
        if (!playUntilHeard(p)) finish(false, "a later clip plays no sound");
        p.closeMovie();
    }
    std::exit(0);
}

}  // namespace

// Each case runs in a fresh process (the test binary run again for that case alone), where the
// movie is the first to open the sound output.
TEST(KitMovieSoundThreads, SoundRunsAtTheAudioSystemsPriorityNotTheDecodersOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder("tvx_moviesound_");
    const std::string clip = makeClip(folder, "tone.mp4", "-c:a aac");
    EXPECT_EXIT(soundThreadsKeepTheirPriority(clip), ::testing::ExitedWithCode(0), "");
}

TEST(KitMovieSoundThreads, HungSoundOpenHoldsUpNeitherLaterClosesNorTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder("tvx_moviesound_");
    const std::string hung = makeClip(folder, "hang.mp4", "-c:a aac");
    const std::string clip = makeClip(folder, "tone.mp4", "-c:a aac");
    EXPECT_EXIT(closeWhileTheSoundOpenHangs(hung, clip), ::testing::ExitedWithCode(0), "");
}
