#pragma once
// Small pictures for GL tests and the ways to compare them: the asymmetric quadrant picture, a picture
// of one colour, a frame buffer read as it is shown, colour differences and readable descriptions of
// the first mismatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/ofColor.h"
#include "kit/ofFbo.h"
#include "kit/ofPixels.h"

// Pixel tolerances: the largest difference of a colour channel (0..255) that a comparison accepts,
// each with the reason it is what it is. A test that needs another names its own beside it.
//
// A copy that moves texels unchanged (nearest, or pixel-aligned with linear filtering): any
// difference is a fault (an offset, a flip, a lost channel).
constexpr int kExactCopy = 0;
// 8-bit values through one step of float arithmetic (a draw colour or a mix factor applied once, a
// program that computes its output from its input): the result may land on the neighbouring step.
constexpr int kOneRounding = 1;
// Shader arithmetic over a few passes on 8-bit buffers, each pass rounding once: 2/255. Anything
// larger is a real change of the picture (the smallest effect the tests look for moves a channel by
// 10 or more).
constexpr int kShaderRounding = 2;

// Four quadrant colours plus a gradient in blue: any flip, mirror, offset or stretch changes it.
inline ofColor quadrantColour(int x, int y, int w, int h) {
    return ofColor(x < w / 2 ? 200 : 40, y < h / 2 ? 180 : 20, (x * 7 + y * 13) % 256, 255);
}

inline ofPixels quadrantPicture(int w, int h) {
    ofPixels p;
    p.allocate(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setColor(x, y, quadrantColour(x, y, w, h));
    return p;
}

// A picture of one colour.
inline ofPixels solidPicture(int w, int h, const ofColor& c) {
    ofPixels p;
    p.allocate(w, h, 4);
    p.setColor(c);
    return p;
}

// Frame-buffer content as shown (top row first; frame buffers read in GL order).
inline ofPixels shown(const ofFbo& fbo) {
    ofPixels p;
    fbo.readToPixels(p);
    p.mirror(true, false);
    return p;
}

// Largest difference of the red, green and blue channels.
inline int maxDiff(const ofColor& a, const ofColor& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

inline std::string rgbText(const ofColor& c) {
    return "(" + std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," + std::to_string(int(c.b)) + ")";
}

// "equal", a size mismatch, or the first pixel that differs.
inline std::string describe(const ofPixels& a, const ofPixels& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return "size " + std::to_string(a.getWidth()) + "x" + std::to_string(a.getHeight()) + " vs " +
               std::to_string(b.getWidth()) + "x" + std::to_string(b.getHeight());
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getColor(x, y) != b.getColor(x, y)) {
                std::ostringstream os;
                os << "first difference at (" << x << "," << y << "): " << a.getColor(x, y) << " vs "
                   << b.getColor(x, y);
                return os.str();
            }
    return "equal";
}

#define EXPECT_PIXELS_EQ(a, b) EXPECT_TRUE((a) == (b)) << describe((a), (b))
