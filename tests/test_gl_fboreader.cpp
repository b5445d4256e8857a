// Kit: reading a frame buffer back without waiting for the graphics pipeline.

#include <gtest/gtest.h>

#include "needsDisplay.h"
#include "kit/ofMain.h"
#include "kit/ofTestContext.h"
#include "pictures.h"

namespace {

constexpr int W = 16, H = 9;

class FboReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!context.ok()) TVX_NEEDS_DISPLAY("no GL context (a hidden 3.2 core window could not be made)");
        fbo.allocate(W, H);
    }
    void paint(const ofPixels& picture) {
        ofImage image;
        image.setFromPixels(picture);
        fbo.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        image.draw(0, 0);
        fbo.end();
    }
    ofPixels expectedGlOrder(const ofPixels& picture) {
        ofPixels p = picture;
        p.mirror(true, false);
        return p;
    }
    ofTestContext context{W, H};
    ofFbo fbo;
};

TEST_F(FboReader, HandsOverWhatTheBufferHeldWhenRequested) {
    const ofPixels first = quadrantPicture(W, H);
    ofPixels second = first;
    second.mirror(false, true);
    ofFboReader reader;
    ofPixels got;
    EXPECT_FALSE(reader.fetch(got));  // nothing requested

    paint(first);
    reader.request(fbo);
    EXPECT_TRUE(reader.pending());
    paint(second);  // drawn after the request: not in the copy
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_FALSE(reader.pending());
    EXPECT_PIXELS_EQ(got, expectedGlOrder(first));
    EXPECT_FALSE(reader.fetch(got));  // handed over once

    // a new request replaces one still pending
    reader.request(fbo);
    paint(first);
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_PIXELS_EQ(got, expectedGlOrder(first));

    // the same as reading at once
    ofPixels direct;
    fbo.readToPixels(direct);
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_PIXELS_EQ(got, direct);
}

TEST_F(FboReader, EmptyBuffersAreNotRequested) {
    ofFbo empty;
    empty.allocate(0, 5);
    ofFboReader reader;
    reader.request(empty);
    EXPECT_FALSE(reader.pending());
    ofPixels got;
    EXPECT_FALSE(reader.fetch(got));
}


ofPixels flat(ofColor c) {
    ofPixels p;
    p.allocate(W, H, 4);
    p.setColor(c);
    return p;
}

// Drawing into the buffer while a copy is pending lands in the buffer, and the copy made after it
// holds it.
TEST_F(FboReader, DrawingWhileACopyIsPendingLands) {
    const ofPixels red = flat(ofColor(200, 0, 0, 255)), green = flat(ofColor(0, 250, 0, 255));
    ofFboReader reader;
    ofPixels got, direct;

    paint(red);
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    reader.request(fbo);  // left pending
    paint(green);
    fbo.readToPixels(direct);
    EXPECT_EQ(direct.getColor(3, 3), ofColor(0, 250, 0, 255));
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_EQ(got.getColor(3, 3), ofColor(0, 250, 0, 255));
}

}  // namespace
