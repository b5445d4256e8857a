// Kit: reading a frame buffer back without waiting for the graphics pipeline.

#include <gtest/gtest.h>

#include "ofMain.h"
#include "ofTestContext.h"
#include "pictures.h"

namespace {

constexpr int W = 16, H = 9;

class FboReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!context.ok()) GTEST_SKIP() << "needs an X display";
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

}  // namespace
namespace {
TEST_F(FboReader, DrawingAfterAPendingRequestIsSeen) {
    ofPixels red, green;
    red.allocate(W, H, 4);
    red.setColor(ofColor(200, 0, 0, 255));
    green.allocate(W, H, 4);
    green.setColor(ofColor(0, 250, 0, 255));
    ofFboReader reader;
    ofPixels got;
    paint(red);
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    reader.request(fbo);  // left pending
    paint(green);
    ofPixels direct;
    fbo.readToPixels(direct);
    EXPECT_EQ(direct.getColor(3, 3), ofColor(0, 250, 0, 255));
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_EQ(got.getColor(3, 3), ofColor(0, 250, 0, 255));
}
}  // namespace
namespace {
// Mesa's software renderer once dropped the first drawing after a copy made with glReadPixels
TEST_F(FboReader, DrawingAfterACopyLands) {
    ofPixels red, green;
    red.allocate(W, H, 4);
    red.setColor(ofColor(200, 0, 0, 255));
    green.allocate(W, H, 4);
    green.setColor(ofColor(0, 250, 0, 255));
    ofFbo other;
    other.allocate(W, H);
    ofFboReader reader;
    ofPixels got;
    paint(red);
    reader.request(fbo);
    ASSERT_TRUE(reader.fetch(got));
    ofImage img;
    img.setFromPixels(red);
    fbo.begin(true);
    img.draw(0, 0);
    fbo.end();
    other.begin(true);
    fbo.draw(0, 0);
    other.end();
    paint(green);
    ofPixels direct;
    fbo.readToPixels(direct);
    EXPECT_EQ(direct.getColor(3, 3), ofColor(0, 250, 0, 255));
}
}  // namespace
