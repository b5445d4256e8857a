// The status overlay as the window shows it after a frame of the road: the prompt in the overlay font
// and the statistics in bitmap text, upright, where they belong, the same pixels as the kit's own
// text drawn into a buffer; and inside the preview panel when the panel is shown.

#include <gtest/gtest.h>

#include "glApp.h"
#include "glEnvironment.h"
#include "pictures.h"

namespace {

const int W = 320, H = 180;
GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_overlay_");

// A pixel of the overlay's colour (164, 16, 52) over black, antialiased edges included.
bool ink(const ofColor& c) { return c.r > 40 && c.r > 2 * c.g; }

struct InkBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    std::vector<int> rows;  // ink per row, from y0
};

InkBox inkBox(const ofPixels& p, int fromX = 0, int toX = -1, int toY = -1) {
    InkBox b;
    if (toX < 0) toX = p.getWidth();
    if (toY < 0) toY = p.getHeight();
    for (int y = 0; y < toY; y++)
        for (int x = fromX; x < toX; x++)
            if (ink(p.getColor(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                b.count++;
            }
    for (int y = b.y0; y <= b.y1; y++) {
        int n = 0;
        for (int x = fromX; x < toX; x++) n += ink(p.getColor(x, y));
        b.rows.push_back(n);
    }
    return b;
}

// A row of capital Ts is upright when its inkiest row (the bars) is at the top of the ink and the stems
// below are narrow; upside down the bars are at the bottom.
void expectUprightTs(const InkBox& b, const std::string& where) {
    ASSERT_GT(b.count, 0) << where;
    const auto widest = std::max_element(b.rows.begin(), b.rows.end()) - b.rows.begin();
    EXPECT_LT(widest, static_cast<long>(b.rows.size()) / 4) << where << ": the bars are not at the top";
    EXPECT_LT(b.rows.back() * 3, b.rows[static_cast<size_t>(widest)]) << where << ": the stems are not below";
}

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        a = new tarvionex();
        setSize(*a, W, H);
        startRoad(*a);
        a->loadOverlayFont();
        a->showPreview = false;
        ofSetFrameNumForTest(0);
        ofSetMeasuredFrameRateOverride(30);
    }
    void TearDown() override {
        ofSetMeasuredFrameRateOverride(0);
        app = nullptr;
        delete a;
    }
    ofPixels frame() {
        gl.context->prepareFrame();
        a->draw();
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    // What the kit draws by itself into a black buffer of the window's size.
    template <typename Draw>
    ofPixels reference(Draw draw) {
        ofFbo fbo;
        fbo.allocate(W, H);
        fbo.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(a->infoColor);
        draw();
        ofSetColor(255);
        fbo.end();
        return shown(fbo);
    }
    tarvionex* a = nullptr;
};

TEST_F(Overlay, PromptIsUprightAndMatchesTheKitsFont) {
    ASSERT_TRUE(a->overlayFont.isLoaded());
    a->promptOpen = true;
    a->promptName = "TTTT";  // no parameter starts so: the prompt line alone
    const ofPixels window = frame();

    const float x = W * 0.19f - 1, y = H / 5 - 1;
    const std::string text = a->overlayPromptText(0);
    const ofPixels expected = reference([&] { a->overlayFont.drawString(text, x, y); });
    EXPECT_PIXELS_EQ(window, expected);

    const InkBox b = inkBox(window);
    expectUprightTs(b, "prompt");
    // baseline at y: ink above it, starting near x
    EXPECT_LE(b.y1, y + 1);
    EXPECT_GE(b.y0, y - a->overlayFont.getAscenderHeight() - 1);
    EXPECT_NEAR(b.x0, x + a->overlayFont.stringWidth("  ") , 4);
}

TEST_F(Overlay, StatisticsInBitmapTextAreUpright) {
    a->showInfo = true;
    testing::internal::CaptureStdout();
    const ofPixels window = frame();
    testing::internal::GetCapturedStdout();
    const std::string text = a->overlayStatisticsText();  // the same timings the frame showed
    const ofPixels expected = reference([&] { ofDrawBitmapString(text, W / 2, H / 4); });
    EXPECT_PIXELS_EQ(window, expected);

    // "FPS" starts the block: its F has the bar on top and on the left
    const InkBox f = inkBox(window, W / 2, W / 2 + 5, H / 4 + 4);
    ASSERT_GT(f.count, 0);
    EXPECT_LE(f.y1, H / 4);
    expectUprightTs(f, "F of FPS");
}

TEST_F(Overlay, PromptCompletionListIsTrimmedToThePicture) {
    a->promptOpen = true;  // an empty name lists every parameter, far below the bottom edge
    const ofPixels window = frame();
    const float x = W * 0.19f - 1, y = H / 5 - 1;
    const std::string text = a->overlayPromptText(0);
    const ofPixels expected = reference([&] { a->overlayFont.drawString(text, x, y); });
    EXPECT_PIXELS_EQ(window, expected);
}

// The macro-name bar (red) and the GIF bar (grey 100) blink on even frames across the top 25 rows; the
// typed name is written in green from the middle of the picture, its cursor on frames 6..9 of 10.
TEST_F(Overlay, BarsAndTypedMacroName) {
    struct Case {
        bool typing, gif;
        uint64_t frame;
        ofColor bar;
    };
    const ofColor black(0, 0, 0), red(255, 0, 0), grey(100, 100, 100);
    for (const Case& c : {Case{true, false, 4, red}, Case{true, false, 5, black}, Case{false, true, 2, grey},
                          Case{false, true, 3, black}}) {
        a->macroNameTyping = c.typing;
        a->typedMacroName = "TTTT";
        a->gifCapturing = c.gif;
        a->gifStartFrame = 0;
        ofSetFrameNumForTest(c.frame);
        const ofPixels window = frame();
        for (int x : {0, W / 4, W - 1})
            for (int y : {0, 24}) EXPECT_EQ(window.getColor(x, y), c.bar) << c.frame << " at " << x << "," << y;
        EXPECT_EQ(window.getColor(0, 25), black) << c.frame;
        if (c.typing) {
            // green text of the typed name, upright, right of and above the middle
            ofPixels green = window;
            int count = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const ofColor p = window.getColor(x, y);
                    const bool g = y >= 25 && p.g > 60 && p.r < p.g / 2;
                    count += g;
                    green.setColor(x, y, g ? ofColor(164, 16, 52) : black);
                }
            EXPECT_GT(count, 0) << c.frame;
            const InkBox b = inkBox(green);
            EXPECT_GE(b.x0, W / 2);
            EXPECT_LE(b.y1, H / 2 + 1);
            expectUprightTs(b, "typed name");
        }
    }
}

// In dual display with the preview panel the overlay is drawn inside the panel, scaled to it.
TEST_F(Overlay, InsideThePreviewPanel) {
    // an output of half the window beside its panel
    delete a;
    a = new tarvionex();
    setSize(*a, 160, 90);
    startRoad(*a);
    a->loadOverlayFont();
    a->dualDisplay = true;
    a->mirrorCopy = false;
    a->showPreview = true;
    a->previewWidth = 80;  // scale 0.5, panel at x 160..240
    a->promptOpen = true;
    a->promptName = "TTTT";
    const ofPixels window = frame();
    const InkBox b = inkBox(window, 160, W);
    ASSERT_GT(b.count, 0);
    EXPECT_EQ(inkBox(window, 0, 160).count, 0);
    EXPECT_GE(b.x0, 160);
    EXPECT_LT(b.x1, 240);
    EXPECT_LT(b.y1, 45);
    expectUprightTs(b, "prompt in the panel");
}

}  // namespace
