// Effect programs and the program-wide effect objects.
// The programs and buffers of the effect chain come with the frame pipeline; these steps of the start-up
// sequence are in place and do nothing yet.

#include "tarvionex.h"

void tarvionex::loadShaders() {
    // the reloadable effect programs are not loaded yet
}

void tarvionex::loadSharedPrograms() {
    // the shared effect programs are not loaded yet
}

void tarvionex::buildSharedFxObjects() {
    // the shared effect buffers are not built yet
}

void tarvionex::initSkewProfile() {
    // the skew profile is not built yet
}

void tarvionex::loadPaintResources() {
    // the paint texture is not loaded yet
}
