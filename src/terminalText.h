#pragma once
// Text that reaches the terminal from outside the program (configuration values, file names, library
// messages) may hold control bytes: a NUL, or an escape sequence that moves the cursor, rewrites the
// title or clears the screen. printableText() keeps printable ASCII and valid UTF-8 text and writes
// every other byte as "\xNN", so such text shows what it holds and does nothing.

#include <string>

// keepLineBreaks: line feeds, tabs and backslashes pass unchanged (whole messages); otherwise they are
// escaped too, a backslash as "\\" (a value quoted inside one line, which then reads back unambiguously).
std::string printableText(const std::string& bytes, bool keepLineBreaks = false);
