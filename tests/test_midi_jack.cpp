// MIDI through a real JACK server with real peers: python3-rtmidi and jack_midiseq send,
// jack_midi_dump receives the fader feedback and the pad lights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "jackPeers.h"
#include "tarvionex.h"
#include "tempFolder.h"

using namespace jackpeers;

namespace {

class JackMidi : public ::testing::Test {
protected:
    PrivateJackServer server;
    TempFolder base{"tvx_midijack_"};
    std::unique_ptr<tarvionex> app;

    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "jackd did not start";
        ofSetBaseFolder(base.path());
        ofSetDataPathRoot(base.file("data/"));
        // choose again now that this process has its server
        ofxMidiSetApiOrderForTest({ofxMidiApi::Alsa, ofxMidiApi::Jack});
        ofSetFrameNumForTest(10);
        app = makeApp();
    }
    void TearDown() override {
        app.reset();
        ofSetFrameNumForTest(0);
        ofResetFoldersForTest();
    }
    std::unique_ptr<tarvionex> makeApp() {
        std::unique_ptr<tarvionex> a(new tarvionex());
        a->initParameterMap();
        a->initParameters();
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterRates[i] = 1;
        return a;
    }
    void writeMap(const std::string& text) { ofBufferToFile(base.file("MIDIMap.csv"), ofBuffer(text)); }
    // Targets are written on the MIDI thread under the mapping lock.
    float target(int slot) {
        Poco::Mutex::ScopedLock lock(app->mappingLock);
        return app->parameterTargets[slot];
    }
    size_t queued() {
        Poco::FastMutex::ScopedLock lock(app->midiQueueLock);
        return app->midiQueue.size();
    }
    // Port opening talks on standard output; the test's own messages must not be swallowed with it.
    template <class F>
    std::string quietly(F f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(JackMidi, ControllersAndNotesFromRealPeersDriveTheirParameters) {
    MidiSender faders("Faders");
    ASSERT_TRUE(faders.ready());
    // jack_midiseq loops a note-on/off 60, velocity 64, channel 1
    pid_t seq = -1;
    for (int attempt = 0; attempt < 3 && seq < 0; attempt++) {   // a busy server may refuse it once
        seq = spawnQuiet({"jack_midiseq", "Seq", "24000", "0", "60", "12000"});
        if (!waitForPort("Seq:out", 5)) {
            stopProcess(seq);
            seq = -1;
        }
    }
    ASSERT_GT(seq, 0);
    writeMap("CC,hue,0/1,1,0,7\nNOTEON,saturation,0/1,1,1,60\n");
    app->parameterTargets[P::saturation] = 0;

    const std::string out = quietly([&] { app->initMidi(); });
    EXPECT_EQ(ofxMidiGetApi(), ofxMidiApi::Jack);   // no ALSA sequencer here: JACK
    EXPECT_NE(out.find("MIDI PORT OPENED Faders"), std::string::npos) << out;
    EXPECT_NE(out.find("MIDI PORT OPENED Seq"), std::string::npos) << out;
    EXPECT_TRUE(app->midiDevices["Faders"]);

    EXPECT_TRUE(repeatUntil([&] { faders.raw({0xB0, 7, 127}); }, [&] { return target(P::hue) == 1; }));
    EXPECT_TRUE(repeatUntil([&] { faders.raw({0xB0, 7, 0}); }, [&] { return target(P::hue) == 0; }));
    EXPECT_TRUE(eventually([&] { return std::fabs(target(P::saturation) - 64 / 127.0f) < 1e-6f; }));
    // the controller mapping does not take them: they are queued for the main thread
    EXPECT_GT(queued(), 0u);
    stopProcess(seq);
}

TEST_F(JackMidi, ADeviceThatComesBackIsOpenedAgain) {
    writeMap("CC,hue,0/1,1,0,7\n");
    app->midiDevices["Faders"] = false;   // as the configuration's enforce_MIDI puts it
    quietly([&] { app->initMidi(); });
    EXPECT_FALSE(app->midiDevices["Faders"]);

    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        MidiSender faders("Faders");
        ASSERT_TRUE(faders.ready());
        ofSetFrameNumForTest(100 * round * 2 - 1);   // not a scan frame
        quietly([&] { app->updateMidi(); });
        EXPECT_FALSE(app->midiDevices["Faders"]);
        ofSetFrameNumForTest(100 * round * 2);
        quietly([&] { app->updateMidi(); });
        EXPECT_TRUE(app->midiDevices["Faders"]);
        EXPECT_TRUE(repeatUntil([&] { faders.raw({0xB0, 7, round * 60}); },
                                [&] { return target(P::hue) == round * 60 / 127.0f; }))
            << target(P::hue);
        faders.finish();
        ASSERT_TRUE(eventually([&] { return !waitForPort("Faders:out", 0); }, 20));
        // the scan notices that it is gone
        ofSetFrameNumForTest(100 * round * 2 + 100);
        quietly([&] { app->updateMidi(); });
        EXPECT_FALSE(app->midiDevices["Faders"]);
    }
}

TEST_F(JackMidi, FaderFeedbackAndPadLightsReachTheirBoxes) {
    MidiDump faders("BCF2000");
    MidiDump pads("APC Key 25");
    ASSERT_TRUE(faders.ready());
    ASSERT_TRUE(pads.ready());
    writeMap("CC,gamma,1/5,1,1,7\nCC,hue,0/1,1,1,8\nCC,contrast,0/1,1,2,9\nCC,saturation,1/1,1,1,10\n");
    quietly([&] { app->initMidi(); });
    ASSERT_TRUE(app->faderOutput.isOpen());
    ASSERT_TRUE(app->padOutput.isOpen());

    app->parameterValues[P::gamma] = 3;   // halfway: 63
    app->parameterValues[P::hue] = 2;     // beyond the second value: the fader's end
    EXPECT_TRUE(app->sendFaderFeedback());
    EXPECT_TRUE(repeatUntil([&] { app->sendFaderFeedback(); },
                            [&] { return faders.text().find("b0 08 7f") != std::string::npos; }));
    const std::string fed = faders.text();
    EXPECT_NE(fed.find("b0 07 3f"), std::string::npos) << fed;
    EXPECT_EQ(fed.find("b0 09"), std::string::npos) << fed;    // channel 2: nothing
    EXPECT_EQ(fed.find("b0 0a"), std::string::npos) << fed;    // equal values: nothing

    // the pad lights go out at exit when the pad controller was found
    app->midiDevices["APC Key 25"] = true;
    app->recordMode = 0;   // no state save here
    EXPECT_TRUE(repeatUntil([&] { app->exit(); }, [&] { return pads.text().find("90 27 00") != std::string::npos; }));
    const std::string lights = pads.text();
    for (int note = 0; note < 40; note++) {
        char expected[16];
        snprintf(expected, sizeof expected, "90 %02x 00", note);
        EXPECT_NE(lights.find(expected), std::string::npos) << expected;
    }
}

TEST_F(JackMidi, StartUpOpensTheDevicesOnAThreadAndPrintsTheirLinesWhenTheMainThreadPicksThemUp) {
    MidiSender faders("Faders");
    ASSERT_TRUE(faders.ready());
    writeMap("CC,hue,0/1,1,0,7\n");
    const std::string started = quietly([&] { app->startMidiInBackground(); });
    // the port lines wait for the main thread: none is written from the opening thread
    EXPECT_EQ(started.find("OPENING MIDI PORT"), std::string::npos) << started;
    std::string picked;
    EXPECT_TRUE(eventually([&] {
        bool ready = false;
        picked += quietly([&] { ready = app->midiDevicesReady(); });
        return ready;
    }));
    EXPECT_NE(picked.find("MIDI PORT OPENED Faders\n"), std::string::npos) << picked;
    EXPECT_NE(picked.find("\nMIDI: JACK, 1 port\n"), std::string::npos) << picked;
    EXPECT_TRUE(app->midiDevices["Faders"]);
    EXPECT_TRUE(repeatUntil([&] { faders.raw({0xB0, 7, 127}); }, [&] { return target(P::hue) == 1; }));
    // a later start of MIDI (the reset key) opens in place and says so again
    const std::string again = quietly([&] { app->initMidi(); });
    EXPECT_NE(again.find("MIDI PORT OPENED Faders\n"), std::string::npos) << again;
}

// The last macro of the previous run is loaded by the first update, while the start-up's opening
// may still run: its fader positions reach the fader box once the opening ends.
TEST_F(JackMidi, FaderPositionsAskedForWhileTheDevicesOpenAreSentWhenTheOpeningEnds) {
    MidiDump faders("BCF2000");
    ASSERT_TRUE(faders.ready());
    writeMap("CC,gamma,1/5,1,1,7\n");
    quietly([&] { app->startMidiInBackground(); });
    app->parameterValues[P::gamma] = 3;  // halfway: 63
    EXPECT_TRUE(app->sendFaderFeedback());
    ASSERT_TRUE(app->faderFeedbackDue) << "the opening had ended before the positions were asked for";
    EXPECT_TRUE(eventually([&] {
        bool ready = false;
        quietly([&] { ready = app->midiDevicesReady(); });
        return ready;
    }));
    ASSERT_TRUE(app->faderOutput.isOpen());
    EXPECT_FALSE(app->faderFeedbackDue);
    EXPECT_TRUE(eventually([&] { return faders.text().find("b0 07 3f") != std::string::npos; })) << faders.text();
}

TEST_F(JackMidi, ALearnFromAControllerSurvivesARestart) {
    MidiSender knobs("Knobs");
    ASSERT_TRUE(knobs.ready());
    quietly([&] { app->initMidi(); });
    app->learnTarget = P::gamma;
    ASSERT_TRUE(repeatUntil([&] { knobs.raw({0xB4, 21, 0}); }, [&] { return queued() > 0; }));   // channel 5
    app->drainMidiQueue();
    EXPECT_EQ(app->learnTarget, -1);

    app = makeApp();
    quietly([&] { app->initMidi(); });
    EXPECT_TRUE(repeatUntil([&] { knobs.raw({0xB4, 21, 127}); }, [&] { return target(P::gamma) == 5; }));
}

}  // namespace
