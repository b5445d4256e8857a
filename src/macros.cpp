// The macro queue. Macro files are read and written in
// macroFiles.cpp, the slots and the pad controller live in macroSlots.cpp.

#include "tarvionex.h"

void tarvionex::loadMacro(std::string path) {
    Poco::FastMutex::ScopedLock lock(macroQueueLock);
    macroQueue.push_back(path);
}
