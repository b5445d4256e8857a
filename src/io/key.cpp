// Keyboard.
// The key map and the command prompt come with the live-control work; for now a key only updates its
// key-down flag, which the mouse handler and the scenes read.

#include "tarvionex.h"

void tarvionex::keyPressed(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = true;
}

void tarvionex::keyReleased(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = false;
}
