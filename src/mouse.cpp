// Mouse and dropped files.
// Neither the mouse nor dropped files change anything (README.md lists what is not built).

#include "tarvionex.h"

void tarvionex::mouseMoved(int, int) {}

void tarvionex::mouseDragged(int, int, int) {}

void tarvionex::mousePressed(int, int, int) {}

void tarvionex::mouseReleased(int, int, int) {}

void tarvionex::dragEvent(ofDragInfo) {}
