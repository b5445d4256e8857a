/*
 * Mirrors std::cerr output into a bounded stringstream and, when passOn is set, forwards an
 * escaped copy of it. Single characters go through xsputn, so trimming, escaping and the lock live
 * in one place.
 */
#include "stderrCapture.h"

#include "terminalText.h"

BoundedCapture::BoundedCapture(std::stringstream& target, std::streambuf* passOn, std::size_t limit)
    : target(target), passOn(passOn), limit(limit < 2 ? 2 : limit) {}

int BoundedCapture::overflow(int c) {
    // EOF carries no character; not_eof reports success anyway.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize BoundedCapture::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    std::lock_guard<std::mutex> lock(writing);
    target.write(s, n);
    trim();
    if (passOn) {
        const std::string shown = printableText(std::string(s, static_cast<size_t>(n)), true);
        passOn->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
        passOn->pubsync();
    }
    return n;
}

int BoundedCapture::sync() {
    std::lock_guard<std::mutex> lock(writing);
    return passOn ? passOn->pubsync() : 0;
}

void BoundedCapture::trim() {
    const std::streamoff size = target.tellp();
    if (size < 0 || static_cast<std::size_t>(size) <= limit) return;
    std::string text = target.str();
    // Keeps the newest limit / 2 characters: with the 65536 default and 70000 held, the last 32768
    // remain.
    text.erase(0, text.size() - limit / 2);
    target.str(text);
    // str() moves the put position back to the start, so it is moved to the end again and the next
    // write appends.
    target.seekp(0, std::ios::end);
}
