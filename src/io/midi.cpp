// MIDI input, learn and bus commands.
// The MIDI side starts nothing and queues what the listener is handed; the ports, the listener's
// automation walks and the queued-message handling are not built (README.md).

#include "tarvionex.h"

void tarvionex::initMidi() {
    // no input port is opened
}

void tarvionex::updateMidi() {
    // no device scan
}

void tarvionex::newMidiMessage(ofxMidiMessage& msg) {
    Poco::FastMutex::ScopedLock lock(midiQueueLock);
    midiQueue.push_back(msg);
}

void tarvionex::parseMidi(ofxMidiMessage) {
    // queued messages have no handler
}
