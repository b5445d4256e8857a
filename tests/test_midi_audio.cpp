// Band levels from a real sound stream: a JACK client nobody here wrote (jack_simple_client, a sine of
// amplitude 0.2) feeds the program's input through the JACK server the test script starts, and the
// first band follows the tone's RMS. Needs a running JACK server (JACK_DEFAULT_SERVER).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "parameterSlots.h"
#include "testApp.h"

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SoundStream, BandLevelsFollowAToneFromAJackClient) {
    auto a = freshApp(64, 36);
    a->parameterValues[P::audioIn] = 1;
    ofSetFrameNumForTest(10);
    ofSoundStream stream;
    ASSERT_TRUE(stream.setup(a.get(), 0, 2, 48000, 256, 1, "tvx_audio_test")) << "is a JACK server running?";
    EXPECT_EQ(stream.getApiName(), "jack");

    const pid_t tone = spawn({"jack_simple_client"});
    ASSERT_GT(tone, 0);
    bool connected = false;
    for (int i = 0; i < 50 && !connected; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connected = run({"jack_connect", "jack_simple_client:output1", "tvx_audio_test:inport 0"}) == 0;
    }
    ASSERT_TRUE(connected);
    // The sine's RMS is 0.2 / sqrt(2). The band takes N = frames / 4 samples of the left channel
    // (every other frame over the first half of the interleaved buffer) and divides the root of
    // their sum of squares by N: the RMS / sqrt(N).
    const int n = stream.getBufferSize() / 4;
    const float expected = 0.2f / std::sqrt(2.0f) / std::sqrt(static_cast<float>(n));
    const float tolerance = expected * 0.1f;  // a period of the sine is not a whole number of samples
    float level = 0;
    for (int i = 0; i < 40 && std::fabs(level - expected) > tolerance; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        level = a->bandLevels[0];
    }
    kill(tone, SIGTERM);
    waitpid(tone, nullptr, 0);
    stream.close();
    ofSetFrameNumForTest(0);
    EXPECT_NEAR(level, expected, tolerance);
    EXPECT_LT(a->bandLevels[1], tolerance) << "nothing reaches the right channel";
}

TEST(SoundStream, NoChannelsOpensNothingAndTheProgramStartsSilent) {
    auto a = freshApp(64, 36);
    a->initAudio();  // as start-up: no channel on either side
    ofSoundStream stream;
    EXPECT_FALSE(stream.setup(a.get(), 0, 0, 44100, 2048, 1));
    EXPECT_FALSE(stream.isOpen());
    stream.setDeviceID(1000);
    EXPECT_FALSE(stream.setup(a.get(), 2, 0, 48000, 256, 1)) << "no such device: closed, carries on";
}

}  // namespace
