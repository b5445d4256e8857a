// Pixels and image files (headless: no GL context).

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofFileUtils.h"
#include "kit/ofImage.h"
#include "kit/ofLog.h"
#include "kit/ofPixels.h"
#include "tempFolder.h"
#include "test_kit_png_fixture.h"
#include "timeLimit.h"

namespace {

// Each test gets a fresh temporary folder as the data root, so relative image names read and write
// there; TearDown resets the folders so later tests see the defaults again.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ofResetFoldersForTest();
        ofSetDataPathRoot(tmp.path());
    }
    void TearDown() override { ofResetFoldersForTest(); }
    TempFolder tmp{"tvx_kitimg_"};
};

// 5 x 3, every pixel different, so any flip, swap of red and blue or row
// misplacement shows: top-left red, top-right green, bottom-left blue.
ofPixels asymmetric(int channels) {
    // The gradient makes each channel vary with x or y, for example pixel (1,1) gets (55, 103,
    // 150, 215), before the three corners are overwritten; with 3 channels the alpha argument is
    // not stored and reads back as 255.
    ofPixels px;
    px.allocate(5, 3, channels);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) px.setColor(x, y, ofColor(x * 50 + 5, y * 100 + 3, 200 - x * 30 - y * 20, 255 - x * 40));
    px.setColor(0, 0, ofColor(255, 0, 0, 255));
    px.setColor(4, 0, ofColor(0, 255, 0, 128));
    px.setColor(0, 2, ofColor(0, 0, 255, 64));
    return px;
}

// stat succeeds for any existing path, file or folder alike.
bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

// ---- ofPixels --------------------------------------------------------------------

TEST(KitPixels, InvalidSizesGiveEmptyPixels) {
    // Width or height of zero or below, a width of 16385, and 2 or 5 channels each leave the
    // pixels unallocated, with width 0 and a null data pointer.
    struct Case {
        int w, h, c;
    } cases[] = {{0, 5, 3}, {5, 0, 3}, {-1, 5, 4}, {16385, 1, 3}, {4, 4, 2}, {4, 4, 5}};
    for (const auto& c : cases) {
        ofPixels px;
        px.allocate(c.w, c.h, c.c);
        EXPECT_FALSE(px.isAllocated()) << c.w << "x" << c.h << "x" << c.c;
        EXPECT_EQ(px.getWidth(), 0);
        EXPECT_EQ(px.getData(), nullptr);
    }
}

// Reads outside the 5x3 area return transparent black, and writes outside it change nothing, so
// the pixels still compare equal to the copy taken before.
TEST(KitPixels, ColorAccessOutsideIsSafe) {
    ofPixels px = asymmetric(3);
    EXPECT_EQ(px.getColor(-1, 0), ofColor(0, 0, 0, 0));
    EXPECT_EQ(px.getColor(5, 0), ofColor(0, 0, 0, 0));
    EXPECT_EQ(px.getColor(0, 3), ofColor(0, 0, 0, 0));
    ofPixels before = px;
    px.setColor(5, 1, ofColor::white);
    px.setColor(-1, -1, ofColor::white);
    EXPECT_EQ(px, before);
    EXPECT_EQ(px.getColor(0, 0), ofColor(255, 0, 0, 255));   // RGB reads alpha 255
}

// Damaged pictures decoded from memory fail several times a minute during a show: the line is written
// the first time, and the count once, when the process ends.
TEST(KitPixels, AFailedDecodeFromMemoryIsSaidOnceAndCountedAtTheEnd) {
    // EXPECT_EXIT runs the block in a child process so the summary printed at process end can be
    // matched; the anchored pattern requires the decode error once, then the other repeating line,
    // then the final count of 3.
    EXPECT_EXIT(
        {
            ofPixels pixels;
            const ofBuffer damaged(std::string("\xff\xd8\xff\xe0 not a picture"));
            for (int i = 0; i < 3; i++) ofLoadImage(pixels, damaged);
            ofLogRepeating(OF_LOG_ERROR, "said once");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^image from memory: could not decode\nsaid once\nimage from memory: could not decode: 3 times in all\n$");
}

// mirror(true, false) swaps rows and mirror(false, true) swaps columns. Doubling to 10x6 must put
// corner pixels exactly on corners, so (9,0) equals source (4,0) and (1,5) equals source (0,2)
// with no blending; a zero width is refused and leaves the pixels as they were.
TEST(KitPixels, MirrorAndResize) {
    ofPixels px = asymmetric(4);
    ofPixels v = px;
    v.mirror(true, false);
    EXPECT_EQ(v.getColor(0, 0), px.getColor(0, 2));
    EXPECT_EQ(v.getColor(4, 2), px.getColor(4, 0));
    ofPixels h = px;
    h.mirror(false, true);
    EXPECT_EQ(h.getColor(0, 0), px.getColor(4, 0));
    EXPECT_EQ(h.getColor(1, 1), px.getColor(3, 1));

    ofPixels big = px;
    ASSERT_TRUE(big.resize(10, 6));
    EXPECT_EQ(big.getColor(0, 0), px.getColor(0, 0));
    EXPECT_EQ(big.getColor(9, 0), px.getColor(4, 0));
    EXPECT_EQ(big.getColor(1, 5), px.getColor(0, 2));
    ofPixels small = px;
    ASSERT_TRUE(small.resize(1, 1));
    EXPECT_EQ(small.getColor(0, 0), px.getColor(0, 0));
    ofPixels same = px;
    EXPECT_FALSE(same.resize(0, 5));
    EXPECT_EQ(same, px);
}

// ---- files ---------------------------------------------------------------------------

TEST_F(ImageTest, PngRoundTripIsExactAndUpright) {
    // Both channel counts must come back bit for bit with the same channel count; the (0,0) check
    // shows the top row was stored first, not flipped.
    for (int channels : {3, 4}) {
        ofPixels px = asymmetric(channels);
        std::string name = "pic" + std::to_string(channels) + ".png";
        ASSERT_TRUE(ofSaveImage(px, name));
        ofPixels back;
        ASSERT_TRUE(ofLoadImage(back, name));
        ASSERT_EQ(back.getNumChannels(), channels);
        EXPECT_EQ(back, px) << channels << " channels";
        EXPECT_EQ(back.getColor(0, 0), ofColor(255, 0, 0, 255));
    }
}

// The test fixture builds the PNG from twelve raw RGB bytes, row by row, so the decoder is checked
// against a file the kit's encoder did not write.
TEST_F(ImageTest, ForeignPngLoadsRgbTopRowFirst) {
    // 2 x 2: red, green / blue, white.
    std::string png = kitfixture::handMadePng(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    std::ofstream(tmp.file("foreign.png"), std::ios::binary) << png;
    ofPixels px;
    ASSERT_TRUE(ofLoadImage(px, "foreign.png"));
    ASSERT_EQ(px.getNumChannels(), 3);
    EXPECT_EQ(px.getColor(0, 0), ofColor(255, 0, 0));
    EXPECT_EQ(px.getColor(1, 0), ofColor(0, 255, 0));
    EXPECT_EQ(px.getColor(0, 1), ofColor(0, 0, 255));
    EXPECT_EQ(px.getColor(1, 1), ofColor(255, 255, 255));
    // And what we save reads back the same way through an independent path:
    // the saved file decodes to the same pixels as the foreign one.
    ASSERT_TRUE(ofSaveImage(px, "again.png"));
    ofPixels again;
    ASSERT_TRUE(ofLoadImage(again, "again.png"));
    EXPECT_EQ(again, px);
}

// BMP and TIFF must also return 3-channel pixels exactly as saved.
TEST_F(ImageTest, OtherLosslessFormatsRoundTrip) {
    ofPixels px = asymmetric(3);
    for (const char* name : {"p.bmp", "p.tif"}) {
        ASSERT_TRUE(ofSaveImage(px, name)) << name;
        ofPixels back;
        ASSERT_TRUE(ofLoadImage(back, name)) << name;
        EXPECT_EQ(back, px) << name;
    }
}

// JPEG stores no alpha, so RGBA input reads back with 3 channels; samples are taken well inside
// each half (x=3 and x=28) and the wide margins absorb compression loss.
TEST_F(ImageTest, JpegFromRgbaIsSavedAsRgb) {
    // Smooth picture so JPEG keeps colours close.
    ofPixels px;
    px.allocate(32, 16, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) px.setColor(x, y, x < 16 ? ofColor(230, 20, 20, 10) : ofColor(20, 20, 230, 200));
    // The capture folder does not exist yet, so this save also has to create it.
    ASSERT_TRUE(ofSaveImage(px, "capture/shot.jpg"));
    ofPixels back;
    ASSERT_TRUE(ofLoadImage(back, "capture/shot.jpg"));
    EXPECT_EQ(back.getNumChannels(), 3);
    ASSERT_EQ(back.getWidth(), 32);
    ASSERT_EQ(back.getHeight(), 16);
    ofColor left = back.getColor(3, 8), right = back.getColor(28, 8);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 50);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 50);
}

// Both missing folder levels are created, and temporariesIn finds nothing left over in the final
// folder after the save.
TEST_F(ImageTest, SavingCreatesTheEnclosingFolder) {
    ASSERT_TRUE(ofSaveImage(asymmetric(3), "capture/gif_7/1.png"));
    EXPECT_TRUE(fileExists(tmp.file("capture/gif_7/1.png")));
    EXPECT_TRUE(temporariesIn(tmp.file("capture/gif_7/")).empty());
}

// Empty pixels, a name with no extension and an empty name all fail, and the failed save of empty
// pixels leaves no file behind.
TEST_F(ImageTest, SavingFailsCleanly) {
    EXPECT_FALSE(ofSaveImage(ofPixels(), "empty.png"));
    EXPECT_FALSE(ofSaveImage(asymmetric(3), "noextension"));
    EXPECT_FALSE(ofSaveImage(asymmetric(3), ""));
    EXPECT_FALSE(fileExists(tmp.file("empty.png")));
}

TEST_F(ImageTest, MemoryRoundTripAndGarbageKeepsTheTarget) {
    ofPixels px = asymmetric(4);
    ofBuffer buf;
    ASSERT_TRUE(ofSaveImage(px, buf, OF_IMAGE_FORMAT_PNG));
    ofPixels back;
    ASSERT_TRUE(ofLoadImage(back, buf));
    EXPECT_EQ(back, px);

    // Even at low quality, the in-memory JPEG must hold more than 100 bytes.
    ofBuffer jpeg;
    ASSERT_TRUE(ofSaveImage(px, jpeg, OF_IMAGE_FORMAT_JPEG, OF_IMAGE_QUALITY_LOW));
    ASSERT_GT(jpeg.size(), 100u);

    // Damaged data: the target keeps its content.
    ofPixels target = px;
    ofBuffer damaged = buf;
    // Every third byte from offset 40 on is flipped, leaving the first 40 bytes intact, so the
    // data looks like the start of a PNG but cannot decode.
    for (std::size_t i = 40; i < damaged.size(); i += 3) damaged.getData()[i] ^= 0x5A;
    EXPECT_FALSE(ofLoadImage(target, damaged));
    EXPECT_EQ(target, px);
    EXPECT_FALSE(ofLoadImage(target, ofBuffer("not a picture at all")));
    // The empty buffer and the missing file also fail, and the check after shows none of these
    // failed loads touched the target.
    EXPECT_FALSE(ofLoadImage(target, ofBuffer()));
    EXPECT_FALSE(ofLoadImage(target, "missing.png"));
    EXPECT_EQ(target, px);
}

// The encoded black 64x64 picture is cut at 2 bytes, 20 bytes, half its length and two bytes short
// of the end; a partial decode is allowed, but any allocated result must be exactly width times
// height times channels in size.
TEST_F(ImageTest, TruncatedJpegNeverCrashes) {
    ofPixels px;
    px.allocate(64, 64, 3);
    ofBuffer jpeg;
    ASSERT_TRUE(ofSaveImage(px, jpeg, OF_IMAGE_FORMAT_JPEG));
    for (std::size_t cut : {std::size_t(2), std::size_t(20), jpeg.size() / 2, jpeg.size() - 2}) {
        ofPixels out;
        ofLoadImage(out, ofBuffer(jpeg.getData(), cut));   // may decode partly, must not crash
        if (out.isAllocated()) {
            EXPECT_EQ(out.size(), std::size_t(out.getWidth()) * out.getHeight() * out.getNumChannels());
        }
    }
}

// ---- ofImage without a context ---------------------------------------------------------------

TEST_F(ImageTest, ImageReportsSizesWithoutContext) {
    // Without a GL context the image still loads its pixels and reports size, type and colours,
    // while draw calls, one with a negative width, do nothing.
    ASSERT_TRUE(ofSaveImage(asymmetric(4), "brush.png"));
    ofImage img;
    ASSERT_TRUE(img.loadImage("brush.png"));
    EXPECT_EQ(img.getWidth(), 5);
    EXPECT_EQ(img.getHeight(), 3);
    EXPECT_EQ(img.getImageType(), OF_IMAGE_COLOR_ALPHA);
    EXPECT_EQ(img.getColor(0, 0), ofColor(255, 0, 0, 255));
    img.draw(0, 0);   // no context: nothing happens
    img.draw(0, 0, -5, 3);
}

// The SVG load fails, and the earlier 4x4 content is dropped rather than kept, leaving width and
// height at zero.
TEST_F(ImageTest, FailedLoadLeavesAnEmptyImage) {
    ofImage img;
    img.allocate(4, 4, OF_IMAGE_COLOR);
    ASSERT_TRUE(img.isAllocated());
    std::ofstream(tmp.file("fake.svg")) << "<svg xmlns='http://www.w3.org/2000/svg'/>";
    EXPECT_FALSE(img.loadImage("fake.svg"));
    EXPECT_FALSE(img.isAllocated());
    EXPECT_EQ(img.getWidth(), 0);
    EXPECT_EQ(img.getHeight(), 0);
    img.draw(0, 0, 10, 10);
}

// 1/2 is 0 in integer division, so the first call asks for 0x0 and is ignored, as are the zero and
// negative widths; resizing an empty image leaves it empty, while 6x4 on a real one works.
TEST_F(ImageTest, ResizeBelowOnePixelDoesNothing) {
    ofImage img;
    img.allocate(1, 1, OF_IMAGE_COLOR_ALPHA);
    img.resize(img.getWidth() / 2, img.getHeight() / 2);
    EXPECT_EQ(img.getWidth(), 1);
    img.resize(0, 5);
    img.resize(-3, 5);
    EXPECT_EQ(img.getWidth(), 1);
    EXPECT_EQ(img.getHeight(), 1);
    ofImage empty;
    empty.resize(10, 10);
    EXPECT_FALSE(empty.isAllocated());
    img.resize(6, 4);
    EXPECT_EQ(img.getWidth(), 6);
    EXPECT_EQ(img.getHeight(), 4);
}

// Copy construction and assignment give separate storage: writing to b leaves a as it was, and
// clearing c leaves b allocated.
TEST_F(ImageTest, CopiesAreIndependent) {
    ofImage a;
    a.setFromPixels(asymmetric(3));
    ofImage b = a;
    b.setColor(0, 0, ofColor(1, 2, 3));
    b.update();
    EXPECT_EQ(a.getColor(0, 0), ofColor(255, 0, 0));
    EXPECT_EQ(b.getColor(0, 0), ofColor(1, 2, 3));
    ofImage c;
    c = b;
    c.clear();
    EXPECT_TRUE(b.isAllocated());
}

// saveImage creates the out folder, and the constructor that takes a path loads the same pixels
// back.
TEST_F(ImageTest, SaveImageRoundTrip) {
    ofImage img;
    img.setFromPixels(asymmetric(3));
    ASSERT_TRUE(img.saveImage("out/pic.png"));
    ofImage back("out/pic.png");
    EXPECT_EQ(back.getPixelsRef(), img.getPixelsRef());
}

// ---- pictures decoded ahead ------------------------------------------------------------------

namespace {

// The prefetch queue and its byte cap are process-wide, so TearDown drops anything still held and
// restores the default cap before the usual folder reset, keeping later tests independent.
class PrefetchTest : public ImageTest {
protected:
    void TearDown() override {
        ofDropPrefetchedPictures();
        ofSetPrefetchByteCap(OF_PREFETCH_BYTE_CAP);
        ImageTest::TearDown();
    }
    // Waits (10 s at most) until no prefetched picture is queued or decoding.
    static void waitForDecodes() {
        // Polls every millisecond up to 10000 times, then fails the test if any decode is still
        // running.
        for (int i = 0; i < 10000 && ofPrefetchedPictures().decoding > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ofPrefetchedPictures().decoding, 0u);
    }
    // A picture whose every pixel depends on `seed`.
    static ofPixels pattern(int w, int h, int channels, int seed) {
        ofPixels px;
        px.allocate(w, h, channels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.setColor(x, y, ofColor((x * 7 + seed) % 256, (y * 5 + seed * 3) % 256, (x * y + seed) % 256,
                                          (x + y + seed) % 256));
        return px;
    }
    // EXPECT rather than ASSERT lets this helper return a value and be used inside expressions.
    static ofPixels plainLoad(const std::string& path) {
        ofPixels px;
        EXPECT_TRUE(ofLoadImage(px, path)) << path;
        return px;
    }
};

}  // namespace

TEST_F(PrefetchTest, APrefetchedPictureIsThePlainLoadAndIsHandedOutOnce) {
    ASSERT_TRUE(ofSaveImage(pattern(96, 64, 4, 1), "a.png"));
    ASSERT_TRUE(ofSaveImage(pattern(96, 64, 3, 2), "b.jpg"));
    ASSERT_TRUE(ofSaveImage(pattern(40, 30, 3, 3), "dir/c.png"));
    const std::vector<std::string> names = {"a.png", "b.jpg", "dir/c.png"};
    std::vector<ofPixels> plain;
    for (const std::string& name : names) plain.push_back(plainLoad(name));

    // the last is listed by its full path and loaded by its data-relative one: the same file
    ofPrefetchPictures({"a.png", "b.jpg", tmp.file("dir/c.png")});
    waitForDecodes();
    // All three decodes are finished and none has been taken yet.
    ASSERT_EQ(ofPrefetchedPictures().held, 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ofPixels taken;
        ASSERT_TRUE(ofLoadImage(taken, names[i]));
        EXPECT_EQ(taken, plain[i]) << names[i];
        // Each load takes its picture out of the queue, so held falls by one per load, from 3 down
        // to 0.
        EXPECT_EQ(ofPrefetchedPictures().held, names.size() - 1 - i) << names[i];
    }
    // handed out once: the next loads decode the file again, through ofImage too
    ofImage again;
    ASSERT_TRUE(again.loadImage("a.png"));
    EXPECT_EQ(again.getPixelsRef(), plain[0]);
    EXPECT_EQ(plainLoad("b.jpg"), plain[1]);
}

// One case overwrites the bytes of the same file, the other saves a new picture under the same
// name; either way the prefetched decode must not be handed out once the file on disk differs.
TEST_F(PrefetchTest, AFileChangedAfterThePrefetchIsDecodedAgain) {
    struct Case {
        const char* how;
        bool inPlace;   // rewritten in the same file, or replaced by a new one
    } cases[] = {{"rewritten", true}, {"replaced", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ofSaveImage(pattern(64, 48, 3, 4), "pic.png"));
        ofPrefetchPictures({"pic.png"});
        waitForDecodes();
        const ofPixels changed = pattern(80, 40, 4, 5);
        if (c.inPlace) {
            ofBuffer bytes;
            ASSERT_TRUE(ofSaveImage(changed, bytes, OF_IMAGE_FORMAT_PNG));
            std::ofstream(tmp.file("pic.png"), std::ios::binary | std::ios::trunc)
                .write(bytes.getData(), static_cast<std::streamsize>(bytes.size()));
        } else {
            ASSERT_TRUE(ofSaveImage(changed, "pic.png"));
        }
        ofPixels loaded;
        ASSERT_TRUE(ofLoadImage(loaded, "pic.png")) << c.how;
        EXPECT_EQ(loaded, changed) << c.how;
        // Dropping between cases makes the second case start with nothing held.
        ofDropPrefetchedPictures();
    }
}

// The child exits with 1 if either load succeeded or left pixels allocated; the pattern is
// anchored only at its start, so the prefetch itself must print nothing before the two usual load
// errors.
TEST_F(PrefetchTest, APrefetchThatFailsSaysNothingAndTheLoadReportsAsAlways) {
    EXPECT_EXIT(
        {
            std::ofstream(tmp.file("bad.png"), std::ios::binary) << "not a picture at all";
            ofPrefetchPictures({"gone.png", "bad.png"});
            for (int i = 0; i < 10000 && ofPrefetchedPictures().decoding > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ofPixels px;
            const bool loadedGone = ofLoadImage(px, "gone.png");
            const bool loadedBad = ofLoadImage(px, "bad.png");
            std::exit(loadedGone || loadedBad || px.isAllocated() ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        "^image \"gone.png\": missing or empty file\nimage \"bad.png\": could not decode\n");
}

TEST_F(PrefetchTest, DroppingFreesWhatWasNotTaken) {
    ASSERT_TRUE(ofSaveImage(pattern(64, 48, 3, 6), "taken.png"));
    ASSERT_TRUE(ofSaveImage(pattern(64, 48, 3, 7), "left.png"));
    // The 2000x1500 picture is large enough that decodes are still running when the drop below is
    // called.
    ASSERT_TRUE(ofSaveImage(pattern(2000, 1500, 3, 8), "big.png"));
    const ofPixels left = plainLoad("left.png");
    ofPrefetchPictures({"taken.png", "left.png"});
    waitForDecodes();
    ofPixels px;
    ASSERT_TRUE(ofLoadImage(px, "taken.png"));
    ofDropPrefetchedPictures();
    EXPECT_EQ(ofPrefetchedPictures().held, 0u);
    EXPECT_EQ(plainLoad("left.png"), left);

    // also while decodes still run or wait for a worker
    ofPrefetchPictures({"big.png", "big.png", "big.png", "big.png", "big.png", "big.png"});
    ofDropPrefetchedPictures();
    EXPECT_EQ(ofPrefetchedPictures().held, 0u);
    // Right after the drop, nothing is held and nothing is decoding, so the drop has waited for or
    // ended the running decodes.
    EXPECT_EQ(ofPrefetchedPictures().decoding, 0u);
}

// Eight pictures of one size under a cap of two and a half of them: decoding ahead holds two, a load
// that takes one lets one more be decoded and no more, a load of a picture the cap holds back gets
// its picture at once (it decodes it itself) and the drop ends the workers that wait for room.
TEST_F(PrefetchTest, DecodingAheadStaysUnderTheByteCapAndNeverHoldsUpALoad) {
    // One picture is 120*80*3 = 28800 bytes, so the cap of 72000 leaves room for two decoded
    // pictures but not a third.
    const int w = 120, h = 80;
    const std::size_t picture = static_cast<std::size_t>(w) * h * 3;
    const std::size_t cap = picture * 5 / 2;
    std::vector<std::string> names;
    std::vector<ofPixels> plain;
    for (int i = 0; i < 8; ++i) {
        names.push_back("cap" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(ofSaveImage(pattern(w, h, 3, 20 + i), names.back()));
        plain.push_back(plainLoad(names.back()));
        // Each plain load must be exactly that size, or the cap arithmetic below would not hold.
        ASSERT_EQ(plain.back().size(), picture);
    }
    ofSetPrefetchByteCap(cap);
    ofPrefetchPictures(names);
    // until the cap holds the decoding back, or everything is decoded (10 s at most); the bytes held
    // stay under the cap all the while
    std::size_t most = 0;
    // Polls up to 100000 times, 100 microseconds apart (about ten seconds), records the most bytes
    // seen and returns once decoding is held back or nothing is decoding.
    auto settle = [&most] {
        for (int i = 0; i < 100000; ++i) {
            const ofPrefetchCount c = ofPrefetchedPictures();
            most = std::max(most, c.bytes);
            if (c.heldBack || c.decoding == 0) return c;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return ofPrefetchedPictures();
    };
    ofPrefetchCount c = settle();
    EXPECT_LE(most, cap);
    EXPECT_TRUE(c.heldBack);
    EXPECT_LE(c.bytes, cap);
    EXPECT_EQ(c.bytes, 2 * picture);
    // held also counts pictures queued or still decoding, so held minus decoding is the finished
    // ones, two here.
    EXPECT_EQ(c.held - c.decoding, 2u) << "decoded and not taken";

    ofPixels px;
    // Taking one frees its 28800 bytes, so exactly one more is decoded: bytes return to 57600 and
    // 7 of the 8 remain held.
    ASSERT_TRUE(ofLoadImage(px, names[0]));
    EXPECT_EQ(px, plain[0]);
    c = settle();
    EXPECT_LE(most, cap);
    EXPECT_TRUE(c.heldBack);
    EXPECT_EQ(c.bytes, 2 * picture);
    EXPECT_EQ(c.held, 7u);

    // the last waits behind the cap: its load does not wait for room
    withinSeconds(20, [&] {
        ofPixels last;
        EXPECT_TRUE(ofLoadImage(last, names[7]));
        EXPECT_EQ(last, plain[7]);
    }, "a load of a picture the cap holds back");
    // the pictures decoded meanwhile are still the plain loads
    ASSERT_TRUE(ofLoadImage(px, names[1]));
    EXPECT_EQ(px, plain[1]);
    // The drop has to return within 20 seconds even though workers are still waiting for room
    // under the cap.
    withinSeconds(20, [] { ofDropPrefetchedPictures(); }, "dropping while decodes wait for room");
    c = ofPrefetchedPictures();
    EXPECT_EQ(c.held, 0u);
    EXPECT_EQ(c.bytes, 0u);
}
