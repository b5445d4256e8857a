// Images on the GPU: pictures from files are drawn upright with their own
// colours, negative sizes mirror, and grabbing the window gives the picture back.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kit/ofFbo.h"
#include "kit/ofFileUtils.h"
#include "kit/ofGraphics.h"
#include "kit/ofImage.h"
#include "kit/ofPixels.h"
#include "glEnvironment.h"
#include "pictures.h"
#include "test_kit_png_fixture.h"

namespace {

// A 16 by 9 buffer: with integer halves the quadrant borders fall at x 8 and y 4.
constexpr int W = 16, H = 9;

// Quadrants plus a gradient: any flip, swap of red and blue or offset shows.
ofPixels fixture(int channels) {
    ofPixels p;
    p.allocate(W, H, channels);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.setColor(x, y, ofColor(x < W / 2 ? 220 : 30, y < H / 2 ? 170 : 10, (x * 11 + y * 17) % 256, 255));
    return p;
}

// Takes a copy and drops alpha, so four-channel fixtures and window reads compare with
// three-channel ones.
ofPixels asRgb(ofPixels p) {
    p.setNumChannels(3);
    return p;
}

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glkitimage_");

class GlKitImage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the X's in place, giving each test its own fresh folder.
        char tmpl[] = "/tmp/tvx_glimg_XXXXXX";
        char* p = ::mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = std::string(p) + "/";
        // Resets the folders, then roots the data path at the new folder, so bare names like
        // "pic.png" save and load inside it.
        ofResetFoldersForTest();
        ofSetDataPathRoot(dir);
        ctx = gl.context;
        fboPtr = std::make_unique<ofFbo>();
        fboPtr->allocate(W, H, OF_FORMAT_RGBA);
    }
    void TearDown() override {
        fboPtr.reset();
        ofResetFoldersForTest();
        ofDirectory::removeDirectory(dir, true, false);
    }
    // A white tint leaves the texture's colours unscaled, and the opaque black clear makes
    // anything outside the drawn rectangle read as (0, 0, 0).
    void drawInto(ofImage& img, float x, float y, float w, float h) {
        ofFbo& fbo = *fboPtr;
        fbo.begin();
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        img.draw(x, y, w, h);
        fbo.end();
    }
    std::string dir;
    ofTestContext* ctx = nullptr;
    std::unique_ptr<ofFbo> fboPtr;
};

}  // namespace

TEST_F(GlKitImage, PictureFromFileIsDrawnUprightWithItsColours) {
    // The same picture goes through two file formats; each is written and read back by its bare
    // name.
    for (const char* name : {"pic.png", "pic.bmp"}) {
        ASSERT_TRUE(ofSaveImage(fixture(3), name));
        ofImage img;
        ASSERT_TRUE(img.loadImage(name));
        drawInto(img, 0, 0, W, H);
        EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), fixture(3)) << name;
    }
}

TEST_F(GlKitImage, ForeignPngIsDrawnUprightWithRedStillRed) {
    // Written by hand, not by the image library: 2 x 2, red green / blue white.
    std::ofstream(dir + "foreign.png", std::ios::binary)
        << kitfixture::handMadePng(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    ofImage img;
    ASSERT_TRUE(img.loadImage("foreign.png"));
    drawInto(img, 0, 0, 2, 2);
    ofPixels px = shown(*fboPtr);
    EXPECT_EQ(px.getColor(0, 0), ofColor(255, 0, 0));
    EXPECT_EQ(px.getColor(1, 0), ofColor(0, 255, 0));
    EXPECT_EQ(px.getColor(0, 1), ofColor(0, 0, 255));
    EXPECT_EQ(px.getColor(1, 1), ofColor(255, 255, 255));
    // (2, 0) lies outside the 2 by 2 draw, so it must keep the black clear colour.
    EXPECT_EQ(px.getColor(2, 0), ofColor(0, 0, 0));
}

TEST_F(GlKitImage, NegativeSizesMirror) {
    ofImage img;
    img.setFromPixels(fixture(4));
    ofPixels expectH = asRgb(fixture(4));
    expectH.mirror(false, true);
    // Starting at x = W with width -W spans the buffer right to left, which matches a left-right
    // mirror of the pixels.
    drawInto(img, W, 0, -W, H);
    EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), expectH);

    ofPixels expectV = asRgb(fixture(4));
    expectV.mirror(true, false);
    drawInto(img, 0, H, W, -H);
    EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), expectV);
}

TEST_F(GlKitImage, GreyPictureIsShownGrey) {
    ofImage img;
    img.allocate(W, H, OF_IMAGE_GRAYSCALE);
    img.setColor(ofColor(90));
    img.update();
    drawInto(img, 0, 0, W, H);
    EXPECT_EQ(shown(*fboPtr).getColor(3, 3), ofColor(90, 90, 90));
}

TEST_F(GlKitImage, CpuEditsShowAfterUpdate) {
    ofImage img;
    img.setFromPixels(fixture(3));
    drawInto(img, 0, 0, W, H);   // uploads once
    img.setColor(2, 1, ofColor(1, 254, 3));
    // The CPU edit reaches the already uploaded texture only through update().
    img.update();
    drawInto(img, 0, 0, W, H);
    EXPECT_EQ(shown(*fboPtr).getColor(2, 1), ofColor(1, 254, 3));
}

// The texture is made or refreshed by the draw: changes made since the last draw (a new picture,
// a change of channels, a mirror) all show, without an update().
TEST_F(GlKitImage, DrawShowsEveryChangeSinceTheLastDraw) {
    ofImage img;
    img.setFromPixels(fixture(3));
    drawInto(img, 0, 0, W, H);
    ofPixels want = fixture(3);
    // Mirroring both ways and converting four channels to three should end up equal to the
    // three-channel fixture mirrored both ways.
    want.mirror(true, true);
    img.setFromPixels(fixture(4));
    img.mirror(true, false);
    img.setImageType(OF_IMAGE_COLOR);
    img.mirror(false, true);
    drawInto(img, 0, 0, W, H);
    EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), want);
}

TEST_F(GlKitImage, CopyKeepsItsOwnTexture) {
    ofImage a;
    a.setFromPixels(fixture(3));
    drawInto(a, 0, 0, W, H);
    // After the copy, editing b must leave a's drawing unchanged, so the two never share one
    // texture.
    ofImage b = a;
    b.setColor(ofColor(9, 9, 9));
    b.update();
    drawInto(b, 0, 0, W, H);
    EXPECT_EQ(shown(*fboPtr).getColor(0, 0), ofColor(9, 9, 9));
    drawInto(a, 0, 0, W, H);
    EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), fixture(3));
}

TEST_F(GlKitImage, ImageBuiltBeforeTheContextDrawsOnceOneExists) {
    // The buffer is released while its context still exists; the pixels are then set with no
    // context at all.
    fboPtr.reset();
    gl.closeContext();
    ofImage img;
    img.setFromPixels(fixture(3));   // no context yet: upload waits
    ASSERT_TRUE(gl.openContext());
    // The reopened context is fetched again rather than reusing the cached pointer.
    ctx = gl.context;
    fboPtr = std::make_unique<ofFbo>();
    fboPtr->allocate(W, H, OF_FORMAT_RGBA);
    drawInto(img, 0, 0, W, H);
    EXPECT_PIXELS_EQ(asRgb(shown(*fboPtr)), fixture(3));
}

TEST_F(GlKitImage, GrabScreenIsUpright) {
    ofImage img;
    img.setFromPixels(fixture(3));
    // Draws straight into the window frame rather than into the buffer, so grabScreen reads what
    // the window holds.
    ctx->prepareFrame();
    ofSetColor(255);
    img.draw(0, 0);
    ofImage grab;
    grab.grabScreen(0, 0, W, H);
    ASSERT_TRUE(grab.isAllocated());
    EXPECT_EQ(grab.getImageType(), OF_IMAGE_COLOR);
    // A grab equal to the fixture row for row shows the readback is not upside down.
    EXPECT_PIXELS_EQ(grab.getPixelsRef(), fixture(3));

    ofImage part;
    part.grabScreen(W / 2, 0, W, H);   // clamped to the window
    ASSERT_TRUE(part.isAllocated());
    EXPECT_EQ(part.getWidth(), W / 2);
    // The clamped grab is 8 wide and begins at window column 8, so its first pixel is the
    // fixture's (8, 0).
    EXPECT_EQ(part.getColor(0, 0), fixture(3).getColor(W / 2, 0));
}
