// Audio band levels and image sonification.
// The sound stream and its two callbacks come with the live-control work; the stream stays idle.

#include "tarvionex.h"

void tarvionex::initAudio() {
    // the sound stream is not set up yet
}

void tarvionex::audioReceived(float*, int, int) {}

void tarvionex::audioRequested(float*, int, int) {}
