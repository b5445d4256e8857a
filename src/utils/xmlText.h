#pragma once
// Text as it may stand in the element content or an attribute value of a macro file: & < > " become
// entities, which the XML reader turns back on load, so any text (file names, words, comments)
// survives a save and a load unchanged.

#include <string>

inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
