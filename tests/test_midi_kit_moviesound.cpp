// Movie sound through a real output: the JACK server the MIDI tests use (a dummy device) plays the
// sine track of a clip made at test time; the output's peak shows what was heard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
