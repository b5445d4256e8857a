// Outline text on the GPU: ink lands where the metrics say, in the current colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kit/ofFbo.h"
#include "kit/ofGraphics.h"
#include "kit/ofPixels.h"
#include "glEnvironment.h"
#include "pictures.h"
#include "kit/ofTrueTypeFont.h"

namespace {

// Sizes of the buffer every test draws into; they also seed the empty InkBox below.
constexpr int W = 160, H = 90;

struct InkBox {
    int count = 0;
    // An empty box starts inverted (x0 = W, x1 = -1), so a render with no ink keeps count 0 and x1
    // < x0 instead of reporting a real rectangle.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
};

// Pixels whose red channel rises above the threshold (top row first coordinates).
InkBox inkOf(const ofPixels& px, int threshold = 100) {
    // Scans every pixel once, growing the box by min and max, so the result is the tightest
    // rectangle around all inked pixels plus their total count.
    InkBox box;
    for (int y = 0; y < px.getHeight(); ++y)
        for (int x = 0; x < px.getWidth(); ++x)
            if (px.getColor(x, y).r > threshold) {
                ++box.count;
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glkitfont_");

class GlKitFont : public ::testing::Test {
protected:
    void SetUp() override {
        fbo = std::make_unique<ofFbo>();
        fbo->allocate(W, H, OF_FORMAT_RGBA);
        // Each test depends on a loaded font, so a missing font stops the test here rather than
        // showing up later as empty renders.
        ASSERT_TRUE(font.loadFont("Arial", 24));
    }
    void TearDown() override {
        fbo.reset();
    }
    // Clears to opaque black and blends, so antialiased glyph edges mix with black and only the
    // red channel rises with coverage; the result is read back through shown().
    ofPixels render(const std::string& text, float x, float y, const ofColor& colour = ofColor(255)) {
        fbo->begin();
        ofClear(0, 0, 0, 255);
        ofEnableAlphaBlending();
        ofSetColor(colour);
        font.drawString(text, x, y);
        fbo->end();
        return shown(*fbo);
    }
    std::unique_ptr<ofFbo> fbo;
    ofTrueTypeFont font;
};

}  // namespace

TEST_F(GlKitFont, InkSitsOnTheBaselineInsideTheMeasuredBox) {
    const float x = 20, y = 50;
    InkBox ink = inkOf(render("HIH", x, y));
    ASSERT_GT(ink.count, 20);
    // Capitals stand on the baseline: the lowest ink row is just above y.
    EXPECT_NEAR(ink.y1, y - 1, 1.5);
    // The ink's height should agree with the font's own measurement within two pixels.
    EXPECT_NEAR(ink.y1 - ink.y0 + 1, font.stringHeight("HIH"), 2.0);
    EXPECT_GE(ink.x0, x - 1);
    EXPECT_LE(ink.x1, x + font.stringWidth("HIH") + 1);
    // Ink stays within the measured width but must span over 70% of it, so a shrunken or missing
    // glyph run fails.
    EXPECT_GT(ink.x1 - ink.x0, font.stringWidth("HIH") * 0.7f);
}

TEST_F(GlKitFont, SecondLineIsOneLineHeightLower) {
    InkBox one = inkOf(render("H", 10, 30));
    // The top ink row stays put while the bottom drops by one line height, and doubling the H
    // should double the ink within 10%.
    InkBox two = inkOf(render("H\nH", 10, 30));
    ASSERT_GT(one.count, 0);
    EXPECT_EQ(two.y0, one.y0);
    EXPECT_NEAR(two.y1 - one.y1, font.getLineHeight(), 1.5);
    EXPECT_NEAR(two.count, 2 * one.count, one.count * 0.1);
}

TEST_F(GlKitFont, DrawsInTheCurrentColour) {
    ofPixels px = render("H", 10, 40, ofColor(255, 0, 0));
    InkBox ink = inkOf(px);
    ASSERT_GT(ink.count, 0);
    // Red text blended over black must leave green and blue at 0 on every pixel, not just the
    // inked ones.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ofColor c = px.getColor(x, y);
            ASSERT_EQ(c.g, 0);
            ASSERT_EQ(c.b, 0);
        }
}

TEST_F(GlKitFont, UnusableFontAndStrangeTextDrawSafely) {
    ofTrueTypeFont broken;
    EXPECT_FALSE(broken.loadFont("", 12));
    fbo->begin();
    ofClear(0, 0, 0, 255);
    broken.drawString("nothing", 10, 10);
    // Raw bytes with an explicit length of 8, so the embedded zero byte is kept; only survival and
    // a readable buffer are checked.
    font.drawString(std::string("\x14\xF0\x9D\x9B\x95\xC3\x00\xFF", 8), 10, 40);
    font.drawString("", 10, 40);
    fbo->end();
    ofPixels px;
    fbo->readToPixels(px);
    EXPECT_TRUE(px.isAllocated());
}
