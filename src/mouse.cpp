// Mouse and dropped files.
// The featured parameter under the mouse and the dropped files come with the live-control work.

#include "tarvionex.h"

void tarvionex::mouseMoved(int, int) {}

void tarvionex::mouseDragged(int, int, int) {}

void tarvionex::mousePressed(int, int, int) {}

void tarvionex::mouseReleased(int, int, int) {}

void tarvionex::dragEvent(ofDragInfo) {}
