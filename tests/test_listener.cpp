// The MIDI listener's rules, the clock, the reset command, MIDI learn with its file, bus commands
// and bad input, by direct calls without a MIDI system.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "auto.h"
#include "shippedFiles.h"
#include "tarvionex.h"
#include "tempFolder.h"

namespace {

ofxMidiMessage message(int status, int channel, int a, int b, const std::string& port = "Faders", int portNum = 0) {
    ofxMidiMessage m;
    m.status = status;
    m.channel = channel;
    if (status == MIDI_CONTROL_CHANGE) {
        m.control = a;
        m.value = b;
    } else {
        m.pitch = a;
        m.velocity = b;
    }
    m.portName = port;
    m.portNum = portNum;
    return m;
}
ofxMidiMessage cc(int channel, int control, int value, const std::string& port = "Faders") {
    return message(MIDI_CONTROL_CHANGE, channel, control, value, port);
}
ofxMidiMessage noteOn(int channel, int pitch, int velocity, const std::string& port = "Faders") {
    return message(MIDI_NOTE_ON, channel, pitch, velocity, port);
}
ofxMidiMessage noteOff(int channel, int pitch, const std::string& port = "Faders") {
    return message(MIDI_NOTE_OFF, channel, pitch, 0, port);
}
ofxMidiMessage clockAt(uint32_t micros) {
    ofxMidiMessage m;
    m.status = MIDI_TIME_CLOCK;
    m.arrivalMicros = micros;
    m.portName = "Clock";
    return m;
}

class Listener : public ::testing::Test {
protected:
    TempFolder base{"tvx_midi_"};
    std::unique_ptr<tarvionex> app;

    void SetUp() override {
        ofSetBaseFolder(base.path());
        ofSetDataPathRoot(base.file("data/"));
        // no MIDI system: the ports stay closed, everything else works
        ofxMidiSetApiOrderForTest({});
        ofSetFrameNumForTest(10);
        app = makeApp();
    }
    void TearDown() override {
        app.reset();
        ofSetFrameNumForTest(0);
        ofxMidiSetApiOrderForTest({ofxMidiApi::Alsa, ofxMidiApi::Jack});
        ofResetFoldersForTest();
    }
    std::unique_ptr<tarvionex> makeApp() {
        std::unique_ptr<tarvionex> a(new tarvionex());
        a->initParameterMap();
        a->initParameters();
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterRates[i] = 1;
        return a;
    }
    void writeBase(const std::string& name, const std::string& text) {
        ofBufferToFile(base.file(name), ofBuffer(text));
    }
    std::string learntText() { return ofBufferFromFile(base.file("data/midiLearnt.csv")).getText(); }
    void send(ofxMidiMessage m) { app->newMidiMessage(m); }
    size_t queued() {
        Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
        return app->midiQueue.size();
    }
    float target(int slot) { return app->parameterTargets[slot]; }
};

// ---- start-up -------------------------------------------------------------------------------------

TEST_F(Listener, StartUpReadsTheShippedMidiMapAndCarriesOnWithoutAMidiSystem) {
    ofSetBaseFolder(shippedCopy());
    ofxMidiSetApiOrderForTest({});
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    app->initMidi();
    app->initMidi();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ofxMidiGetApi(), ofxMidiApi::None);
    // one line per start of MIDI says what happened, and nothing else is written to standard error
    const std::string said = "MIDI: no ALSA sequencer and no JACK server; MIDI is off\n";
    size_t lines = 0;
    for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) lines++;
    EXPECT_EQ(lines, 2u) << out;
    EXPECT_EQ(err, "");
    ASSERT_EQ(app->midiInputs.size(), 5u);
    for (ofxMidiIn* in : app->midiInputs) EXPECT_FALSE(in->isOpen());
    EXPECT_FALSE(app->padOutput.isOpen());

    EXPECT_EQ(app->controllerCcAutos.size(), 8u);
    send(cc(9, 5, 127));   // the shipped map's fifth fader, on any channel
    EXPECT_FLOAT_EQ(target(P::gamma), 5);
}

// ---- clock -------------------------------------------------------------------------------------

TEST_F(Listener, ClockTempoFromTheLastFiftyClocks) {
    struct Case {
        uint32_t start, interval;
        float bpm;
    } cases[] = {
        {1000, 20833, 120},          // 120 beats a minute
        {1000, 41667, 60},
        {0xFFFFFFFFu - 300000, 20833, 120},   // the microsecond clock wraps inside the window
        {1000, 0, 75},               // identical stamps: no tempo, no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        app = makeApp();
        app->parameterValues[P::bpmLock] = 1;
        app->parameterValues[P::bpm] = app->parameterTargets[P::bpm] = 75;
        uint32_t t = c.start;
        for (int i = 0; i < 49; i++, t += c.interval) send(clockAt(t));
        EXPECT_EQ(app->parameterValues[P::bpm], 75);
        send(clockAt(t));
        EXPECT_EQ(app->parameterValues[P::bpm], c.bpm);
        EXPECT_EQ(app->parameterTargets[P::bpm], c.bpm);
        EXPECT_EQ(queued(), 0u);
    }
    // recomputed on every later clock: a long gap enters the window
    app->parameterValues[P::bpmLock] = 1;
    uint32_t t = 5000;
    for (int i = 0; i < 50; i++, t += 20833) send(clockAt(t));
    ASSERT_EQ(app->parameterValues[P::bpm], 120);
    send(clockAt(t + 1000000));
    EXPECT_LT(app->parameterValues[P::bpm], 120);
}

TEST_F(Listener, ClockWithoutBpmLockChangesNothingAndIsNotQueued) {
    app->parameterValues[P::bpm] = app->parameterTargets[P::bpm] = 75;
    for (int i = 0; i < 60; i++) send(clockAt(1000 + i * 20833));
    EXPECT_EQ(app->parameterValues[P::bpm], 75);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(app->clockIndex.load(), 0);
}

TEST_F(Listener, ClockAutomationsRestartEvery384ClocksAndAfterStart) {
    app->parameterValues[P::bpmLock] = 1;
    app->addCommand("DUR,hue,0/1,4000", false);
    ASSERT_EQ(app->clockAutos.size(), 1u);
    Auto* a = app->clockAutos[0];
    std::vector<int> restarts;
    for (int i = 1; i <= 800; i++) {
        a->clockPosition = 500;
        send(clockAt(i * 20833));
        if (a->clockPosition == 0) restarts.push_back(i);
    }
    EXPECT_EQ(restarts, (std::vector<int>{1, 385, 769}));

    // a start message (handled on the main thread) makes the next clock restart them
    ofxMidiMessage start;
    start.status = MIDI_START;
    send(start);
    app->drainMidiQueue();
    a->clockPosition = 500;
    send(clockAt(900 * 20833));
    EXPECT_EQ(a->clockPosition, 0);
}

// ---- rules of the listener ---------------------------------------------------------------------

TEST_F(Listener, PortAndChannelRules) {
    app->addCommand("NOTEON,hue,0/1,1,10,60", true);    // controller mapping, channel 10
    app->addCommand("NOTEON,saturation,0/1,1,3,60", true);
    app->addCommand("CC,gamma,1/5,1,0,7", true);
    struct Case {
        const char* what;
        ofxMidiMessage m;
        float bypass;
        float hue, saturation, gamma;
        size_t queued;
    } cases[] = {
        {"guitar on channel 3 plays channel 10", noteOn(3, 60, 127, "MIDI Guitar"), 0, 1, 0, 1, 1},
        {"bus plays channel 10", noteOn(3, 60, 127, "IAC Driver Bus 1"), 0, 1, 0, 1, 1},
        {"other port keeps its channel", noteOn(3, 60, 127), 0, 0, 1, 1, 1},
        {"channel 16 reaches nothing", cc(16, 7, 127), 0, 0, 0, 1, 0},
        {"bypass drops the control changes", cc(1, 7, 127, "Launch Control XL"), 1, 0, 0, 1, 0},
        {"bypass lets pitch 92 pass", message(MIDI_NOTE_ON, 1, 92, 1, "Launch Control XL"), 1, 0, 0, 1, 1},
        {"bypass off", cc(1, 7, 127, "Launch Control XL"), 0, 0, 0, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
            app->midiQueue.clear();
        }
        app->parameterTargets[P::hue] = app->parameterTargets[P::saturation] = 0;
        app->parameterTargets[P::gamma] = 1;
        app->parameterValues[P::bypassCTRL] = c.bypass;
        send(c.m);
        EXPECT_FLOAT_EQ(target(P::hue), c.hue);
        EXPECT_FLOAT_EQ(target(P::saturation), c.saturation);
        EXPECT_FLOAT_EQ(target(P::gamma), c.gamma);
        EXPECT_EQ(queued(), c.queued);
    }
    // the queued copy carries channel 10
    {
        Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
        app->midiQueue.clear();
    }
    send(noteOn(3, 60, 127, "MIDI Guitar"));
    Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
    ASSERT_EQ(app->midiQueue.size(), 1u);
    EXPECT_EQ(app->midiQueue[0].channel, 10);
}

TEST_F(Listener, HeardPortsKeepTheFirstNameWhileListening) {
    auto from = [](int portNum, const std::string& name) {
        ofxMidiMessage m = cc(1, 1, 1, name);
        m.portNum = portNum;
        return m;
    };
    send(from(3, "Before"));                 // not listening yet
    EXPECT_FALSE(app->heardPorts[3]);
    app->midiListening = true;
    for (ofxMidiMessage m : {from(3, "Knobs"), from(3, "Other"), from(24, ""), from(25, "Far"), from(-1, "None"),
                             from(0, "Ch16")}) {
        if (m.portName == "Ch16") m.channel = 16;   // heard before the channel-16 drop
        send(m);
    }
    EXPECT_TRUE(app->heardPorts[3]);
    EXPECT_EQ(app->heardPortNames[3], "Knobs");
    EXPECT_TRUE(app->heardPorts[24]);
    EXPECT_TRUE(app->heardPorts[0]);
    EXPECT_EQ(app->heardPortNames[0], "Ch16");
    for (int p : {1, 2, 4, 23}) EXPECT_FALSE(app->heardPorts[p]) << p;
}

TEST_F(Listener, MacroAutomationsTakeTheMessageControllerAutomationsDoNot) {
    app->addCommand("NOTEON,hue,0/1,1,0,36/48", true);
    send(noteOn(1, 42, 100));
    EXPECT_FLOAT_EQ(target(P::hue), 0.5f);      // a range maps the pitch
    EXPECT_EQ(queued(), 1u);

    app->addCommand("NOTEON,saturation,0/1,0.3,2,42", false);
    send(noteOn(2, 42, 127));
    EXPECT_FLOAT_EQ(target(P::saturation), 1);  // a single note maps the velocity
    EXPECT_FLOAT_EQ(app->parameterRates[P::saturation], 0.3f);
    EXPECT_EQ(queued(), 1u);                     // taken: not queued

    // note-offs drive only "hold" automations, in both mappings
    app->addCommand("NOTEON,gamma,1/5,1,0,50 hold", false);
    app->addCommand("NOTEON,contrast,0/1,1,1,50 hold", true);
    app->addCommand("NOTEON,brightness,0/1,1,1,50", true);
    app->parameterTargets[P::gamma] = 3;
    app->parameterTargets[P::contrast] = 0.5f;
    app->parameterTargets[P::brightness] = 0.5f;
    send(noteOff(1, 50));
    EXPECT_FLOAT_EQ(target(P::gamma), 1);
    EXPECT_FLOAT_EQ(target(P::contrast), 0);
    EXPECT_FLOAT_EQ(target(P::brightness), 0.5f);
}

TEST_F(Listener, ControllerZeroReachesTheListsOnly) {
    app->addCommand("CC,hue,0/1,1,0,0", false);
    app->addCommand("CC,saturation,0/1,1,0,0", true);
    app->parameterTargets[P::saturation] = 0.5f;
    send(cc(1, 0, 127));
    EXPECT_FLOAT_EQ(target(P::hue), 1);
    EXPECT_FLOAT_EQ(target(P::saturation), 0.5f);
}

TEST_F(Listener, ResetCommandRunsOnceOnTheMainThread) {
    writeBase("MIDIMap.csv", "CC,gamma,1/5,1,0,8\n");
    app->midiMapList = "MIDIMap.csv";
    ofBufferToFile(base.file("data/midiLearnt.csv"), ofBuffer(std::string("CC,contrast,0/1,0.7,1,9 \n\n")));
    app->addCommand("AUDIO,hue,0/1,1,2", false);
    app->addCommand("CC,scale,0/1,1,8,104", false);   // takes the reset command: it still resets
    app->parameterValues[P::saturation] = 0.7f;

    send(cc(8, 104, 64));
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(app->audioAutos.size(), 1u);            // nothing happens on the listener's thread
    app->updateMidi();
    EXPECT_TRUE(app->audioAutos.empty());
    EXPECT_TRUE(app->ccAutos.empty());
    EXPECT_EQ(app->parameterValues[P::saturation], 1);   // the default
    EXPECT_EQ(app->parameterTargets[P::saturation], 1);
    ASSERT_EQ(app->controllerCcAutos.size(), 1u);        // the map file, not the learnt file
    EXPECT_EQ(app->controllerCcAutos[0]->parameter, P::gamma);

    // once
    app->addCommand("AUDIO,hue,0/1,1,2", false);
    app->updateMidi();
    EXPECT_EQ(app->audioAutos.size(), 1u);

    // from OSC (the listener on the main thread) too; a note 104 on channel 8 is no reset
    send(noteOn(8, 104, 100));
    app->updateMidi();
    EXPECT_EQ(app->audioAutos.size(), 1u);
    send(cc(8, 104, 0));
    app->updateMidi();
    EXPECT_TRUE(app->audioAutos.empty());
}

// ---- MIDI learn ------------------------------------------------------------------------------------

TEST_F(Listener, LearnMakesControllerAutomationsAndKeepsTheFile) {
    app->initMidi();
    EXPECT_EQ(learntText(), "");   // created empty

    app->learnTarget = P::gamma;
    app->parseMidi(cc(3, 7, 100));
    EXPECT_EQ(app->learnTarget, -1);
    ASSERT_EQ(app->controllerCcAutos.size(), 1u);
    Auto* a = app->controllerCcAutos[0];
    EXPECT_TRUE(a->learnt);
    EXPECT_EQ(a->values, (std::vector<float>{1, 5}));
    EXPECT_FLOAT_EQ(a->rate, 0.7f);
    ASSERT_NE(app->ccTableEntry(3, 7), nullptr);
    EXPECT_EQ(*app->ccTableEntry(3, 7), std::vector<Auto*>{a});
    EXPECT_EQ(learntText(), "CC,gamma,1/5,0.7,3,7 \n\n");

    // a note; the notes come first in the file
    app->learnTarget = P::hue;
    app->parseMidi(noteOn(1, 36, 90));
    EXPECT_EQ(learntText(), "NOTEON,hue,0/1,0.7,1,36 \nCC,gamma,1/5,0.7,3,7 \n\n");
    send(noteOn(1, 36, 127));
    EXPECT_FLOAT_EQ(target(P::hue), 1);

    // anything else ends the learn without an automation; the file is written again, the same
    app->learnTarget = P::saturation;
    ofxMidiMessage sensing;
    sensing.status = MIDI_ACTIVE_SENSING;
    app->parseMidi(sensing);
    EXPECT_EQ(app->learnTarget, -1);
    EXPECT_EQ(app->controllerNoteAutos.size() + app->controllerCcAutos.size(), 2u);
    EXPECT_EQ(learntText(), "NOTEON,hue,0/1,0.7,1,36 \nCC,gamma,1/5,0.7,3,7 \n\n");

    // the same parameter again: the list and the file keep the newer, the table keeps both
    app->learnTarget = P::gamma;
    app->parseMidi(cc(3, 8, 0));
    ASSERT_EQ(app->controllerCcAutos.size(), 1u);
    EXPECT_EQ(app->controllerCcAutos[0]->lowNumber, 8);
    EXPECT_EQ(learntText(), "NOTEON,hue,0/1,0.7,1,36 \nCC,gamma,1/5,0.7,3,8 \n\n");
    send(cc(3, 7, 127));
    EXPECT_FLOAT_EQ(target(P::gamma), 5);   // the older one still drives

    // controller 0 stays in the list; channel 17 (from OSC) files nothing in the tables
    app->learnTarget = P::contrast;
    app->parseMidi(cc(0, 0, 1));
    app->learnTarget = P::brightness;
    app->parseMidi(cc(17, 5, 1));
    EXPECT_EQ(app->controllerCcAutos.size(), 3u);
}

TEST_F(Listener, LearnIgnoredInTheFirstFramesAndFromTheBusLearnsChannelTen) {
    app->initMidi();
    ofSetFrameNumForTest(2);
    app->learnTarget = P::gamma;
    send(cc(1, 7, 1));
    app->drainMidiQueue();
    EXPECT_EQ(app->learnTarget, P::gamma);
    ofSetFrameNumForTest(3);
    send(cc(4, 7, 1, "IAC Driver Bus 1"));
    app->drainMidiQueue();
    ASSERT_EQ(app->controllerCcAutos.size(), 1u);
    EXPECT_EQ(app->controllerCcAutos[0]->channel, 10);
}

TEST_F(Listener, LearntMappingSurvivesARestartAndLaterLearnsKeepIt) {
    app->initMidi();
    app->learnTarget = P::gamma;
    app->parseMidi(cc(2, 20, 1));
    app = makeApp();   // the program restarted
    app->initMidi();
    ASSERT_EQ(app->controllerCcAutos.size(), 1u);
    EXPECT_FALSE(app->controllerCcAutos[0]->learnt);
    send(cc(2, 20, 127));
    EXPECT_FLOAT_EQ(target(P::gamma), 5);

    // the first learn of this run keeps the earlier one in the file
    app->learnTarget = P::hue;
    app->parseMidi(cc(2, 21, 1));
    EXPECT_EQ(learntText(), "CC,gamma,1/5,0.7,2,20 \nCC,hue,0/1,0.7,2,21 \n\n");

    // the reset command does not read the learnt file again
    send(cc(8, 104, 1));
    app->updateMidi();
    EXPECT_TRUE(app->controllerCcAutos.empty());
    EXPECT_EQ(learntText(), "CC,gamma,1/5,0.7,2,20 \nCC,hue,0/1,0.7,2,21 \n\n");
}

TEST_F(Listener, LearntFileWriteFailureKeepsTheOldFileAndTheAutomation) {
    app->initMidi();
    app->learnTarget = P::gamma;
    app->parseMidi(cc(2, 20, 1));
    const std::string before = learntText();

    // a file size limit makes the next write fail half way
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit oldLimit;
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit tiny = {10, oldLimit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tiny);
    app->learnTarget = P::hue;
    app->parseMidi(cc(2, 21, 1));
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(learntText(), before);
    EXPECT_EQ(app->controllerCcAutos.size(), 2u);
    send(cc(2, 21, 127));
    EXPECT_FLOAT_EQ(target(P::hue), 1);
}

// Killed at any moment, the file is the old or the new one, complete.
TEST_F(Listener, LearntFileIsWholeWhenTheProgramIsKilled) {
    std::vector<int> named;
    // (a name ending in a space cannot be written in an automation command, so it is not learnt here)
    for (const auto& entry : app->parameterMap)
        if (entry.first.find(' ') == std::string::npos) named.push_back(entry.second);
    std::mt19937 rng(3);
    for (int round = 0; round < 12; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            app->initMidi();
            for (int i = 0;; i++) {
                app->learnTarget = named[i % named.size()];
                app->parseMidi(cc(1 + i % 16, 1 + i % 127, 1));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);
        const std::string text = learntText();
        SCOPED_TRACE(round);
        if (text.empty()) continue;   // killed before its first learn was written
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
        // every line before the last empty one is a valid command
        std::vector<std::string> lines = ofSplitString(text.substr(0, text.size() - 2), "\n", false, false);
        for (const std::string& line : lines) {
            std::unique_ptr<Auto> a(app->createCommand(line));
            EXPECT_NE(a, nullptr) << line;
        }
    }
}

// ---- bus commands ------------------------------------------------------------------------------

TEST_F(Listener, BusCommandsDriveMacroAutomationsOnTheirChannel) {
    const std::string bus = "IAC Driver Bus 1";
    app->addCommand("NOTEON,hue,0/1,1,10,40", false);          // no "hold": the bus' note-off still drives it
    app->addCommand("NOTEON,saturation,0/1,1,10,0", false);    // note 0 listens to every note
    app->addCommand("CC,gamma,1/5,1,10,118", false);
    app->addCommand("CC,contrast,0/1,1,3,118", false);

    // through the main thread only (parseMidi), so the listener's own step does not blur it
    app->parseMidi(message(MIDI_NOTE_ON, 10, 40, 127, bus));
    EXPECT_FLOAT_EQ(target(P::hue), 1);
    EXPECT_FLOAT_EQ(target(P::saturation), 1);
    app->parseMidi(message(MIDI_NOTE_OFF, 10, 40, 0, bus));
    EXPECT_FLOAT_EQ(target(P::hue), 0);
    EXPECT_FLOAT_EQ(target(P::saturation), 0);

    // control change 118 drives CC automations; note-on 118 reloads the macro instead
    app->parseMidi(cc(10, 118, 127, bus));
    EXPECT_FLOAT_EQ(target(P::gamma), 5);
    EXPECT_FLOAT_EQ(target(P::contrast), 0);
    app->parseMidi(message(MIDI_NOTE_ON, 10, 118, 127, bus));
    EXPECT_FLOAT_EQ(target(P::saturation), 0);

    // not from the bus: nothing here
    app->parseMidi(message(MIDI_NOTE_ON, 10, 40, 127, "Other"));
    EXPECT_FLOAT_EQ(target(P::hue), 0);
}

// The two routes from a MIDI message to the macro queue: the bus' macro commands (control or note 120
// next, 119 first, note-on 118 reload) and the pad controller's channel-1 note-ons. Each message goes
// the whole way: the listener, the MIDI queue, the main thread's drain, the queued macro path.
TEST_F(Listener, MacroCommandsFromTheBusAndThePadControllerQueueTheirMacro) {
    const std::string bus = "IAC Driver Bus 1", pads = "APC Key 25";
    struct Case {
        const char* what;
        std::vector<ofxMidiMessage> in;
        std::vector<std::string> queued;
    };
    const Case cases[] = {
        {"bus control 120: next", {cc(10, 120, 127, bus)}, {"/m/fourth.xml"}},
        {"bus note 120: next", {noteOn(10, 120, 127, bus)}, {"/m/fourth.xml"}},
        {"bus on another channel: the same", {cc(3, 120, 1, bus)}, {"/m/fourth.xml"}},
        {"bus control 119: first", {cc(10, 119, 127, bus)}, {"/m/first.xml"}},
        {"bus note 119: first", {noteOn(10, 119, 127, bus)}, {"/m/first.xml"}},
        {"bus note 118: reload", {noteOn(10, 118, 127, bus)}, {"/m/current.xml"}},
        {"bus control 118: no macro", {cc(10, 118, 127, bus)}, {}},
        {"bus note-off 120: no macro", {noteOff(10, 120, bus)}, {}},
        {"bus control 121: no macro", {cc(10, 121, 127, bus)}, {}},
        {"another port's control 120", {cc(10, 120, 127, "Faders")}, {}},
        {"pad 12", {noteOn(1, 12, 127, pads)}, {"/m/pad12.xml"}},
        {"pad 12 without a macro on page 1", {noteOn(1, 64, 127, pads), noteOn(1, 12, 127, pads)}, {}},
        {"page up, pad 5", {noteOn(1, 64, 127, pads), noteOn(1, 5, 127, pads)}, {"/m/page1pad5.xml"}},
        {"next-macro key 67", {noteOn(1, 67, 127, pads)}, {"/m/fourth.xml"}},
        {"pad 12 on channel 2", {noteOn(2, 12, 127, pads)}, {}},
        {"pad 12 released", {noteOff(1, 12, pads)}, {}},
        {"pad 12 at velocity 0", {noteOn(1, 12, 0, pads)}, {}},
        {"pad 12 as a control change", {cc(1, 12, 127, pads)}, {}},
        {"pad 12 from another device", {noteOn(1, 12, 127, "APC Key 49")}, {}},
    };
    app->macroFolder = "/m/";
    app->macroSlotMap = {{0, "first"}, {3, "third"}, {4, "fourth"}, {12, "pad12"}, {45, "page1pad5"}};
    for (const Case& c : cases) {
        app->currentMacroSlot = 3;
        app->currentMacroPath = "/m/current.xml";
        app->macroPage = 0;
        app->macroQueue.clear();
        for (ofxMidiMessage m : c.in) send(m);
        app->drainMidiQueue();
        EXPECT_EQ(app->macroQueue, c.queued) << c.what;
    }
}

// ---- bad input -------------------------------------------------------------------------------------

// Any bytes through the kit's input and any field values (MIDI made from OSC can carry anything):
// nothing outside the tables is touched, nothing crashes, the queue holds what nobody took.
TEST_F(Listener, AnyBytesAndAnyNumbers) {
    app->addCommand("NOTEON,hue,0/1,1,0,1/127", true);
    app->addCommand("CC,gamma,1/5,1,0,127", true);
    app->addCommand("CC,saturation,0/1,1,16,1", true);
    app->parameterValues[P::bpmLock] = 1;
    ofxMidiIn in;
    in.addListener(app.get());
    in.ignoreTypes(false, false, false);
    std::vector<std::vector<unsigned char>> fixed = {
        {0x90, 0, 0}, {0x90, 127, 127}, {0x9F, 60, 0}, {0xBF, 127, 127}, {0x3C, 0x40},  // running status
        {0xF0, 1, 2, 3, 0xF7}, {0xF0}, {0xE5, 0x7F, 0x7F}, {0xF8}, {0xFA}, {0xFE}, {0xFF}, {0x90}, {0xB0, 0x80},
    };
    for (const auto& bytes : fixed) in.deliver(bytes);
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; i++) {
        std::vector<unsigned char> bytes(rng() % 5);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        in.deliver(bytes);
    }
    const int wild[] = {-1000000, -1, 0, 1, 16, 17, 126, 127, 128, 1000000};
    for (int status : {MIDI_NOTE_ON, MIDI_NOTE_OFF, MIDI_CONTROL_CHANGE}) {
        for (int ch : wild) {
            for (int n : wild) {
                ofxMidiMessage m = message(status, ch, n, 64);
                if (status == MIDI_CONTROL_CHANGE) m.value = n;
                m.portNum = n;   // outside the heard ports too
                app->midiListening = true;
                send(m);
            }
        }
    }
    in.removeListener(app.get());
    EXPECT_GT(queued(), 0u);
    EXPECT_TRUE(std::isfinite(target(P::hue)));
    EXPECT_TRUE(std::isfinite(app->parameterValues[P::bpm]));
    app->drainMidiQueue();
    EXPECT_EQ(queued(), 0u);
}

// 10,000 messages a second from another thread while the main thread drains and reloads: every
// message reaches its automation or the queue, the main thread's work stays the same.
TEST_F(Listener, FloodFromAnotherThread) {
    writeBase("MIDIMap.csv", "CC,gamma,1/5,1,0,7\nNOTEON,hue,0/1,1,0,1/127\n");
    app->initMidi();
    std::atomic<bool> done{false};
    const int total = 10000;
    std::thread driver([&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < total; i++) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(i * 50));   // 20,000 a second
            ofxMidiMessage m = i % 2 ? cc(1 + i % 16, 7, i % 128) : noteOn(1 + i % 16, i % 128, i % 128);
            app->newMidiMessage(m);
        }
        ofxMidiMessage last = cc(1, 7, 127);
        app->newMidiMessage(last);
        done = true;
    });
    int frames = 0;
    while (!done) {
        app->updateMidi();
        app->drainMidiQueue();
        if (++frames % 10 == 0) app->reloadControllerMapping(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    driver.join();
    app->drainMidiQueue();
    EXPECT_EQ(queued(), 0u);
    EXPECT_FLOAT_EQ(target(P::gamma), 5);
}

TEST_F(Listener, QueueStopsGrowingWhileNobodyDrainsIt) {
    for (size_t i = 0; i < tarvionex::MIDI_QUEUE_LIMIT + 100; i++) send(cc(1, 1, 1));
    EXPECT_EQ(queued(), tarvionex::MIDI_QUEUE_LIMIT);
}

// A device streaming system exclusive messages while nobody drains: the queue stops at its byte
// limit, long before the message limit; small messages still fit in what is left; after a drain
// the whole budget is there again.
TEST_F(Listener, QueueOfLargeMessagesStopsAtItsByteLimit) {
    const size_t size = 60000;
    std::vector<unsigned char> raw(size, 0x11);
    raw.front() = 0xF0;
    raw.back() = 0xF7;
    const ofxMidiMessage sysex(raw);
    ASSERT_EQ(sysex.bytes.size(), size);
    const size_t fits = tarvionex::MIDI_QUEUE_BYTE_LIMIT / size;
    for (size_t i = 0; i < fits + 50; i++) send(sysex);
    EXPECT_EQ(queued(), fits);
    size_t bytes = 0;
    {
        Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
        for (const ofxMidiMessage& m : app->midiQueue) bytes += m.bytes.size();
    }
    EXPECT_LE(bytes, tarvionex::MIDI_QUEUE_BYTE_LIMIT);
    send(ofxMidiMessage({0xB0, 1, 1}));  // a control change still fits
    EXPECT_EQ(queued(), fits + 1);
    app->drainMidiQueue();
    EXPECT_EQ(queued(), 0u);
    send(sysex);
    EXPECT_EQ(queued(), 1u);
}

// ---- fader feedback without a fader box ---------------------------------------------------------

TEST_F(Listener, FaderFeedbackWithTheOutputClosedSendsNothing) {
    app->addCommand("CC,gamma,1/5,1,1,7", true);
    EXPECT_TRUE(app->sendFaderFeedback());
}

}  // namespace
