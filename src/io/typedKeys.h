#pragma once
// Text typed at the keyboard (prompt, macro names) is a byte string: a key appends the low eight bits
// of its code. The kit's special keys (function keys, arrows, page keys) and the modifiers carry no
// character and type nothing; every other code, forward Delete and Escape included, types its byte.

#include <string>

#include "kit/ofAppRunner.h"

inline bool isModifierCode(int key) {
    return (key >= OF_KEY_CONTROL && key <= OF_KEY_RIGHT_CONTROL) || (key >= OF_KEY_ALT && key <= OF_KEY_RIGHT_ALT) ||
           (key >= OF_KEY_SHIFT && key <= OF_KEY_RIGHT_SHIFT) || (key >= OF_KEY_SUPER && key <= OF_KEY_RIGHT_SUPER);
}

inline bool typesCharacter(int key) {
    if (key < 0 || isModifierCode(key)) return false;
    if (key >= OF_KEY_F1 && key <= OF_KEY_F12) return false;
    if (key >= OF_KEY_LEFT && key <= OF_KEY_INSERT) return false;
    return true;
}

// Appends the key's byte; nothing for keys without a character or whose byte is 0.
inline void appendTypedByte(std::string& text, int key) {
    if (!typesCharacter(key)) return;
    const char byte = static_cast<char>(key & 0xFF);
    if (byte != 0) text += byte;
}

// True when a name taken relative to a folder would leave it: an absolute name or a ".." component.
inline bool escapesFolder(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}
