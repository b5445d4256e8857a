// OSC input and output.
// No socket is opened and nothing is dispatched; the receiver, the start-up announcement and the
// dispatcher are not built (README.md).

#include "tarvionex.h"

void tarvionex::initOSC() {
    // no socket is opened
}

void tarvionex::manageOSC() {
    // nothing is received
}
