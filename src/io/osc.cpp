// OSC input and output.
// The receiver, the start-up announcement and the dispatcher come with the live-control work; until
// then no socket is opened and nothing is dispatched.

#include "tarvionex.h"

void tarvionex::initOSC() {
    // no socket is opened yet
}

void tarvionex::manageOSC() {
    // nothing is received yet
}
