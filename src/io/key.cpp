// Keyboard.
// A key only updates its key-down flag, which the mouse handler and the scenes read; the key map and
// the command prompt are not built (README.md).

#include "tarvionex.h"

void tarvionex::keyPressed(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = true;
}

void tarvionex::keyReleased(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = false;
}
