// OSC input and output: the receiver and the start-up announcement, the per-update dispatch of
// received messages by address, and the ping answer.

#include "io/osc.h"

#include <cmath>
#include <iostream>

#include "auto.h"
#include "scenes/draw.h"
#include "tarvionex.h"

bool recordTablet = false;

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A float or double argument that is NaN or infinite; every other argument reads as a finite number
// (or as 0).
bool nonFiniteArg(const ofxOscMessage& m, int index) {
    const ofxOscArgType t = m.getArgType(index);
    if (t != OFXOSC_TYPE_FLOAT && t != OFXOSC_TYPE_DOUBLE) return false;
    return !std::isfinite(m.getArgs()[static_cast<size_t>(index)].f);
}

// The rules with a fixed argument count use every argument: one that is not finite skips the message.
bool allArgsFinite(const ofxOscMessage& m) {
    for (int i = 0; i < m.getNumArgs(); i++)
        if (nonFiniteArg(m, i)) return false;
    return true;
}

// A number argument that is finite (strings, blobs and the like read as 0 and are not numbers here).
bool finiteNumberArg(const ofxOscMessage& m, int index) {
    switch (m.getArgType(index)) {
        case OFXOSC_TYPE_INT32:
        case OFXOSC_TYPE_INT64: return true;
        case OFXOSC_TYPE_FLOAT:
        case OFXOSC_TYPE_DOUBLE: return !nonFiniteArg(m, index);
        default: return false;
    }
}

// Parameters that the program clears once it has acted on them: each message that sets one is a
// step of its own (the next macro, a switch to another picture, a jump), which two messages must
// not become one.
bool isStepParameter(int slot) {
    for (int step : {P::loadMacro, P::macro, P::switchImg, P::randomJump, P::draw_destroy})
        if (slot == step) return true;
    return false;
}

// The first of the machine's IPv4 addresses on a "192." network, or "".
std::string ownNetworkAddress() {
    for (const std::string& address : ofGetIPv4Addresses())
        if (startsWith(address, "192.")) return address;
    return "";
}

}  // namespace

void tarvionex::initOSC() {
    oscRequestedPort = kOscInPort;
    oscReceiver.setup(kOscInPort);
    const std::string own = ownNetworkAddress();
    if (!own.empty()) {
        // the broadcast address of the own /24 network
        const std::string broadcast = own.substr(0, own.rfind('.') + 1) + "255";
        oscSender.setup(broadcast, kOscAnnouncePort);
        oscout("/Ping", own);
    } else {
        oscSender.setup("127.0.0.1", kOscAnnouncePort);
        oscout("/Ping", std::string("127.0.0.1"));
    }
}

void tarvionex::manageOSC() {
    // a port that could not be bound is tried again only when the target names another one
    const int wanted = truncToInt(parameterTargets[P::oscIn]);
    if (wanted != oscRequestedPort) {
        oscRequestedPort = wanted;
        if (wanted != oscReceiver.getPort()) oscReceiver.setup(wanted);
    }

    ofxOscMessage message;
    for (int n = 0; n < kOscMessagesPerUpdate && oscReceiver.getNextMessage(&message); n++) dispatchOSC(message);
    reportOscDrops();
}

ofxOscQueueing tarvionex::oscQueueing(const ofxOscMessage& m) {
    const std::string& address = m.getAddress();
    // Anything the dispatch would skip or take otherwise (another count, a number that is not
    // finite, a string) queues as it is and never replaces a message that counts.
    if (startsWith(address, "/p/")) {
        if (m.getNumArgs() == 1 && finiteNumberArg(m, 0) && !isStepParameter(getParameterFromName(address.substr(3))))
            return ofxOscQueueing::Coalesce;
        return ofxOscQueueing::Ordinary;
    }
    if (address == "/MIDI/Audio") {
        if (m.getNumArgs() == 2 && finiteNumberArg(m, 0) && finiteNumberArg(m, 1))
            return {ofxOscQueueing::Coalesce, address + " " + std::to_string(m.getArgAsInt32(1))};
        return ofxOscQueueing::Ordinary;
    }
    if (address == "/Macro" || address == "/MIDI/NoteOn" || address == "/MIDI/CC" || startsWith(address, "/Ping"))
        return ofxOscQueueing::Keep;
    return ofxOscQueueing::Ordinary;
}

void tarvionex::reportOscDrops() {
    const uint64_t dropped = oscReceiver.getDroppedCount();
    if (dropped == oscDropsReported) return;
    const uint64_t now = ofGetElapsedTimeMillis();
    if (oscDropReported && now >= oscDropReportMillis && now - oscDropReportMillis < 1000) return;
    std::cout << "OSC: " << (dropped - oscDropsReported) << " messages dropped, the receive queue was full"
              << std::endl;
    oscDropsReported = dropped;
    oscDropReportMillis = now;
    oscDropReported = true;
}

// ---------------------------------------------------------------------------------------------
// Dispatch: the first rule whose address test and argument count fit handles the message.

namespace {

ofxMidiMessage oscMidiMessage(int status) {
    ofxMidiMessage msg;
    msg.status = status;
    msg.portNum = 24;
    msg.portName = "";
    msg.arrivalMicros = static_cast<uint32_t>(ofGetElapsedTimeMicros());
    return msg;
}

}  // namespace

void tarvionex::dispatchOSC(const ofxOscMessage& m) {
    oscReceived = true;
    oscDispatched++;
    const std::string& address = m.getAddress();
    const int n = m.getNumArgs();

    if (startsWith(address, "/Ping")) {
        answerPing(m);
        return;
    }
    if (address == "/MIDI/NoteOn" && n == 3) {
        if (!allArgsFinite(m)) return;
        const int velocity = m.getArgAsInt32(1);
        ofxMidiMessage msg = oscMidiMessage(velocity < 1 ? MIDI_NOTE_OFF : MIDI_NOTE_ON);
        msg.pitch = m.getArgAsInt32(0);
        msg.velocity = velocity;
        msg.channel = m.getArgAsInt32(2);
        newMidiMessage(msg);
        return;
    }
    if (address == "/MIDI/CC" && n == 3) {
        if (!allArgsFinite(m)) return;
        ofxMidiMessage msg = oscMidiMessage(MIDI_CONTROL_CHANGE);
        msg.control = m.getArgAsInt32(0);
        msg.value = m.getArgAsInt32(1);
        msg.channel = m.getArgAsInt32(2);
        newMidiMessage(msg);
        return;
    }
    if (address == "/MIDI/Audio" && n == 2) {
        if (!allArgsFinite(m)) return;
        externalAudio = true;
        const int band = m.getArgAsInt32(1);
        if (band >= 0 && band < 10)
            bandLevels[band] = std::pow(10.0f, parameterValues[P::audioGain] / 20.0f) * m.getArgAsFloat(0);
        return;
    }
    if (startsWith(address, "/p/") && n == 1) {
        if (!allArgsFinite(m)) return;
        const int slot = getParameterFromName(address.substr(3));
        if (slot >= 0 && slot < NB_PARAMETERS) parameterTargets[slot] = m.getArgAsFloat(0);
        return;
    }
    if (address == "/Macro" && n == 2) {
        if (!allArgsFinite(m)) return;
        const int slot = truncToInt(m.getArgAsFloat(0) * 16 + m.getArgAsFloat(1));
        loadMacro(getMacroFromMIDI(slot));
        return;
    }
    if (startsWith(address, "/toggle") && n == 1) {
        if (!allArgsFinite(m)) return;
        recordTablet = m.getArgAsFloat(0) != 0;
        return;
    }
    if (startsWith(address, "/Draw") && n == 2) {
        if (!allArgsFinite(m)) return;
        const int x = truncToInt(m.getArgAsFloat(0) * static_cast<float>(renderWidth));
        const int y = truncToInt(m.getArgAsFloat(1) * static_cast<float>(renderHeight));
        if (drawScene) {
            if (recordTablet) drawScene->recordPoint(x, y, 0, ofColor(255));
            drawScene->penX = x;
            drawScene->penY = y;
        }
        return;
    }
    if (startsWith(address, "/Draw/erase")) {
        if (drawScene) drawScene->destruction(0);
        return;
    }

    // Any other address: OSC automations, the depth camera's points, parameters named in the address.
    // Each reads only some of the arguments, and a number that is not finite skips only its own use.
    if (!nonFiniteArg(m, 0)) {
        for (Auto* automation : oscAutos)
            if (automation->oscAddress == address) automation->update(m.getArgAsFloat(0));
    }
    if (parameterValues[P::kinect] != 0 && address == "/Kinect") {
        kinectMesh.clear();
        for (int i = 0; i + 2 < n; i += 3) {
            if (nonFiniteArg(m, i) || nonFiniteArg(m, i + 1) || nonFiniteArg(m, i + 2)) continue;
            kinectMesh.addVertex(640 - m.getArgAsFloat(i), m.getArgAsFloat(i + 1), m.getArgAsFloat(i + 2));
            kinectMesh.addColor(ofColor::fromHsb(0, ofRandom(0, 255), 255));
        }
        return;
    }
    const uint64_t start = ofGetElapsedTimeMicros();
    manageOSCParam(&m);
    std::cout << (ofGetElapsedTimeMicros() - start) << "(elapsed osc)" << std::endl;
}

void tarvionex::manageOSCParam(const ofxOscMessage* m) {
    const std::vector<std::string> pieces = ofSplitString(m->getAddress(), ",", false, false);
    for (size_t i = 0; i < pieces.size(); i++) {
        const int slot = getParameterFromName(pieces[i]);
        if (slot < 0 || slot >= NB_PARAMETERS) continue;
        const int index = static_cast<int>(i);
        if (nonFiniteArg(*m, index)) continue;
        const float v = m->getArgAsFloat(index);
        parameterValues[slot] = v;
        parameterTargets[slot] = v;
    }
}

// ---------------------------------------------------------------------------------------------
// Ping answer and sending

bool tarvionex::pingAnswerAllowed(const std::string& host) {
    const uint64_t now = ofGetElapsedTimeMillis();
    if (now - oscPingWindowStart >= 1000 || now < oscPingWindowStart) {
        oscPingWindowStart = now;
        oscPingWindowReplies = 0;
    }
    if (oscPingWindowReplies >= kOscPingRepliesPerSecond) return false;
    auto last = oscPingReplyTimes.find(host);
    if (last != oscPingReplyTimes.end() && now >= last->second && now - last->second < 1000) return false;
    // hosts answered more than a second ago need no entry any more
    if (oscPingReplyTimes.size() >= 64) {
        for (auto it = oscPingReplyTimes.begin(); it != oscPingReplyTimes.end();)
            it = (now < it->second || now - it->second >= 1000) ? oscPingReplyTimes.erase(it) : std::next(it);
    }
    oscPingReplyTimes[host] = now;
    oscPingWindowReplies++;
    return true;
}

void tarvionex::answerPing(const ofxOscMessage& m) {
    if (!pingAnswerAllowed(m.getRemoteHost())) return;
    oscSender.setup(m.getRemoteHost(), kOscPingReplyPort);
    oscout("/Ping", 1.0f);
    std::string names[128];
    for (int slot = 0; slot < 128; slot++) names[slot] = macroSlotNames[slot];
    oscout("/Macros/Names", names, 128);
}

void tarvionex::oscout(std::string address, std::string text) {
    ofxOscMessage m;
    m.setAddress(address);
    m.addStringArg(text);
    oscSender.sendMessage(m);
}

void tarvionex::oscout(std::string address, float value) {
    ofxOscMessage m;
    m.setAddress(address);
    m.addFloatArg(value);
    oscSender.sendMessage(m);
}

void tarvionex::oscout(std::string address, std::string* texts, int n) {
    ofxOscMessage m;
    m.setAddress(address);
    for (int i = 0; i < n; i++) m.addStringArg(texts[i]);
    oscSender.sendMessage(m);
}
