// Macro files, the macro queue and the macro slots.
// Only the queue works (README.md lists what is not built): a path queued here is handed to parseMacro
// by the next update.

#include "tarvionex.h"

void tarvionex::loadMacro(std::string path) {
    Poco::FastMutex::ScopedLock lock(macroQueueLock);
    macroQueue.push_back(path);
}

void tarvionex::parseMacro(std::string) {
    // macro files are not read
}

void tarvionex::saveMacro(std::string) {
    // macro files are not written
}

void tarvionex::loadMacroMap() {
    // the slot map is not read
}

void tarvionex::analyzeMacros() {
    // pad colours are not worked out
}

void tarvionex::updateMacros() {
    // pad lights are not driven
}
