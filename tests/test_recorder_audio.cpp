// The parameter recorder and player (file format, thresholds, frame clock, damaged lines, the end
// of playback) and the sound side without a device (band levels, sonification).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "auto.h"
#include "parameterSlots.h"
#include "tempFolder.h"
#include "testApp.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetDataPathRoot(data.path());
        a = freshApp(64, 36);
        a->maxFrameRate = 60;
    }
    void TearDown() override { ofSetFrameNumForTest(0); }
    void record() {
        a->recordMode = 0;
        a->recordFile.open(ofToDataPath("./record.csv"), std::ios::out | std::ios::trunc);
        a->recordStartTime = 1;
        std::copy(a->parameterValues, a->parameterValues + NB_PARAMETERS, a->lastChangedParameters);
    }
    void play(const std::string& text) {
        std::ofstream(data.file("record.csv")) << text;
        a->recordMode = 1;
        a->recordFile.open(ofToDataPath("./record.csv"), std::ios::in);
        a->recordStartFrame = 1000;
        a->recordStartTime = 1;
    }
    void stepAt(int frame) {
        ofSetFrameNumForTest(static_cast<uint64_t>(frame));
        a->checkForParametersChange();
    }
    TempFolder data{"tvx_recorder_"};
    std::unique_ptr<tarvionex> a;
};

TEST_F(Recorder, WritesStampedBlocksOfChangesAboveTheThreshold) {
    record();
    a->checkForParametersChange();  // nothing changed: nothing written, not even a stamp
    a->parameterValues[P::scale] += 0.01f;  // by 0.01 exactly: not worth a line
    a->checkForParametersChange();
    EXPECT_EQ(readText(data.file("record.csv")), "");
    a->parameterValues[P::scale] += 0.0101f;
    a->parameterValues[65] = 0.75f;
    a->checkForParametersChange();
    const std::string text = readText(data.file("record.csv"));
    ASSERT_EQ(text.compare(0, 2, "t,"), 0) << text;
    std::vector<std::string> lines = ofSplitString(text, "\n");
    ASSERT_EQ(lines.size(), 4u);  // stamp, two slots, the empty piece after the last line feed
    EXPECT_EQ(lines[1], "65,0.75");
    EXPECT_EQ(lines[2], std::to_string(P::scale) + "," + ofToString(a->parameterValues[P::scale]));
}

// At 60 frames a second of frame time, a block stamped 1000 is applied on the 60th frame.
TEST_F(Recorder, PlayerAppliesEachBlockWhenTheFrameClockReachesItsStamp) {
    play("t,0\n10,0.5\n11,0.25\nt,1000\n10,0.9\n");
    stepAt(1000);  // reads the first stamp only
    EXPECT_EQ(a->nextTimeStamp, 0);
    stepAt(1001);  // block 0 applied, the next stamp read
    EXPECT_EQ(a->parameterValues[10], 0.5f);
    EXPECT_EQ(a->parameterTargets[11], 0.25f);
    EXPECT_EQ(a->nextTimeStamp, 1000);
    stepAt(1059);
    EXPECT_EQ(a->parameterValues[10], 0.5f);
    stepAt(1060);
    EXPECT_EQ(a->parameterValues[10], 0.9f);
    EXPECT_EQ(a->parameterTargets[10], 0.9f);
}

TEST_F(Recorder, DamagedLinesNeverWriteOutsideTheTable) {
    const float before349 = a->parameterValues[349];
    play("t,0\n350,1\n-1,1\nnonsense\n,\n349\n349,0.125\n5,0.5");  // no final line feed
    for (int f = 1000; f < 1010; f++) stepAt(f);
    EXPECT_EQ(a->parameterValues[349], 0.125f);
    EXPECT_NE(before349, 0.125f);
    EXPECT_EQ(a->parameterValues[5], 0.5f) << "the last line plays without its line feed";
}

TEST_F(Recorder, PlaybackEndsOnceTwoSecondsAfterTheLastStamp) {
    play("t,0\n10,0.5\n");
    stepAt(1000);
    stepAt(1001);
    stepAt(1000 + 60 * 2);  // 2000 ms past the stamp: not yet
    EXPECT_FALSE(a->playbackEnded);
    stepAt(1000 + 60 * 2 + 1);
    EXPECT_TRUE(a->playbackEnded);
    stepAt(1000 + 60 * 3);  // later steps do not run the exit routine again
    EXPECT_TRUE(a->playbackEnded);
}

TEST_F(Recorder, MissingFileGivesAnEmptyLog) {
    a->recordMode = 1;
    a->recordStartFrame = 0;
    a->recordStartTime = 1;
    stepAt(10);
    EXPECT_TRUE(a->logFileData.empty());
    stepAt(200);
    EXPECT_TRUE(a->playbackEnded);
}

// ---- sound ------------------------------------------------------------------------------------------

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        a = freshApp(64, 36);
        ofSetFrameNumForTest(10);
    }
    void TearDown() override { ofSetFrameNumForTest(0); }
    std::unique_ptr<tarvionex> a;
};

// A stereo buffer of 2048 frames: band n is the RMS of every fourth float from position n.
TEST_F(Sound, BandLevelsAreTheRmsOfEveryFourthSampleWithGain) {
    std::vector<float> buffer(4096);
    for (size_t i = 0; i < buffer.size(); i++) buffer[i] = (i % 4 == 0) ? 0.5f : (i % 4 == 1 ? -0.25f : 0.9f);
    a->parameterValues[P::audioIn] = 1;
    struct Case {
        float gainDb;
        float factor;
    };
    for (const Case& c : {Case{0, 1}, Case{6, 1.9953f}, Case{-6, 0.50119f}}) {
        a->parameterValues[P::audioGain] = c.gainDb;
        a->audioReceived(buffer.data(), 2048, 2);
        // 512 samples of 0.5: sqrt(512 x 0.25) / 512
        EXPECT_NEAR(a->bandLevels[0], c.factor * std::sqrt(512 * 0.25f) / 512, 1e-4) << c.gainDb;
        EXPECT_NEAR(a->bandLevels[1], c.factor * std::sqrt(512 * 0.0625f) / 512, 1e-4) << c.gainDb;
        EXPECT_EQ(a->bandLevels[2], 0) << "no third channel";
    }
}

TEST_F(Sound, LevelsAreMeasuredOnlyWhenSomethingListens) {
    std::vector<float> buffer(64, 1.0f);
    a->parameterValues[P::audioIn] = 0;
    a->audioReceived(buffer.data(), 64, 1);
    EXPECT_EQ(a->bandLevels[0], 0) << "no input wanted and no AUDIO automation";

    a->addCommand("AUDIO,scale,0,0/1,1", false);
    ASSERT_FALSE(a->audioAutos.empty());
    a->audioReceived(buffer.data(), 64, 1);
    EXPECT_GT(a->bandLevels[0], 0) << "an AUDIO automation listens";

    a->bandLevels[0] = 0;
    a->externalAudio = true;
    a->audioReceived(buffer.data(), 64, 1);
    EXPECT_EQ(a->bandLevels[0], 0) << "OSC levels stand in";
    a->externalAudio = false;
    ofSetFrameNumForTest(2);
    a->audioReceived(buffer.data(), 64, 1);
    EXPECT_EQ(a->bandLevels[0], 0) << "the first frames are skipped";
    ofSetFrameNumForTest(10);
    a->audioReceived(buffer.data(), 3, 1);  // too short for one measure
    EXPECT_EQ(a->bandLevels[0], 0);
}

// The sonification writes nothing for its first ten calls, then walks down the grab square's first
// column, one row per sample, into the first channel only.
TEST_F(Sound, SonificationPlaysTheGrabSquareColumnByColumn) {
    a->audioGrabImage.allocate(4, 3, OF_IMAGE_COLOR);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) a->audioGrabImage.setColor(x, y, ofColor(y == 1 ? 255 : 0));
    a->publishAudioSquare();
    std::vector<float> out(8, 7.0f);
    a->parameterValues[P::audio] = 0;
    a->audioRequested(out.data(), 4, 2);
    EXPECT_EQ(a->outputWarmup, 0) << "audio 0: nothing at all";
    a->parameterValues[P::audio] = 1;
    for (int i = 0; i < 10; i++) a->audioRequested(out.data(), 4, 2);
    EXPECT_EQ(out, std::vector<float>(8, 7.0f));
    a->audioRequested(out.data(), 4, 2);
    // cursor 0, 3, 6, 9: pixels (0,0), (3,0), (2,1), (1,2)
    EXPECT_FLOAT_EQ(out[0], -0.5f);
    EXPECT_FLOAT_EQ(out[2], -0.5f);
    EXPECT_FLOAT_EQ(out[4], 1.5f);
    EXPECT_FLOAT_EQ(out[6], -0.5f);
    EXPECT_EQ(out[1], 7.0f) << "only the first channel is written";
}

// The road frees and replaces the grab square's pixels every frame while the audio thread plays it:
// each output buffer must still come from one whole square. Every square here is one grey of its own
// size, so a buffer mixing two squares, or reading a freed one, shows up as samples that differ.
TEST_F(Sound, SonificationReadsWholeSquaresWhileTheRoadReplacesThem) {
    a->parameterValues[P::audio] = 1;
    a->audioGrabImage.allocate(8, 8, OF_IMAGE_COLOR);
    a->publishAudioSquare();
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, played{0};
    std::thread audio([&] {
        std::vector<float> out(256);
        while (!done) {
            a->audioRequested(out.data(), 256, 1);
            if (std::adjacent_find(out.begin(), out.end(), std::not_equal_to<float>()) != out.end()) mixed++;
            played++;
        }
    });
    for (int frame = 0; frame < 3000 || played < 200; frame++) {
        const int edge = 8 + frame % 40;
        a->audioGrabImage.allocate(edge, edge, OF_IMAGE_COLOR);
        a->audioGrabImage.setColor(ofColor(static_cast<unsigned char>(edge * 5)));
        a->publishAudioSquare();
    }
    done = true;
    audio.join();
    EXPECT_EQ(mixed, 0) << "of " << played << " buffers";
}

// With the input off, the sound callback measures only while AUDIO automations listen: the flag
// follows the macro mapping through additions and erasures.
TEST_F(Sound, AudioAutomationsSeenByTheSoundCallbackFollowTheMapping) {
    std::vector<float> buffer(64, 1.0f);
    a->parameterValues[P::audioIn] = 0;
    a->loadMapping("AUDIO,scale,0,0/1,1\nAUDIO,hue,1,0/1,1", false, true);
    EXPECT_TRUE(a->audioAutosPresent);
    a->eraseControlMapping(false);
    EXPECT_FALSE(a->audioAutosPresent);
    a->audioReceived(buffer.data(), 64, 1);
    EXPECT_EQ(a->bandLevels[0], 0);
}

TEST_F(Sound, ProbesReadInsideThePicture) {
    a->grabImage.allocate(64, 36, OF_IMAGE_COLOR);
    a->grabImage.setColor(ofColor(255));
    EXPECT_TRUE(a->detectCircle(2, 2, 70)) << "points past the edges are read at the edge";
    EXPECT_TRUE(a->detectLine(-10, 18, 100, 18));
    a->grabImage.setColor(ofColor(0));
    EXPECT_FALSE(a->detectCircle(32, 18, 5));
}

}  // namespace
