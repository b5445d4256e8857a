// The OSC dispatcher on an application object without a window: messages are handed to it directly
// (or through a receiver on a loopback port) and the parameter table, the queues and the Draw scene
// are read back. Tests that bind the program's fixed ports skip outside a private network namespace.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include "auto.h"
#include "scenes/draw.h"
#include "loopback.h"
#include "io/osc.h"
#include "tarvionex.h"

namespace {

// An application that keeps what reaches its MIDI listener.
class ListeningApp : public tarvionex {
public:
    void newMidiMessage(ofxMidiMessage& msg) override { heard.push_back(msg); }
    std::vector<ofxMidiMessage> heard;
};

ofxOscMessage message(const std::string& address, std::vector<float> floats = {}) {
    ofxOscMessage m;
    m.setAddress(address);
    for (float f : floats) m.addFloatArg(f);
    m.setRemoteEndpoint("127.0.0.1", 9);
    return m;
}

// Everything outside input may change, as one comparable value.
struct Snapshot {
    std::vector<float> values, targets, bands;
    std::vector<std::string> macros;
    bool tablet, externalAudio;
    int penX, penY;
    size_t stroke, drawings, kinectPoints, heard;
    bool operator==(const Snapshot& o) const {
        return values == o.values && targets == o.targets && bands == o.bands && macros == o.macros &&
               tablet == o.tablet && externalAudio == o.externalAudio && penX == o.penX && penY == o.penY &&
               stroke == o.stroke && drawings == o.drawings && kinectPoints == o.kinectPoints && heard == o.heard;
    }
};

class OscDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        recordTablet = false;
        a.reset(new ListeningApp());
        a->initParameterMap();
        a->initParameters();
        a->drawScene = new Draw(a.get());
        a->macroFolder = "/macros/";
        ofSetElapsedTimeOverride(5000000);
    }
    void TearDown() override {
        ofSetElapsedTimeOverride(-1);
        recordTablet = false;
        delete a->drawScene;
    }
    Snapshot snapshot() const {
        Snapshot s;
        s.values.assign(a->parameterValues, a->parameterValues + NB_PARAMETERS);
        s.targets.assign(a->parameterTargets, a->parameterTargets + NB_PARAMETERS);
        s.bands.assign(a->bandLevels, a->bandLevels + 10);
        s.macros = a->macroQueue;
        s.tablet = recordTablet;
        s.externalAudio = a->externalAudio;
        s.penX = a->drawScene->penX;
        s.penY = a->drawScene->penY;
        s.stroke = a->drawScene->liveStroke.size();
        s.drawings = a->drawScene->drawings.size();
        s.kinectPoints = static_cast<size_t>(a->kinectMesh.getNumVertices());
        s.heard = a->heard.size();
        return s;
    }
    int slot(const std::string& name) { return a->getParameterFromName(name); }
    std::unique_ptr<ListeningApp> a;
};

TEST_F(OscDispatch, ParameterByNameSetsTheTargetOnly) {
    const int hue = slot("hue");
    const float valueBefore = a->parameterValues[hue];
    a->dispatchOSC(message("/p/hue", {0.3f}));
    EXPECT_FLOAT_EQ(a->parameterTargets[hue], 0.3f);
    EXPECT_EQ(a->parameterValues[hue], valueBefore);
    EXPECT_TRUE(a->oscReceived);

    // an alias names its parameter too
    ASSERT_FALSE(a->parameterAliases.empty());
    const auto alias = *a->parameterAliases.begin();
    a->dispatchOSC(message("/p/" + alias.first, {0.75f}));
    EXPECT_FLOAT_EQ(a->parameterTargets[alias.second], 0.75f);

    // an int argument converts
    ofxOscMessage asInt = message("/p/hue");
    asInt.addIntArg(2);
    a->dispatchOSC(asInt);
    EXPECT_FLOAT_EQ(a->parameterTargets[hue], 2.0f);
}

TEST_F(OscDispatch, AddressesThatNameNothingChangeNothing) {
    const Snapshot before = snapshot();
    for (const ofxOscMessage& m : {message("/p/noSuchParameter", {0.5f}), message("/p/Hue", {0.5f}),
                                   message("/p/hue", {0.5f, 0.5f}),  // two arguments: not the "/p/" rule
                                   message("/unknown", {1, 2, 3}), message("", {1}), message("/p/", {1}),
                                   message("/MIDI/Audio", {1}),       // one argument: not the audio rule
                                   message(",,,", {1, 2, 3, 4})})
        a->dispatchOSC(m);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(OscDispatch, CommaSeparatedNamesSetValuesAndTargets) {
    const int hue = slot("hue"), saturation = slot("saturation");
    a->dispatchOSC(message("hue,saturation", {0.1f, 0.9f}));
    EXPECT_FLOAT_EQ(a->parameterValues[hue], 0.1f);
    EXPECT_FLOAT_EQ(a->parameterTargets[hue], 0.1f);
    EXPECT_FLOAT_EQ(a->parameterValues[saturation], 0.9f);
    EXPECT_FLOAT_EQ(a->parameterTargets[saturation], 0.9f);

    // with a leading "/" the first piece names nothing; the second keeps its own argument
    a->dispatchOSC(message("/hue,saturation", {0.4f, 0.6f}));
    EXPECT_FLOAT_EQ(a->parameterTargets[hue], 0.1f);
    EXPECT_FLOAT_EQ(a->parameterTargets[saturation], 0.6f);

    // a piece without its argument reads 0
    a->dispatchOSC(message("hue,saturation", {0.2f}));
    EXPECT_FLOAT_EQ(a->parameterTargets[hue], 0.2f);
    EXPECT_FLOAT_EQ(a->parameterTargets[saturation], 0.0f);
}

TEST_F(OscDispatch, MidiLikeMessagesReachTheListener) {
    struct Case {
        ofxOscMessage m;
        int status, channel, pitch, velocity, control, value;
    };
    ofxOscMessage ints = message("/MIDI/NoteOn");
    ints.addIntArg(64);
    ints.addIntArg(127);
    ints.addIntArg(16);
    const std::vector<Case> cases = {
        {message("/MIDI/NoteOn", {60, 0, 1}), MIDI_NOTE_OFF, 1, 60, 0, 0, 0},
        {message("/MIDI/NoteOn", {60, 0.5f, 1}), MIDI_NOTE_OFF, 1, 60, 0, 0, 0},
        {message("/MIDI/NoteOn", {61.9f, 100, 2}), MIDI_NOTE_ON, 2, 61, 100, 0, 0},
        {ints, MIDI_NOTE_ON, 16, 64, 127, 0, 0},
        {message("/MIDI/CC", {7, 64, 3}), MIDI_CONTROL_CHANGE, 3, 0, 0, 7, 64},
        // out of every table: handed on as it is, the listener decides
        {message("/MIDI/CC", {7, 64, 99}), MIDI_CONTROL_CHANGE, 99, 0, 0, 7, 64},
        {message("/MIDI/CC", {1e12f, -1e12f, -5}), MIDI_CONTROL_CHANGE, -5, 0, 0, 2147483647, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        a->heard.clear();
        a->dispatchOSC(c.m);
        ASSERT_EQ(a->heard.size(), 1u) << c.m.getAddress();
        const ofxMidiMessage& h = a->heard[0];
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.channel, c.channel);
        EXPECT_EQ(h.pitch, c.pitch);
        EXPECT_EQ(h.velocity, c.velocity);
        EXPECT_EQ(h.control, c.control);
        EXPECT_EQ(h.value, c.value);
        EXPECT_EQ(h.portNum, 24);
        EXPECT_EQ(h.portName, "");
    }
    a->heard.clear();
    a->dispatchOSC(message("/MIDI/NoteOn", {60, 100}));  // two arguments: not a note
    a->dispatchOSC(message("/MIDI/CC", {7, 64, 1, 0}));
    EXPECT_TRUE(a->heard.empty());
}

TEST_F(OscDispatch, AudioLevelsFollowTheGain) {
    const int gain = slot("audioGain");
    a->parameterValues[gain] = 0;
    a->dispatchOSC(message("/MIDI/Audio", {0.25f, 3}));
    EXPECT_TRUE(a->externalAudio);
    EXPECT_FLOAT_EQ(a->bandLevels[3], 0.25f);
    a->parameterValues[gain] = 20;  // +20 dB: ten times
    a->dispatchOSC(message("/MIDI/Audio", {0.25f, 9}));
    EXPECT_NEAR(a->bandLevels[9], 2.5f, 1e-5);

    a->externalAudio = false;
    const std::vector<float> bands(a->bandLevels, a->bandLevels + 10);
    for (float band : {10.0f, -1.0f, 1e9f, -1e9f}) a->dispatchOSC(message("/MIDI/Audio", {0.5f, band}));
    EXPECT_TRUE(a->externalAudio);
    EXPECT_EQ(std::vector<float>(a->bandLevels, a->bandLevels + 10), bands);
}

TEST_F(OscDispatch, MacroQueuesThePathOfItsSlot) {
    a->macroSlotMap[37] = "grid";
    a->macroSlotNames[37] = "grid";
    a->dispatchOSC(message("/Macro", {2, 5}));  // 2 x 16 + 5
    ASSERT_EQ(a->macroQueue.size(), 1u);
    EXPECT_EQ(a->macroQueue[0], "/macros/grid.xml");

    // a slot without a macro queues the empty path; huge numbers saturate
    a->dispatchOSC(message("/Macro", {0, 36}));
    a->dispatchOSC(message("/Macro", {1e30f, 1e30f}));
    a->dispatchOSC(message("/Macro", {-1e30f, 0}));
    ASSERT_EQ(a->macroQueue.size(), 4u);
    EXPECT_EQ(a->macroQueue[1], "");
    EXPECT_EQ(a->macroQueue[2], "");
    EXPECT_EQ(a->macroQueue[3], "");
}

TEST_F(OscDispatch, TabletPenStrokesAndErasing) {
    Draw& draw = *a->drawScene;
    a->renderWidth = 1280;
    a->renderHeight = 720;

    a->dispatchOSC(message("/Draw", {0.5f, 0.25f}));
    EXPECT_EQ(draw.penX, 640);
    EXPECT_EQ(draw.penY, 180);
    EXPECT_TRUE(draw.liveStroke.empty());  // not recording

    a->dispatchOSC(message("/toggle", {1}));
    EXPECT_TRUE(recordTablet);
    a->dispatchOSC(message("/Draw", {0.75f, 0.5f}));
    ASSERT_EQ(draw.liveStroke.size(), 1u);
    EXPECT_FLOAT_EQ(draw.liveStroke[0].x, 960 - 640);
    EXPECT_FLOAT_EQ(draw.liveStroke[0].y, 0);
    EXPECT_EQ(draw.strokeColors[0], ofColor(255));

    // two arguments make even "/Draw/erase" a pen move
    a->dispatchOSC(message("/Draw/erase", {0.1f, 0.1f}));
    EXPECT_EQ(draw.penX, 128);
    EXPECT_EQ(draw.liveStroke.size(), 2u);
    EXPECT_TRUE(draw.drawings.empty());
    a->dispatchOSC(message("/Draw/erase"));
    EXPECT_EQ(draw.drawings.size(), 1u);
    EXPECT_EQ(a->parameterTargets[P::draw_destroy], 1.0f);

    // a position far outside the picture saturates and stays on its side of the centre
    draw.liveStroke.clear();
    a->dispatchOSC(message("/Draw", {-1e30f, 1e30f}));
    ASSERT_FALSE(draw.liveStroke.empty());
    EXPECT_LT(draw.liveStroke.back().x, -1e9f);
    EXPECT_GT(draw.liveStroke.back().y, 1e9f);

    a->dispatchOSC(message("/toggleRecording", {0}));
    EXPECT_FALSE(recordTablet);
}

TEST_F(OscDispatch, DepthCameraPointsOnlyWhileKinectIsOn) {
    a->dispatchOSC(message("/Kinect", {1, 2, 3}));
    EXPECT_EQ(a->kinectMesh.getNumVertices(), 0);

    a->parameterValues[P::kinect] = 1;
    a->dispatchOSC(message("/Kinect", {10, 20, 30, 40, 50, 60, 70}));  // two whole triples
    ASSERT_EQ(a->kinectMesh.getNumVertices(), 2);
    EXPECT_EQ(a->kinectMesh.getVertex(0), ofVec3f(630, 20, 30));
    EXPECT_EQ(a->kinectMesh.getVertex(1), ofVec3f(600, 50, 60));
    ASSERT_EQ(a->kinectMesh.getNumColors(), 2);
    for (int i = 0; i < 2; i++) {
        const ofVec4f c = a->kinectMesh.getColorf(i);
        EXPECT_FLOAT_EQ(c.x, 1.0f);  // hue 0 at full brightness: red stays full
    }
    a->dispatchOSC(message("/Kinect", {1, 2}));
    EXPECT_EQ(a->kinectMesh.getNumVertices(), 0);
}

TEST_F(OscDispatch, OscAutomationsFollowTheirAddress) {
    a->addCommand("OSC,hue,0/10,1,/fader", false);
    ASSERT_EQ(a->oscAutos.size(), 1u);
    const int hue = slot("hue");
    a->dispatchOSC(message("/fader", {0.3f}));
    EXPECT_NEAR(a->parameterTargets[hue], 3.0f, 1e-5);
    a->dispatchOSC(message("/fader/other", {1.0f}));
    EXPECT_NEAR(a->parameterTargets[hue], 3.0f, 1e-5);
}

TEST_F(OscDispatch, NonFiniteNumbersChangeNothing) {
    a->parameterValues[P::kinect] = 1;
    a->addCommand("OSC,hue,0/10,1,/fader", false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Snapshot before = snapshot();
    for (float bad : {nan, inf, -inf}) {
        for (const ofxOscMessage& m :
             {message("/p/hue", {bad}), message("hue,saturation", {bad, bad}), message("/MIDI/NoteOn", {60, bad, 1}),
              message("/MIDI/CC", {bad, 1, 1}), message("/MIDI/Audio", {bad, 1}), message("/Macro", {bad, 1}),
              message("/toggle", {bad}), message("/Draw", {bad, 0.5f}), message("/Kinect", {1, 2, bad}),
              message("/fader", {bad})})
            a->dispatchOSC(m);
        ofxOscMessage asDouble = message("/p/hue");
        asDouble.addDoubleArg(static_cast<double>(bad));
        a->dispatchOSC(asDouble);
    }
    EXPECT_TRUE(snapshot() == before);
}

// Where the rule reads only some of the arguments, a number that is not finite skips only its own
// use: a point of the depth camera, one named parameter, or the automations that read argument 0.
TEST_F(OscDispatch, NonFiniteNumbersSkipOnlyWhatTheyFeed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int hue = slot("hue"), saturation = slot("saturation");
    a->parameterValues[P::kinect] = 1;
    a->addCommand("OSC,hue,0/10,1,/fader", false);
    for (float bad : {nan, inf, -inf}) {
        a->dispatchOSC(message("/Kinect", {10, 20, 30, 1, bad, 3, 40, 50, 60}));
        ASSERT_EQ(a->kinectMesh.getNumVertices(), 2) << bad;
        EXPECT_EQ(a->kinectMesh.getVertex(0), ofVec3f(630, 20, 30));
        EXPECT_EQ(a->kinectMesh.getVertex(1), ofVec3f(600, 50, 60));
        EXPECT_EQ(a->kinectMesh.getNumColors(), 2);

        a->parameterTargets[saturation] = 0.25f;
        testing::internal::CaptureStdout();  // (the timing line)
        a->dispatchOSC(message("hue,saturation", {0.5f, bad}));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(a->parameterTargets[hue], 0.5f);
        EXPECT_EQ(a->parameterTargets[saturation], 0.25f);

        testing::internal::CaptureStdout();
        a->dispatchOSC(message("/fader", {0.3f, bad}));
        testing::internal::GetCapturedStdout();
        EXPECT_NEAR(a->parameterTargets[hue], 3.0f, 1e-5) << "the automation reads argument 0 only";
    }
}

TEST_F(OscDispatch, WrongTypesReadAsZero) {
    const int hue = slot("hue");
    a->parameterTargets[hue] = 0.5f;
    ofxOscMessage text = message("/p/hue");
    text.addStringArg("0.8");
    a->dispatchOSC(text);
    EXPECT_EQ(a->parameterTargets[hue], 0.0f);

    ofxOscMessage big = message("/p/hue");
    big.addInt64Arg(std::numeric_limits<int64_t>::max());
    a->dispatchOSC(big);
    EXPECT_TRUE(std::isfinite(a->parameterTargets[hue]));
    EXPECT_GT(a->parameterTargets[hue], 1e18f);

    ofxOscMessage truth = message("/p/hue");
    truth.addBoolArg(true);
    a->dispatchOSC(truth);
    EXPECT_EQ(a->parameterTargets[hue], 1.0f);
}

// ---- through a receiver ----------------------------------------------------------------------------

// The application's receiver on a free loopback port, as if `oscIn` named it.
void listenOnFreePort(tarvionex& app) {
    const int port = freeUdpPort();
    app.parameterTargets[P::oscIn] = static_cast<float>(port);
    app.manageOSC();
    ASSERT_EQ(app.oscReceiver.getPort(), port);
}

TEST_F(OscDispatch, AtMost99MessagesPerUpdate) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", a->oscReceiver.getPort()));
    for (int i = 0; i < 150; i++) {
        // (150 addresses: messages of one parameter address would be coalesced)
        ASSERT_TRUE(s.sendMessage(message("/p/name" + std::to_string(i), {0.5f})));
        if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 500 && a->oscReceiver.getWaitingCount() < 150; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(a->oscReceiver.getWaitingCount(), 150u);
    a->manageOSC();
    EXPECT_EQ(a->oscDispatched, 99u);
    a->manageOSC();
    EXPECT_EQ(a->oscDispatched, 150u);
    EXPECT_FALSE(a->oscReceiver.hasWaitingMessages());
}

// Sends in paced bursts (a burst larger than the socket's buffer would be dropped by the kernel),
// then waits until the receive thread has taken in everything that arrived.
void sendPaced(ofxOscSender& s, ofxOscReceiver& r, int count, const std::function<ofxOscMessage(int)>& make) {
    for (int i = 0; i < count; i++) {
        ASSERT_TRUE(s.sendMessage(make(i)));
        if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint64_t last = ~uint64_t(0);
    for (int i = 0; i < 200; i++) {
        const uint64_t seen = r.getWaitingCount() + r.getCoalescedCount() + r.getDroppedCount();
        if (seen == last) break;
        last = seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A flood of parameter messages while the update loop is paused: the queue keeps the newest message
// of each address, so a macro sent after the flood loads at the next update, and each parameter's
// target is the last value sent for it.
TEST_F(OscDispatch, AParameterFloodDuringAPauseLetsAMacroThroughAtTheNextUpdate) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", a->oscReceiver.getPort()));
    std::vector<std::string> names;
    for (const auto& entry : a->parameterMap) {
        if (names.size() < 40 && entry.first != "oscIn") names.push_back(entry.first);
    }
    const int flood = 3 * static_cast<int>(ofxOscReceiver::kMaxQueued);
    ASSERT_NO_FATAL_FAILURE(sendPaced(s, a->oscReceiver, flood, [&](int i) {
        return message("/p/" + names[i % names.size()], {static_cast<float>(i)});
    }));
    // the last value of each, sent once the flood is in (so the kernel has room for all of them)
    ASSERT_NO_FATAL_FAILURE(sendPaced(s, a->oscReceiver, static_cast<int>(names.size()), [&](int k) {
        return message("/p/" + names[static_cast<size_t>(k)], {static_cast<float>(flood + k)});
    }));
    EXPECT_EQ(a->oscReceiver.getDroppedCount(), 0u);
    EXPECT_GT(a->oscReceiver.getCoalescedCount(), ofxOscReceiver::kMaxQueued);
    EXPECT_LE(a->oscReceiver.getWaitingCount(), names.size());

    a->macroSlotMap[5] = "after";
    ASSERT_TRUE(s.sendMessage(message("/Macro", {0, 5})));
    for (int i = 0; i < 200 && a->oscReceiver.getWaitingCount() <= names.size(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a->manageOSC();
    ASSERT_EQ(a->macroQueue.size(), 1u);
    EXPECT_EQ(a->macroQueue[0], "/macros/after.xml");
    for (size_t k = 0; k < names.size(); k++)
        EXPECT_EQ(a->parameterTargets[slot(names[k])], static_cast<float>(flood + static_cast<int>(k))) << names[k];
}

// A flood of messages that cannot be coalesced fills the queue: what comes next is dropped and said
// on standard output, at most once a second with the count since the last line, while macro loads
// and MIDI-like messages still get in and are handled in their turn.
TEST_F(OscDispatch, AFullQueueKeepsMacrosAndMidiAndSaysWhatItDropped) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", a->oscReceiver.getPort()));
    int sent = 0;
    // more until the receiver itself drops (the kernel may lose some on a loaded machine)
    auto floodUntilMoreDrops = [&] {
        const uint64_t before = a->oscReceiver.getDroppedCount();
        for (int round = 0; round < 100 && a->oscReceiver.getDroppedCount() == before; round++) {
            ASSERT_NO_FATAL_FAILURE(sendPaced(s, a->oscReceiver, 500, [&](int i) {
                return message("/other" + std::to_string(sent + i), {1.0f});
            }));
            sent += 500;
        }
        ASSERT_GT(a->oscReceiver.getDroppedCount(), before);
    };
    ASSERT_NO_FATAL_FAILURE(floodUntilMoreDrops());
    const uint64_t firstDrops = a->oscReceiver.getDroppedCount();

    a->macroSlotMap[5] = "kept";
    ASSERT_TRUE(s.sendMessage(message("/Macro", {0, 5})));
    ASSERT_TRUE(s.sendMessage(message("/MIDI/NoteOn", {60, 100, 1})));
    ASSERT_NO_FATAL_FAILURE(floodUntilMoreDrops());
    const uint64_t allDrops = a->oscReceiver.getDroppedCount();
    ASSERT_GT(allDrops, firstDrops);

    // two updates within one second: one line, with every drop so far
    testing::internal::CaptureStdout();
    a->manageOSC();
    a->manageOSC();
    std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "OSC: " + std::to_string(allDrops) + " messages dropped, the receive queue was full\n";
    EXPECT_NE(out.find(line), std::string::npos);
    EXPECT_EQ(out.find("dropped"), out.rfind("dropped"));

    // later drops are said a second after the last line
    ASSERT_NO_FATAL_FAILURE(floodUntilMoreDrops());
    const uint64_t later = a->oscReceiver.getDroppedCount() - allDrops;
    testing::internal::CaptureStdout();
    a->manageOSC();
    ofSetElapsedTimeOverride(5000000 + 1000000);
    a->manageOSC();
    for (int i = 0; i < 200 && a->oscReceiver.hasWaitingMessages(); i++) a->manageOSC();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("dropped"), out.rfind("dropped"));
    EXPECT_NE(out.find("OSC: " + std::to_string(later) + " messages dropped"), std::string::npos) << later;

    EXPECT_FALSE(a->oscReceiver.hasWaitingMessages());
    ASSERT_EQ(a->macroQueue.size(), 1u);
    EXPECT_EQ(a->macroQueue[0], "/macros/kept.xml");
    ASSERT_EQ(a->heard.size(), 1u);
    EXPECT_EQ(a->heard[0].pitch, 60);
}

// A message as text: its address, then each argument's type and value ("/p/hue f0.3 s x").
std::string described(const ofxOscMessage& m) {
    std::ostringstream out;
    out << m.getAddress();
    for (int i = 0; i < m.getNumArgs(); i++) {
        const ofxOscMessage::Arg& arg = m.getArgs()[static_cast<size_t>(i)];
        out << " " << m.getArgTypeName(i);
        if (arg.type == OFXOSC_TYPE_FLOAT || arg.type == OFXOSC_TYPE_DOUBLE) out << arg.f;
        else if (arg.type == OFXOSC_TYPE_STRING) out << arg.s;
        else out << arg.i;
    }
    return out.str();
}

// Sends the messages in order and waits until the receiver has queued (or coalesced) them all.
void sendAll(ofxOscReceiver& r, const std::vector<ofxOscMessage>& messages) {
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", r.getPort()));
    const uint64_t before = r.getWaitingCount() + r.getCoalescedCount() + r.getDroppedCount();
    for (const ofxOscMessage& m : messages) ASSERT_TRUE(s.sendMessage(m));
    for (int i = 0; i < 400 && r.getWaitingCount() + r.getCoalescedCount() + r.getDroppedCount() < before + messages.size(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(r.getWaitingCount() + r.getCoalescedCount() + r.getDroppedCount(), before + messages.size());
}

std::vector<std::string> takeAll(ofxOscReceiver& r) {
    std::vector<std::string> left;
    ofxOscMessage m;
    while (r.getNextMessage(&m)) left.push_back(described(m));
    return left;
}

// The queue keeps only the newest of messages whose newest one ends where handling every one in
// order would: a number for a parameter, the level of one audio band. A message that the dispatch
// skips or reads otherwise never replaces one before it, and the parameters that each message
// steps (the program clears them once it acted) keep every message.
TEST_F(OscDispatch, QueueingCoalescesOnlyWhatEndsAsHandlingInOrderWould) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto text = [](const std::string& address, const std::string& value) {
        ofxOscMessage m = message(address);
        m.addStringArg(value);
        return m;
    };
    auto integer = [](const std::string& address, int value) {
        ofxOscMessage m = message(address);
        m.addIntArg(value);
        return m;
    };
    struct Case {
        const char* what;
        std::vector<ofxOscMessage> sent;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"a newer number replaces the older, behind the others",
         {message("/p/hue", {0.25f}), message("/p/gamma", {2}), message("/p/hue", {0.5f}), integer("/p/hue", 1)},
         {"/p/gamma f2", "/p/hue i1"}},
        {"a later NaN does not replace a number", {message("/p/hue", {0.25f}), message("/p/hue", {nan})},
         {"/p/hue f0.25", "/p/hue fnan"}},
        {"nor does a message without argument", {message("/p/hue", {0.25f}), message("/p/hue")},
         {"/p/hue f0.25", "/p/hue"}},
        {"nor one of two arguments", {message("/p/hue", {0.25f}), message("/p/hue", {0.5f, 0.75f})},
         {"/p/hue f0.25", "/p/hue f0.5 f0.75"}},
        {"nor a string", {message("/p/hue", {0.25f}), text("/p/hue", "x")}, {"/p/hue f0.25", "/p/hue sx"}},
        {"a number after those replaces the older number only",
         {message("/p/hue", {0.25f}), message("/p/hue", {nan}), message("/p/hue", {0.5f})},
         {"/p/hue fnan", "/p/hue f0.5"}},
        {"steps are each kept",
         {message("/p/loadMacro", {1}), message("/p/loadMacro", {1}), message("/p/macro", {3}), message("/p/macro", {3}),
          message("/p/switchImg", {1}), message("/p/switchImg", {1}), message("/p/randomJump", {0.5f}),
          message("/p/randomJump", {0.5f}), message("/p/draw_destroy", {1}), message("/p/draw_destroy", {1})},
         {"/p/loadMacro f1", "/p/loadMacro f1", "/p/macro f3", "/p/macro f3", "/p/switchImg f1", "/p/switchImg f1",
          "/p/randomJump f0.5", "/p/randomJump f0.5", "/p/draw_destroy f1", "/p/draw_destroy f1"}},
        {"audio levels coalesce per band (the band read as the dispatch reads it)",
         {message("/MIDI/Audio", {0.25f, 1}), message("/MIDI/Audio", {0.5f, 2}), message("/MIDI/Audio", {0.75f, 1}),
          message("/MIDI/Audio", {0.125f, 2.5f})},
         {"/MIDI/Audio f0.75 f1", "/MIDI/Audio f0.125 f2.5"}},
        {"an audio message the dispatch skips replaces nothing",
         {message("/MIDI/Audio", {0.25f, 1}), message("/MIDI/Audio", {nan, 1}), message("/MIDI/Audio", {0.5f})},
         {"/MIDI/Audio f0.25 f1", "/MIDI/Audio fnan f1", "/MIDI/Audio f0.5"}},
        {"macros, notes, controllers and other addresses never coalesce",
         {message("/Macro", {0, 5}), message("/Macro", {0, 5}), message("/MIDI/CC", {7, 64, 1}),
          message("/MIDI/CC", {7, 64, 1}), message("/other", {1}), message("/other", {1})},
         {"/Macro f0 f5", "/Macro f0 f5", "/MIDI/CC f7 f64 f1", "/MIDI/CC f7 f64 f1", "/other f1", "/other f1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(sendAll(a->oscReceiver, c.sent));
        EXPECT_EQ(takeAll(a->oscReceiver), c.left);
    }

    // handled, the NaN leaves the number before it
    ASSERT_NO_FATAL_FAILURE(sendAll(a->oscReceiver, {message("/p/hue", {0.25f}), message("/p/hue", {nan})}));
    a->manageOSC();
    EXPECT_EQ(a->parameterTargets[slot("hue")], 0.25f);
    EXPECT_EQ(a->oscReceiver.getDroppedCount(), 0u);
}

// Once the queue is full, only macro loads, notes, control changes and pings still get in.
TEST_F(OscDispatch, PastTheLimitOnlyMacrosNotesControllersAndPingsAreKept) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", a->oscReceiver.getPort()));
    int sent = 0;
    for (int round = 0; round < 100 && a->oscReceiver.getDroppedCount() == 0; round++) {
        ASSERT_NO_FATAL_FAILURE(sendPaced(s, a->oscReceiver, 500, [&](int i) {
            return message("/other" + std::to_string(sent + i), {1.0f});
        }));
        sent += 500;
    }
    ASSERT_GT(a->oscReceiver.getDroppedCount(), 0u);
    ofxOscMessage noArgument = message("/MIDI/Audio");
    ASSERT_NO_FATAL_FAILURE(sendAll(
        a->oscReceiver, {message("/Macro", {0, 5}), message("/MIDI/NoteOn", {60, 100, 1}), message("/MIDI/CC", {7, 64, 1}),
                         message("/Ping"), message("/PingAgain"), message("/MIDI/Audio", {0.5f, 1}), noArgument,
                         message("/MIDI/Other", {1}), message("/Macros", {1}), message("/p/hue", {0.5f}),
                         message("/p/macro", {3})}));
    std::vector<std::string> left = takeAll(a->oscReceiver);
    ASSERT_GE(left.size(), ofxOscReceiver::kMaxQueued);
    left.erase(left.begin(), left.begin() + static_cast<long>(ofxOscReceiver::kMaxQueued));
    EXPECT_EQ(left, (std::vector<std::string>{"/Macro f0 f5", "/MIDI/NoteOn f60 f100 f1", "/MIDI/CC f7 f64 f1", "/Ping",
                                              "/PingAgain"}));
}

// An audio analyser streams band levels without pause: a macro load sent behind a flood of them
// still loads at the next update, and each band ends at the last level sent for it.
TEST_F(OscDispatch, AnAudioFloodLetsAMacroAndAPingThrough) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", a->oscReceiver.getPort()));
    a->parameterValues[slot("audioGain")] = 0;
    const int flood = 3 * static_cast<int>(ofxOscReceiver::kMaxQueued);
    ASSERT_NO_FATAL_FAILURE(sendPaced(s, a->oscReceiver, flood, [&](int i) {
        return message("/MIDI/Audio", {static_cast<float>(i) / static_cast<float>(flood), static_cast<float>(i % 10)});
    }));
    a->macroSlotMap[5] = "behind";
    ASSERT_NO_FATAL_FAILURE(sendAll(a->oscReceiver, {message("/Macro", {0, 5}), message("/Ping")}));
    EXPECT_EQ(a->oscReceiver.getDroppedCount(), 0u);
    EXPECT_LE(a->oscReceiver.getWaitingCount(), 12u);

    a->manageOSC();
    ASSERT_EQ(a->macroQueue.size(), 1u);
    EXPECT_EQ(a->macroQueue[0], "/macros/behind.xml");
    EXPECT_EQ(a->oscPingReplyTimes.count("127.0.0.1"), 1u) << "the ping was not handled";
    for (int band = 0; band < 10; band++) {
        const int last = flood - 10 + band;
        EXPECT_EQ(a->bandLevels[band], static_cast<float>(last) / static_cast<float>(flood)) << band;
    }
}

TEST_F(OscDispatch, OscInRebindsOnceAndATakenPortKeepsTheOldOne) {
    ASSERT_NO_FATAL_FAILURE(listenOnFreePort(*a));
    const int first = a->oscReceiver.getPort();

    // another process holds this port
    const int taken = freeUdpPort();
    OscInbox holder(taken);
    ASSERT_TRUE(holder.isOpen());

    std::stringstream errors;
    std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
    a->parameterTargets[P::oscIn] = static_cast<float>(taken);
    for (int i = 0; i < 5; i++) a->manageOSC();
    std::cerr.rdbuf(old);

    EXPECT_EQ(a->oscReceiver.getPort(), first);  // still listening where it was
    int lines = 0;
    for (char c : errors.str()) lines += c == '\n';
    EXPECT_EQ(lines, 1) << errors.str();

    // and it still hears
    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", first));
    ASSERT_TRUE(s.sendMessage(message("/p/hue", {0.125f})));
    for (int i = 0; i < 200 && a->parameterTargets[slot("hue")] != 0.125f; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a->manageOSC();
    }
    EXPECT_EQ(a->parameterTargets[slot("hue")], 0.125f);

    // NaN and huge targets are no port
    for (float bad : {std::nanf(""), 1e12f, -3.0f}) {
        a->parameterTargets[P::oscIn] = bad;
        a->manageOSC();
        EXPECT_EQ(a->oscReceiver.getPort(), first);
    }
}

// Port 55 (the ping answer's) and the start-up ports are fixed: only inside the namespace.
class OscFixedPorts : public OscDispatch {
protected:
    void SetUp() override {
        TVX_NEEDS_PRIVATE_NETWORK();
        OscDispatch::SetUp();
    }
};

TEST_F(OscFixedPorts, PingIsAnsweredWithTheMacroNamesOnPort55AndRateLimited) {
    // bound to every loopback address: the forged senders below are answered at their own address
    OscInbox answers(tarvionex::kOscPingReplyPort, true);
    ASSERT_TRUE(answers.isOpen()) << "port 55 needs root";
    a->macroSlotNames[0] = "first";
    a->macroSlotNames[127] = std::string(400, 'n');  // long names are sent whole
    a->macroSlotNames[128] = "beyond";

    a->dispatchOSC(message("/Ping"));
    ofxOscMessage ping = answers.nextMessage();
    EXPECT_EQ(ping.getAddress(), "/Ping");
    ASSERT_EQ(ping.getNumArgs(), 1);
    EXPECT_EQ(ping.getArgType(0), OFXOSC_TYPE_FLOAT);
    EXPECT_EQ(ping.getArgAsFloat(0), 1.0f);
    ofxOscMessage names = answers.nextMessage();
    EXPECT_EQ(names.getAddress(), "/Macros/Names");
    ASSERT_EQ(names.getNumArgs(), 128);
    EXPECT_EQ(names.getArgAsString(0), "first");
    EXPECT_EQ(names.getArgAsString(1), "");
    EXPECT_EQ(names.getArgAsString(127), std::string(400, 'n'));

    // a second ping from the same host within a second is not answered
    a->dispatchOSC(message("/PingAgain"));
    EXPECT_TRUE(answers.next(300).empty());

    // later: answered again ("/Ping" followed by more letters counts), and other output goes there too
    ofSetElapsedTimeOverride(6100000);
    a->dispatchOSC(message("/PingX", {1, 2}));
    EXPECT_EQ(answers.nextMessage().getAddress(), "/Ping");
    EXPECT_EQ(answers.nextMessage().getAddress(), "/Macros/Names");
    a->oscout("/later", 0.5f);
    EXPECT_EQ(answers.nextMessage().getAddress(), "/later");

    // a flood of pings from forged senders all over 127.0.0.0/8 gets a few answers a second
    ofSetElapsedTimeOverride(8000000);
    for (int i = 1; i <= 100; i++) {
        ofxOscMessage m = message("/Ping");
        m.setRemoteEndpoint("127.0.0." + std::to_string(i), 9);
        a->dispatchOSC(m);
    }
    int pings = 0;
    while (!answers.next(300).empty()) pings++;
    EXPECT_EQ(pings, 2 * tarvionex::kOscPingRepliesPerSecond);  // "/Ping" and "/Macros/Names" each
    EXPECT_LE(a->oscPingReplyTimes.size(), 64u + tarvionex::kOscPingRepliesPerSecond);
}

TEST_F(OscFixedPorts, StartUpAnnouncementAndAFailingBroadcast) {
    {
        OscInbox announcements(tarvionex::kOscAnnouncePort);
        ASSERT_TRUE(announcements.isOpen());
        a->initOSC();
        EXPECT_EQ(a->oscReceiver.getPort(), tarvionex::kOscInPort);
        ofxOscMessage hello = announcements.nextMessage();
        EXPECT_EQ(hello.getAddress(), "/Ping");
        ASSERT_EQ(hello.getNumArgs(), 1);
        EXPECT_EQ(hello.getArgAsString(0), "127.0.0.1");
    }

    // A machine on a 192.168 network, as this namespace pretends: only loopback exists, so the
    // broadcast cannot go out. One line, and the receiver works.
    a->oscReceiver.stop();
    ofSetIPv4AddressProvider([] { return std::vector<std::string>{"127.0.0.1", "10.0.0.2", "192.168.7.20"}; });
    std::stringstream errors;
    std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
    a->initOSC();
    std::cerr.rdbuf(old);
    ofSetIPv4AddressProvider(nullptr);
    int lines = 0;
    for (char c : errors.str()) lines += c == '\n';
    EXPECT_EQ(lines, 1) << errors.str();
    EXPECT_NE(errors.str().find("192.168.7.255"), std::string::npos) << errors.str();

    ofxOscSender s;
    ASSERT_TRUE(s.setup("127.0.0.1", tarvionex::kOscInPort));
    ASSERT_TRUE(s.sendMessage(message("/p/hue", {0.625f})));
    for (int i = 0; i < 200 && a->parameterTargets[slot("hue")] != 0.625f; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a->manageOSC();
    }
    EXPECT_EQ(a->parameterTargets[slot("hue")], 0.625f);
}

}  // namespace
