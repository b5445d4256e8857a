// Audio band levels and image sonification.
// The sound stream stays idle; its two callbacks are not built (README.md).

#include "tarvionex.h"

void tarvionex::initAudio() {
    // the sound stream is not set up
}

void tarvionex::audioReceived(float*, int, int) {}

void tarvionex::audioRequested(float*, int, int) {}
