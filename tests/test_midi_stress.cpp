// A JACK client hammers every kind of MIDI message at the program while the main thread reloads
// both mappings, learns, runs reset commands, feeds MIDI made from OSC, toggles listening with key
// "c" and builds the overlay's statistics (which list the ports heard); and the keys that open the
// ports again are pressed while an opening runs on its thread. Built a second time with
// ThreadSanitizer in CI: the listener's walks, the opening thread and the main thread's changes
// must never race.
//
// The frame's parameter step is left out on purpose: the parameter banks are plain floats that
// every control writes without a lock, by design.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auto.h"
#include "jackPeers.h"
#include "loopback.h"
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

// Where each opening printed its lines: the offsets of "OPENING MIDI PORT" lines, one per input.
std::vector<size_t> offsetsOf(const std::string& text, const std::string& what) {
    std::vector<size_t> at;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) at.push_back(i);
    return at;
}

// The rescan key ("m") and the reset key ("@") while an opening runs on its thread: the key itself
// touches no port and prints no port line, the opening asked runs once the running one has ended (the
// start-up's, a rescan's), and the reset's own steps and the reset command wait as they should. Four
// devices are open, one of them streaming all along.
TEST(MidiStress, OpeningsAskedWhileOneRunsRunAfterIt) {
    // the reset key starts OSC again, whose announcement must stay on loopback
    TVX_NEEDS_PRIVATE_NETWORK();
    PrivateJackServer server;
    ASSERT_TRUE(server.ok());
    TempFolder base{"tvx_midiopenings_"};
    ofSetBaseFolder(base.path());
    ofSetDataPathRoot(base.file("data/"));
    ofBufferToFile(base.file("MIDIMap.csv"), ofBuffer(std::string("CC,hue,0/1,1,0,7\n")));
    ofxMidiSetApiOrderForTest({ofxMidiApi::Alsa, ofxMidiApi::Jack});
    ofSetFrameNumForTest(10);
    std::unique_ptr<tarvionex> app(new tarvionex());
    app->initParameterMap();
    app->initParameters();

    std::vector<std::unique_ptr<MidiSender>> devices;
    for (const char* name : {"DevA", "DevB", "DevC", "DevD"}) {
        devices.emplace_back(new MidiSender(name));
        ASSERT_TRUE(devices.back()->ready()) << name;
    }
    // one device streams until the test ends, however it ends
    struct Stream {
        std::atomic<bool> on{true};
        std::thread thread;
        ~Stream() {
            on = false;
            if (thread.joinable()) thread.join();
        }
    } stream;
    stream.thread = std::thread([&] {
        for (int i = 0; stream.on; i++) {
            devices[0]->raw({0xB0, 20, i % 128});
            devices[0]->raw({0x90, 60, 1 + i % 127});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::string printed;
    auto quietly = [](const std::function<void()>& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    };
    auto press = [&](int key) {
        return quietly([&] {
            app->keyPressed(key);
            app->keyReleased(key);
        });
    };
    // the main thread's frames until every opening asked has run
    auto framesUntilSettled = [&] {
        return eventually([&] {
            printed += quietly([&] { app->updateMidi(); });
            return !app->midiOpener.joinable();
        }, 60);
    };
    const std::string opening = "OPENING MIDI PORT ";
    const std::string found = "MIDI: JACK, 4 ports\n";
    // The openings printed so far, in order, each whole: one port line per input, and the line of
    // what MIDI found after those of an opening of every device (true) before the next opening's.
    auto expectOpenings = [&](const std::vector<bool>& everyDevice) {
        SCOPED_TRACE(printed);
        const size_t inputs = tarvionex::NB_MIDI_INPUTS;
        const std::vector<size_t> lines = offsetsOf(printed, opening);
        const std::vector<size_t> summaries = offsetsOf(printed, found);
        ASSERT_EQ(lines.size(), everyDevice.size() * inputs);
        size_t summary = 0;
        for (size_t k = 0; k < everyDevice.size(); k++) {
            if (!everyDevice[k]) continue;
            ASSERT_LT(summary, summaries.size()) << "opening " << k << " said nothing of what it found";
            EXPECT_GT(summaries[summary], lines[k * inputs + inputs - 1]) << "opening " << k;
            if (k + 1 < everyDevice.size()) {
                EXPECT_LT(summaries[summary], lines[(k + 1) * inputs]) << "opening " << k;
            }
            summary++;
        }
        EXPECT_EQ(summary, summaries.size());
    };

    // the rescan key during the start-up's opening
    printed += quietly([&] { app->startMidiInBackground(); });
    const bool startUpRunning = !app->midiOpenerDone.load();
    EXPECT_EQ(press('m').find(opening), std::string::npos);
    EXPECT_TRUE(startUpRunning) << "the start-up's opening had ended before the key";
    // it is picked up, and the rescan starts then; the rescan key again while that one runs
    ASSERT_TRUE(eventually([&] {
        printed += quietly([&] { app->updateMidi(); });
        return printed.find(found) != std::string::npos;
    }, 60));
    ASSERT_TRUE(app->midiOpener.joinable()) << "the rescan asked did not start when the start-up's ended";
    EXPECT_EQ(press('m').find(opening), std::string::npos);
    ASSERT_TRUE(framesUntilSettled());
    // the start-up's opening, then the two rescans
    expectOpenings({true, false, false});

    // the reset key while a rescan runs: its own steps at once, its opening after the rescan
    printed.clear();
    app->addCommand("CC,gamma,0/1,1,0,9", false);
    ASSERT_EQ(app->ccAutos.size(), 1u);
    EXPECT_EQ(press('m').find(opening), std::string::npos);
    ASSERT_TRUE(app->midiOpener.joinable());
    const std::string reset = press('@');
    EXPECT_EQ(reset.find(opening), std::string::npos) << reset;
    EXPECT_TRUE(app->ccAutos.empty()) << "the reset's mapping step waited";
    ASSERT_TRUE(framesUntilSettled());
    // the rescan, then the reset's opening
    expectOpenings({false, true});

    // the reset command (as OSC sends it, on the main thread) while a rescan runs waits for it
    app->addCommand("CC,gamma,0/1,1,0,9", false);
    EXPECT_EQ(press('m').find(opening), std::string::npos);
    ofxMidiMessage command;
    command.status = MIDI_CONTROL_CHANGE;
    command.channel = 8;
    command.control = 104;
    command.portNum = 24;
    app->newMidiMessage(command);
    printed += quietly([&] { app->updateMidi(); });
    if (app->midiOpener.joinable()) {
        EXPECT_EQ(app->ccAutos.size(), 1u) << "the reset command ran during the rescan";
    }
    ASSERT_TRUE(framesUntilSettled());
    EXPECT_TRUE(app->ccAutos.empty()) << "the reset command never ran";

    stream.on = false;
    stream.thread.join();
    // every device is open after all that, and plays
    for (const char* name : {"DevA", "DevB", "DevC", "DevD"}) EXPECT_TRUE(app->midiDevices[name]) << name;
    EXPECT_TRUE(repeatUntil([&] { devices[1]->raw({0xB0, 7, 127}); }, [&] {
        Poco::Mutex::ScopedLock lock(app->mappingLock);
        return app->parameterTargets[P::hue] == 1;
    }));
    app.reset();
    devices.clear();
    ofSetFrameNumForTest(0);
    ofResetFoldersForTest();
}

}  // namespace
