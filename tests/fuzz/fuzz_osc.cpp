// Fuzz target for OSC input: one raw datagram, parsed as the receive thread parses it, every message
// dispatched into the application and the MIDI-like ones handled as the next update would. Whatever
// the bytes, the parameter table stays finite and nothing is written outside a table.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/draw.h"
#include "io/osc.h"
#include "tarvionex.h"

namespace {

struct Fixture {
    tarvionex* app = nullptr;
    float values[NB_PARAMETERS];
    float targets[NB_PARAMETERS];
    float rates[NB_PARAMETERS];
    std::stringstream sink;
};

Fixture& fixture() {
    static Fixture* f = [] {
        Fixture* created = new Fixture();
        // the dispatcher's timing lines would flood the fuzzer's output
        std::cout.rdbuf(created->sink.rdbuf());
        std::cerr.rdbuf(created->sink.rdbuf());
        tarvionex* a = new tarvionex();
        a->initParameterMap();
        a->initParameters();
        a->drawScene = new Draw(a);
        a->macroFolder = "/nonexistent/";
        a->macroSlotMap[37] = "grid";
        a->addCommand("OSC,hue,0/1,1,/fader", false);
        a->addCommand("OSC,scale,1/0,0.5,/p/scale transcient", false);
        // no ping answer leaves the process: every host is answered at most once, at a fixed time
        ofSetElapsedTimeOverride(1000000);
        std::memcpy(created->values, a->parameterValues, sizeof created->values);
        std::memcpy(created->targets, a->parameterTargets, sizeof created->targets);
        std::memcpy(created->rates, a->parameterRates, sizeof created->rates);
        created->app = a;
        return created;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = fixture();
    tarvionex& a = *f.app;
    std::memcpy(a.parameterValues, f.values, sizeof f.values);
    std::memcpy(a.parameterTargets, f.targets, sizeof f.targets);
    std::memcpy(a.parameterRates, f.rates, sizeof f.rates);
    a.parameterValues[P::kinect] = (size % 2) ? 1.0f : 0.0f;
    recordTablet = size % 3 == 0;

    std::vector<ofxOscMessage> messages;
    const bool parsed = ofxOscParsePacket(reinterpret_cast<const char*>(data), size, "127.0.0.1", 9000, messages);
    if (!parsed && !messages.empty()) abort();
    for (const ofxOscMessage& m : messages) a.dispatchOSC(m);

    // what the next update does with the MIDI-like messages
    std::vector<ofxMidiMessage> midi;
    midi.swap(a.midiQueue);
    for (const ofxMidiMessage& m : midi) a.parseMidi(m);

    for (int slot = 0; slot < NB_PARAMETERS; slot++)
        if (!std::isfinite(a.parameterValues[slot]) || !std::isfinite(a.parameterTargets[slot])) abort();
    if (a.kinectMesh.getNumVertices() != a.kinectMesh.getNumColors()) abort();

    a.macroQueue.clear();
    a.midiQueue.clear();
    a.kinectMesh.clear();
    a.drawScene->liveStroke.clear();
    a.drawScene->strokeColors.clear();
    a.drawScene->drawings.clear();
    f.sink.str("");
    return 0;
}
