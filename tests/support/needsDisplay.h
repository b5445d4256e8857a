#pragma once
// A test that needs a display fails without one: a missing display never turns into a quiet pass.
// On a machine without a display, TVX_ALLOW_NO_DISPLAY=1 makes such tests skip instead, with a
// message that ctest reads as "Skipped" (see tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// True when TVX_ALLOW_NO_DISPLAY=1: a test that needs a display may skip on this machine.
inline bool displayMayBeMissing() {
    const char* allow = std::getenv("TVX_ALLOW_NO_DISPLAY");
    return allow && std::strcmp(allow, "1") == 0;
}

// Fails the current test (or environment) for want of a display, or skips it where that is allowed.
#define TVX_NEEDS_DISPLAY(what)                                                                          \
    do {                                                                                                 \
        if (displayMayBeMissing()) GTEST_SKIP() << (what) << " (skipped: TVX_ALLOW_NO_DISPLAY=1)";       \
        FAIL() << (what) << ": run under xvfb-run, or set TVX_ALLOW_NO_DISPLAY=1 to skip on a machine " \
                            "without a display";                                                         \
    } while (0)
