// A JACK client hammers every kind of MIDI message at the program while the main thread reloads
// both mappings, learns, runs reset commands, feeds MIDI made from OSC, toggles listening with key
// "c" and builds the overlay's statistics (which list the ports heard). Built a second time with
// ThreadSanitizer in CI: the listener's walks and the main thread's changes must never race.
//
// The frame's parameter step is left out on purpose: the parameter banks are plain floats that
// every control writes without a lock, by design.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auto.h"
#include "jackPeers.h"
#include "tarvionex.h"
#include "tempFolder.h"

using namespace jackpeers;

namespace {

std::string controllerMap() {
    std::string text = "// every channel, many controllers and notes\n";
    const char* names[] = {"hue", "saturation", "gamma", "contrast", "brightness", "scale", "sobel", "glow"};
    for (int ch = 0; ch <= 16; ch++) {
        for (int i = 0; i < 8; i++) {
            text += std::string("CC,") + names[i] + ",0/1," + (i % 2 ? "0.5" : "1") + "," + std::to_string(ch) +
                    "," + std::to_string(1 + (ch * 8 + i) % 127) + (i == 3 ? " invert" : "") + "\n";
        }
        text += "NOTEON,hue,0/1/0,1," + std::to_string(ch) + ",1/127 hold\n";
    }
    return text;
}

std::string macroMap() {
    return "CC,kalei,0/1,1,0,7\nCC,scale,0/2,1,1,8 random\nNOTEON,sobel,0/1,1,0,0 hold\n"
           "NOTEON,glow,0/1,1,2,60\nDUR,hue,0/1/0,2000\n";
}

TEST(MidiStress, HammeredWhileTheMainThreadChangesTheMappings) {
    PrivateJackServer server;
    ASSERT_TRUE(server.ok());
    TempFolder base{"tvx_midistress_"};
    ofSetBaseFolder(base.path());
    ofSetDataPathRoot(base.file("data/"));
    ofBufferToFile(base.file("MIDIMap.csv"), ofBuffer(controllerMap()));
    ofBufferToFile(base.file("parameterMappings/stress.csv"), ofBuffer(macroMap()));
    ofxMidiSetApiOrderForTest({ofxMidiApi::Alsa, ofxMidiApi::Jack});
    ofSetFrameNumForTest(10);

    std::unique_ptr<tarvionex> app(new tarvionex());
    app->initParameterMap();
    app->initParameters();
    app->parameterValues[P::bpmLock] = 1;
    std::vector<int> named;
    // (a name ending in a space cannot be written in an automation command, so it is not learnt here)
    for (const auto& entry : app->parameterMap)
        if (entry.first.find(' ') == std::string::npos) named.push_back(entry.second);

    MidiSender hammer("Hammer");
    ASSERT_TRUE(hammer.ready());
    testing::internal::CaptureStdout();   // port opening talks on standard output
    app->initMidi();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->midiDevices["Hammer"]);

    std::atomic<bool> done{false};
    std::thread sender([&] {
        hammer.command("hammer 3 10000");
        hammer.finish();
        done = true;
    });

    int rounds = 0, learns = 0, portsShown = 0;
    std::string statistics;
    while (!done) {
        rounds++;
        app->updateMidi();   // reset commands the hammer sent
        app->learnTarget = named[rounds % named.size()];
        app->drainMidiQueue();
        if (app->learnTarget < 0) learns++;
        if (rounds % 5 == 0) app->reloadControllerMapping(true);
        if (rounds % 3 == 0) app->loadMappingFiles("parameterMappings/stress.csv", false, true);
        if (rounds % 7 == 0) {
            // MIDI made from OSC: the listener on the main thread
            ofxMidiMessage m;
            m.status = MIDI_CONTROL_CHANGE;
            m.channel = 1 + rounds % 16;
            m.control = 1 + rounds % 127;
            m.value = rounds % 128;
            m.portNum = 24;
            app->newMidiMessage(m);
        }
        if (rounds % 11 == 0) app->sendFaderFeedback();
        if (rounds % 4 == 0) {
            // listening on and off (the listener notes the ports it hears), and the overlay reads them
            app->keyPressed('c');
            app->keyReleased('c');
            statistics = app->overlayStatisticsText();
            if (statistics.find("\tport #") != std::string::npos) portsShown++;
        }
        if (rounds % 13 == 0) {
            ofxMidiMessage reset;
            reset.status = MIDI_CONTROL_CHANGE;
            reset.channel = 8;
            reset.control = 104;
            app->newMidiMessage(reset);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    app->updateMidi();
    app->drainMidiQueue();

    EXPECT_GT(rounds, 100);
    EXPECT_GT(learns, 10);
    EXPECT_GT(portsShown, 0) << "the overlay never listed a port heard";
    // the learnt file is whole and every line in it reads back
    const std::string text = ofBufferFromFile(base.file("data/midiLearnt.csv")).getText();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    for (const std::string& line : ofSplitString(text.substr(0, text.size() - 2), "\n", false, false)) {
        std::unique_ptr<Auto> a(app->createCommand(line));
        EXPECT_NE(a, nullptr) << line;
    }
    app.reset();
    ofSetFrameNumForTest(0);
    ofResetFoldersForTest();
}

}  // namespace
