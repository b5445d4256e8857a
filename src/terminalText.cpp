/*
 * Turns arbitrary bytes into text that can be shown on a terminal. Printable ASCII and complete
 * UTF-8 sequences of printable code points pass through unchanged, and every other byte becomes a
 * four-character "\xNN" escape. The scan moves one byte at a time, or over a whole sequence once
 * printableUtf8Length accepts it, so a broken sequence is escaped one byte at a time.
 */
#include "terminalText.h"

#include <cstdio>

namespace {

void escapeByte(std::string& out, unsigned char c) {
    // Four characters plus the terminating NUL, since %02x of an unsigned char never gives more
    // than two digits.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    out += code;
}

// Length of the valid UTF-8 sequence at text[i] whose code point is printable (not a C1 control, not
// a surrogate, not beyond U+10FFFF, not an overlong form); 0 when there is none.
size_t printableUtf8Length(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n;
    unsigned long cp;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the final
    // branch and are refused.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;  // overlong
    // A two-byte form gives at least 0x80, so this drops exactly 0x80 to 0x9F.
    if (cp < 0xA0) return 0;                                           // C1 controls
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

std::string printableText(const std::string& bytes, bool keepLineBreaks) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // This test comes before the printable range, which holds the backslash; otherwise a
        // literal backslash followed by "x" would read like an escape.
        if (c == '\\' && !keepLineBreaks) {
            out += "\\\\";
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (keepLineBreaks && (c == '\n' || c == '\t')) {
            out += static_cast<char>(c);
            ++i;
        } else if (size_t n = c >= 0x80 ? printableUtf8Length(bytes, i) : 0) {
            out.append(bytes, i, n);
            i += n;
        } else {
            escapeByte(out, c);
            ++i;
        }
    }
    return out;
}
