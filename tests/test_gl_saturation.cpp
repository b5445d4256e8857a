// The "saturation" program against its formula, step by step as the frame road's saturation and
// brightness pass describes it: saturation (mix with the luma), hue turn in the YIQ chroma plane,
// black floor, brightness; non-finite uniforms fall back to the neutral step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "glEnvironment.h"
#include "kit/ofMain.h"

namespace {

// The input is one uniform colour, so the centre pixel read below, (4, 2), stands for the whole
// frame.
constexpr int W = 8, H = 4;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_saturation_");

// 8-bit input and output: one step of rounding on each side.
const int kTolerance = 2;

struct Vec3 {
    float x, y, z;
};

// Works out the colour the program should give, step by step on the CPU. A step runs only when its
// uniform differs from the neutral value and is not NaN, so a NaN setting leaves the colour
// unchanged.
Vec3 expected(Vec3 c, float saturation, float hue, float floorLevel, float value) {
    const float luma = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
    // A NaN saturation falls back to 1, which is the neutral step; anything else is clamped to
    // [-10, 10].
    const float s = std::isnan(saturation) ? 1.0f : std::min(10.0f, std::max(-10.0f, saturation));
    c = {luma + (c.x - luma) * s, luma + (c.y - luma) * s, luma + (c.z - luma) * s};
    // The hue step also needs a finite value, so an infinite hue is skipped just like a NaN one.
    if (hue != 0 && std::isfinite(hue)) {
        // Only the fractional part of hue turns the chroma: 1.75 and -0.25 both give 0.75, which
        // is three quarters of a turn.
        const float angle = (hue - std::floor(hue)) * 6.28318530718f;
        const float y = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
        // The colour goes to YIQ, its (I, Q) pair is rotated by the angle, and it comes back to
        // RGB; the rotation leaves Y, the luma, untouched.
        const float i = 0.596f * c.x - 0.274f * c.y - 0.322f * c.z;
        const float q = 0.211f * c.x - 0.523f * c.y + 0.312f * c.z;
        const float i2 = i * std::cos(angle) - q * std::sin(angle);
        const float q2 = i * std::sin(angle) + q * std::cos(angle);
        c = {y + 0.956f * i2 + 0.621f * q2, y - 0.272f * i2 - 0.647f * q2, y - 1.106f * i2 + 1.703f * q2};
    }
    if (floorLevel != 0 && !std::isnan(floorLevel)) {
        const float f = std::min(1.0f, std::max(-1.0f, floorLevel));
        // The floor lifts black to f and keeps white at 1: f = 0.2 maps 0 to 0.2 and 1 to 1.
        c = {f + c.x * (1 - f), f + c.y * (1 - f), f + c.z * (1 - f)};
    }
    if (value != 1 && !std::isnan(value)) {
        // Out-of-range values are clamped, so the last case's value of 20 acts as 10.
        const float v = std::min(10.0f, std::max(-10.0f, value));
        c = {c.x * v, c.y * v, c.z * v};
    }
    return c;
}

// Clamps to [0, 1] before scaling, as an 8-bit target saturates. lround rounds halves away from
// zero, so 0.5 gives 128.
int byte(float v) { return static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); }

TEST(SaturationProgram, FollowsItsStepsForEachSetting) {
    ofShader program;
    ASSERT_TRUE(program.load("../shaders/saturation"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float saturation, hue, floorLevel, value;
    };
    // The first case is the identity; the later ones test the NaN and infinity fallbacks and a
    // value past the clamp.
    const std::vector<Case> cases = {
        {1, 0, 0, 1},   {0, 0, 0, 1},    {0.5f, 0, 0, 1}, {2, 0, 0, 1},   {1, 0.25f, 0, 1}, {1, 0.5f, 0, 1},
        {1, 1.75f, 0, 1}, {1, 0, 0.2f, 1}, {1, 0, 0, 0.5f}, {1.5f, 0.1f, 0.1f, 0.8f}, {nan, 0, 0, 1},
        {1, nan, 0, 1}, {1, inf, 0, 1},  {1, 0, nan, 1},  {1, 0, 0, nan}, {-3, 0.3f, -0.5f, 20},
    };
    const ofColor input(200, 90, 40, 255);
    ofPixels pixels;
    pixels.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels.setColor(x, y, input);
    ofTexture picture;
    picture.loadData(pixels);
    ofFbo target;
    target.allocate(W, H);
    for (const Case& c : cases) {
        // Each case starts on opaque black, so no earlier case shows through.
        target.begin(true);
        ofClear(0, 0, 0, 255);
        // White draw colour, so the tint does not scale the picture before the program sees it.
        ofSetColor(255);
        program.begin();
        program.setUniform1f("saturation", c.saturation);
        program.setUniform1f("hue", c.hue);
        program.setUniform1f("_floor", c.floorLevel);
        program.setUniform1f("value", c.value);
        picture.draw(0, 0);
        program.end();
        target.end();
        ofPixels out;
        target.readToPixels(out);
        const ofColor got = out.getColor(W / 2, H / 2);
        const Vec3 want = expected({input.r / 255.0f, input.g / 255.0f, input.b / 255.0f}, c.saturation, c.hue,
                                   c.floorLevel, c.value);
        const std::string what = "saturation " + std::to_string(c.saturation) + " hue " + std::to_string(c.hue) +
                                 " floor " + std::to_string(c.floorLevel) + " value " + std::to_string(c.value);
        EXPECT_NEAR(got.r, byte(want.x), kTolerance) << what;
        EXPECT_NEAR(got.g, byte(want.y), kTolerance) << what;
        EXPECT_NEAR(got.b, byte(want.z), kTolerance) << what;
        // The reference tracks no alpha, so only full opacity is accepted.
        EXPECT_EQ(got.a, 255) << what;
    }
}

}  // namespace
