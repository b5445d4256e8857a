// Kit: reading regions of the window back a frame later, in the order requested, as the window read
// returns them (in the window buffer's own layout), by either way of copying.

#include <gtest/gtest.h>

#include "needsDisplay.h"
#include "kit/ofMain.h"
#include "kit/ofTestContext.h"
#include "pictures.h"

namespace {

constexpr int W = 16, H = 9;

class WindowReader : public ::testing::TestWithParam<ofWindowReader::Path> {
protected:
    void SetUp() override {
        if (!context.ok()) TVX_NEEDS_DISPLAY("no GL context (a hidden 3.2 core window could not be made)");
        reader.setPath(GetParam());
    }
    // The window shows `picture` (upright, from the top-left corner).
    void show(const ofPixels& picture) {
        context.prepareFrame();
        ofImage image;
        image.setFromPixels(picture);
        ofSetColor(255);
        image.draw(0, 0);
    }
    // The window read of the region in the layout the reader hands it over in (bottom row first,
    // blue before red).
    static ofPixels windowPixels(int x, int y, int w, int h) {
        ofPixels p;
        ofGetWindowPixels(p, x, y, w, h);
        p.mirror(true, false);
        p.swapRgb();
        return p;
    }
    ofTestContext context{W, H};
    ofWindowReader reader;
};

TEST_P(WindowReader, HandsOverEachRegionAsTheWindowReadGaveItWhenRequested) {
    ofPixels got;
    EXPECT_FALSE(reader.fetch(got));  // nothing requested
    EXPECT_FALSE(reader.ready());

    const ofPixels first = quadrantPicture(W, H);
    ofPixels second = first;
    second.mirror(true, true);
    struct Region {
        int x, y, w, h;
    };
    // the whole window, an inner region off the corner, and regions past the window edges (clamped)
    for (Region r : {Region{0, 0, W, H}, Region{3, 2, 7, 5}, Region{-4, -3, 8, 6}, Region{10, 5, 20, 20}}) {
        show(first);
        const ofPixels expectedFirst = windowPixels(r.x, r.y, r.w, r.h);
        ASSERT_TRUE(reader.request(r.x, r.y, r.w, r.h));
        context.swap();
        show(second);  // drawn after the first request: only in the second copy
        const ofPixels expectedSecond = windowPixels(r.x, r.y, r.w, r.h);
        ASSERT_TRUE(reader.request(r.x, r.y, r.w, r.h));
        EXPECT_EQ(reader.pending(), 2);
        context.swap();

        ASSERT_TRUE(reader.fetch(got));
        EXPECT_PIXELS_EQ(got, expectedFirst) << "region at " << r.x << "," << r.y;
        ASSERT_TRUE(reader.fetch(got));
        EXPECT_PIXELS_EQ(got, expectedSecond) << "region at " << r.x << "," << r.y;
        EXPECT_EQ(reader.pending(), 0);
        EXPECT_FALSE(reader.fetch(got));  // each copy handed over once
    }
}

TEST_P(WindowReader, FullSlotsAndEmptyRegionsRequestNothing) {
    show(quadrantPicture(W, H));
    for (int i = 0; i < ofWindowReader::slots; i++) ASSERT_TRUE(reader.request(0, 0, W, H));
    EXPECT_FALSE(reader.request(0, 0, W, H)) << "every slot is taken";
    EXPECT_EQ(reader.pending(), ofWindowReader::slots);
    ofPixels got;
    ASSERT_TRUE(reader.fetch(got));
    EXPECT_TRUE(reader.request(0, 0, W, H)) << "a slot is free again";

    for (int x : {W, -W}) EXPECT_FALSE(reader.request(x, 0, W, H));
    EXPECT_FALSE(reader.request(0, 0, 0, H));
    reader.clear();
    EXPECT_EQ(reader.pending(), 0);
    EXPECT_FALSE(reader.fetch(got));
}

// A slot that once held a larger region hands over exactly the smaller one asked later.
TEST_P(WindowReader, SmallerRegionAfterALargerOneInTheSameSlot) {
    ofPixels got;
    show(quadrantPicture(W, H));
    for (int i = 0; i < ofWindowReader::slots; i++) {
        ASSERT_TRUE(reader.request(0, 0, W, H));
        ASSERT_TRUE(reader.fetch(got));
    }
    const ofPixels expected = windowPixels(5, 1, 4, 3);
    for (int i = 0; i < ofWindowReader::slots; i++) {
        ASSERT_TRUE(reader.request(5, 1, 4, 3));
        ASSERT_TRUE(reader.fetch(got));
        EXPECT_PIXELS_EQ(got, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowReader,
                         ::testing::Values(ofWindowReader::Path::queued, ofWindowReader::Path::direct),
                         [](const ::testing::TestParamInfo<ofWindowReader::Path>& info) {
                             return info.param == ofWindowReader::Path::queued ? "Queued" : "Direct";
                         });

}  // namespace
