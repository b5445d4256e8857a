// The Glitch, Lines, Agents, Fractal and Print scenes as the frame road shows them, in a small hidden
// window: each scene in layer 0 and in layer 1 draws something, stands upright, and shows the same
// picture in both layers; plus the pictures each scene's own parameters promise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scenes/agents.h"
#include "scenes/fractal.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "scenes/glitch.h"
#include "scenes/lines.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "scenes/print.h"
#include "tarvionex.h"
#include "testScene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 320, H = 180;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glscenes_");

// Seeds the one generator right before the scene draws, so that the scene draws the same numbers in
// whichever layer it sits, whatever the road drew before it.
class Seeded : public TestScene {
public:
    Seeded(AbstractApp* app, Scene* inner, unsigned seed) : TestScene(app, inner->name), inner(inner), seed(seed) {}
    void draw() override {
        ofSeedRandom(seed);
        inner->draw();
    }
    Scene* inner;
    unsigned seed;
};

int brightness(const ofColor& c) { return std::max({c.r, c.g, c.b}); }

// Pixels brighter than `above` in a rectangle of the picture.
int litPixels(const ofPixels& p, int x0, int y0, int x1, int y1, int above = 40) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, int(p.getHeight())); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, int(p.getWidth())); ++x)
            if (brightness(p.getColor(x, y)) > above) n++;
    return n;
}

int litPixels(const ofPixels& p) { return litPixels(p, 0, 0, int(p.getWidth()), int(p.getHeight())); }

// Number of pixels whose colours differ by more than `tolerance`.
int differingPixels(const ofPixels& a, const ofPixels& b, int tolerance) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
    int n = 0;
    for (int y = 0; y < int(a.getHeight()); ++y)
        for (int x = 0; x < int(a.getWidth()); ++x)
            if (maxDiff(a.getColor(x, y), b.getColor(x, y)) > tolerance) n++;
    return n;
}

// Mean x and y of the lit pixels: where the ink sits.
ofVec2f inkCentre(const ofPixels& p, int above = 40) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < int(p.getHeight()); ++y)
        for (int x = 0; x < int(p.getWidth()); ++x)
            if (brightness(p.getColor(x, y)) > above) {
                sx += x;
                sy += y;
                n++;
            }
    return n ? ofVec2f(float(sx / n), float(sy / n)) : ofVec2f(-1, -1);
}

class GlScenes : public ::testing::Test {
protected:
    void SetUp() override {
        a = new tarvionex();
        setSmallSize(*a, W, H);
        startRoad(*a);
        a->showPreview = false;
        black = new BlackScene(a);
        ofSetMeasuredFrameRateOverride(30);
        ofSetElapsedTimeOverride(0);
    }
    void TearDown() override {
        if (!a) return;
        ofSetMeasuredFrameRateOverride(0);
        ofSetElapsedTimeOverride(-1);
        app = nullptr;
        delete a;
        delete black;
    }
    float& v(int slot) { return a->parameterValues[slot]; }
    float& t(int slot) { return a->parameterTargets[slot]; }
    void setBoth(int slot, float x) { v(slot) = t(slot) = x; }

    // One frame of the road with the scene in the layer; the window as shown.
    ofPixels frame(Scene* scene, int layer) {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        if (layer == 0) {
            a->sceneSlots[0] = scene;
        } else {
            a->sceneSlots[0] = black;
            a->sceneSlots[layer] = scene;
        }
        gl.context->prepareFrame();
        a->draw();
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    // The scene's picture in layer 0 and in layer 1, each drawn from the same seed.
    void bothLayers(Scene* scene, ofPixels& layer0, ofPixels& layer1, unsigned seed = 7) {
        Seeded seeded(a, scene, seed);
        layer0 = frame(&seeded, 0);
        frame(black, 0);  // nothing of the first picture is left in the road's buffers
        layer1 = frame(&seeded, 1);
    }
    // Not black, and the same picture in both layers (the dual layer neither flips nor shifts it).
    void expectSameInBothLayers(Scene* scene, int minLit, int tolerance = 3, int allowedDiffering = 0) {
        ofPixels p0, p1;
        bothLayers(scene, p0, p1);
        EXPECT_GE(litPixels(p0), minLit) << "layer 0 nearly black";
        EXPECT_GE(litPixels(p1), minLit) << "layer 1 nearly black";
        const int differing = differingPixels(p0, p1, tolerance);
        EXPECT_GE(differing, 0);
        EXPECT_LE(differing, allowedDiffering) << "layer 1 differs from layer 0: " << describe(p0, p1);
    }

    tarvionex* a = nullptr;
    BlackScene* black = nullptr;
};

// ------------------------------------------------------------------------------------------- Glitch

// The static the scene must draw for a seed, made on the CPU from the same random numbers: bars (mode
// 0) and squares (mode 2) drawn in order over black.
ofPixels expectedStatic(int mode, bool blackAndWhite, unsigned seed) {
    ofPixels p;
    p.allocate(W, H, 4);
    auto fill = [&](int x0, int y0, int w, int h, int grey) {
        for (int y = std::max(0, y0); y < std::min(H, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(W, x0 + w); ++x)
                p.setColor(x, y, ofColor(grey, grey, grey, 255));
    };
    fill(0, 0, W, H, 0);
    auto grey = [&] { return blackAndWhite ? truncToInt(ofRandom(0, 2)) * 255 : truncToInt(ofRandom(0, 255)); };
    ofSeedRandom(seed);
    if (mode == 0) {
        for (int i = 0; i < 100; i++) {
            int h = truncToInt(ofRandom(0, float(H / 4)));
            int x = truncToInt(ofRandom(0, float(W)));
            int y = truncToInt(ofRandom(0, float(H)));
            int g = grey();
            if (x < W / 2)
                fill(x, y - h / 2, W, h, g);
            else
                fill(0, y - h / 2, x, h, g);
        }
    } else {
        for (int i = 0; i < 1000; i++) {
            int x = truncToInt(ofRandom(0, float(W)));
            int y = truncToInt(ofRandom(0, float(H)));
            fill(x - 2, y - 2, 5, 5, grey());
        }
    }
    return p;
}

TEST_F(GlScenes, GlitchDrawsTheStaticOfItsRandomNumbersUprightInBothLayers) {
    Glitch glitch(a);
    struct Case {
        float mode;
        float thresh;
        int drawnAs;  // 0 bars, 2 squares
    } cases[] = {{0, 0, 0}, {-0.5f, 1, 0}, {2.7f, 0, 2}, {2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("glitch_mode " + std::to_string(c.mode) + " glitch_thresh " + std::to_string(c.thresh));
        setBoth(P::glitch_mode, c.mode);
        setBoth(P::glitch_thresh, c.thresh);
        ofPixels p0, p1;
        bothLayers(&glitch, p0, p1, 11);
        const ofPixels want = expectedStatic(c.drawnAs, c.thresh != 0, 11);
        // untextured rectangles on whole pixels: exact up to the 8-bit round trip of the passes
        EXPECT_EQ(differingPixels(p0, want, 1), 0) << "layer 0: " << describe(p0, want);
        EXPECT_EQ(differingPixels(p1, want, 1), 0) << "layer 1: " << describe(p1, want);
        EXPECT_GT(litPixels(p0), W * H / 20);
    }
}

TEST_F(GlScenes, GlitchStripesRunTopToBottomAndThresholdGivesOnlyBlackAndWhite) {
    Glitch glitch(a);
    setBoth(P::glitch_mode, 1);
    setBoth(P::glitch_thresh, 1);
    ofPixels p = frame(&glitch, 0);
    int lit = 0;
    for (int x = 0; x < W; ++x) {
        const ofColor top = p.getColor(x, 0);
        for (int y = 1; y < H; ++y) ASSERT_EQ(p.getColor(x, y), top) << "column " << x << " row " << y;
        ASSERT_TRUE(brightness(top) == 0 || (top.r == 255 && top.g == 255 && top.b == 255)) << rgbText(top);
        if (top.r == 255) lit++;
    }
    EXPECT_GT(lit, 10);
}

TEST_F(GlScenes, GlitchModeThreeDrawsNothingAndSquaresPileUp) {
    Glitch glitch(a);
    setBoth(P::glitch_mode, 1);
    const ofPixels stripes = frame(&glitch, 0);
    setBoth(P::glitch_mode, 3);
    EXPECT_EQ(differingPixels(frame(&glitch, 0), stripes, 1), 0) << "mode 3 must leave the last frame";
    // squares are drawn over what the scene buffer holds: the stripes stay around them
    setBoth(P::glitch_mode, 2);
    const ofPixels squares = frame(&glitch, 0);
    const int unchanged = W * H - differingPixels(squares, stripes, 1);
    EXPECT_GT(unchanged, W * H / 4);
}

TEST_F(GlScenes, GlitchSpaceKeyThrowsValuesOnly) {
    Glitch glitch(a);
    setBoth(P::glitch_mode, 0.5f);
    setBoth(P::glitch_thresh, 0.5f);
    for (int i = 0; i < 20; i++) {
        glitch.keyPressed(32);
        const float m = v(P::glitch_mode), th = v(P::glitch_thresh);
        EXPECT_TRUE(m == 0 || m == 1 || m == 2 || m == 3) << m;
        EXPECT_TRUE(th == 0 || th == 1) << th;
    }
    EXPECT_EQ(t(P::glitch_mode), 0.5f);
    EXPECT_EQ(t(P::glitch_thresh), 0.5f);
    v(P::glitch_mode) = 0.5f;
    glitch.keyPressed('a');
    EXPECT_EQ(v(P::glitch_mode), 0.5f);
}

}  // namespace

// ------------------------------------------------------------------------------------------ Fractal

namespace {

// Dark pixels of one row within `half` pixels of the centre column.
int darkAcross(const ofPixels& p, int y, int half) {
    int n = 0;
    for (int x = W / 2 - half; x < W / 2 + half; ++x)
        if (brightness(p.getColor(x, y)) < 40) n++;
    return n;
}

// Writes the fractal program's two files into a folder.
void writeProgram(const fs::path& folder, const std::string& fragBody) {
    fs::create_directories(folder);
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin" / "shaders" / "fractals.vert", folder / "fractals.vert",
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / "fractals.frag") << fragBody;
}

std::string solidProgram(const char* rgb) {
    return std::string("#version 150\nuniform vec4 globalColor;\nuniform float mode;\nout vec4 fragColor;\n"
                       "void main() { fragColor = vec4(") + rgb + ", 1.0) * globalColor; }\n";
}

}  // namespace

TEST_F(GlScenes, FractalStandsOnEndUprightInBothLayers) {
    Fractal fractal(a);
    expectSameInBothLayers(&fractal, W * H / 4);
    // The real axis runs up the frame: the wide main cardioid lies above the centre, the narrow
    // period-two bulb the same distance below it. Upside down the widths would swap.
    ofPixels p = frame(&fractal, 0);
    const int above = darkAcross(p, H / 2 - int(0.115f * H), 45);
    const int below = darkAcross(p, H / 2 + int(0.115f * H), 45);
    EXPECT_GT(above, below + 15) << "dark across the cardioid row " << above << ", across the bulb row " << below;
    // far from the set the bands fade out; near it they are bright
    EXPECT_LT(brightness(p.getColor(2, 2)), 60);
}

// With and without a data folder: the program files sit beside it either way.
TEST_F(GlScenes, FractalRebuildsItsProgramWhenTheFilesChange) {
    for (bool dataFolder : {true, false}) {
        SCOPED_TRACE(dataFolder ? "with a data folder" : "without a data folder");
        const fs::path root = fs::temp_directory_path() / ("tvx_fractal_" + std::to_string(getpid()));
        if (dataFolder) fs::create_directories(root / "data");
        writeProgram(root / "shaders", solidProgram("1.0, 0.0, 0.0"));
        ofSetDataPathRoot((root / "data").string() + "/");
        ofFbo out;
        out.allocate(W, H);
        auto picture = [&](Fractal& f) {
            out.begin(true);
            ofClear(40, 40, 40, 255);
            f.draw();
            out.end();
            return shown(out).getColor(W / 3, H / 3);
        };
        {
            Fractal fractal(a);
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(255, 0, 0)));
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(255, 0, 0)));
            writeProgram(root / "shaders", solidProgram("0.0, 1.0, 0.0"));
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(0, 255, 0))) << "an edit shows at the next frame";
            writeProgram(root / "shaders", "#version 150\nthis does not compile\n");
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(0, 0, 0))) << "a broken program leaves black";
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(0, 0, 0)));
            fs::remove(root / "shaders" / "fractals.frag");
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(0, 0, 0))) << "a missing program leaves black";
            writeProgram(root / "shaders", solidProgram("0.0, 0.0, 1.0"));
            EXPECT_EQ(rgbText(picture(fractal)), rgbText(ofColor(0, 0, 255))) << "and it comes back when repaired";
        }
        ofSetDataPathRoot((gl.root / "data").string() + "/");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

// -------------------------------------------------------------------------------------------- Lines

namespace {

// One attractor at (x, y) pulling with full strength; the others far outside the frame.
void oneAttractor(Lines& lines, float x, float y) {
    for (ofVec4f& at : lines.attractors) at = ofVec4f(-100000, -100000, 0, 1);
    lines.attractors[0] = ofVec4f(x, y, 0, 1);
}

}  // namespace

TEST_F(GlScenes, LinesBulgeAwayFromTheirAttractorUprightInBothLayers) {
    Lines lines(a);
    setBoth(P::lines_yres, 0.5f);  // a line every 10 pixels at this height
    setBoth(P::lines_zWeight, 0);
    oneAttractor(lines, W / 4, H / 4);
    expectSameInBothLayers(&lines, W * 5);
    ofPixels p = frame(&lines, 0);
    // lines spread apart about the attractor (top left): fewer lit pixels there than in the boxes
    // mirrored top to bottom and left to right
    const int near = litPixels(p, W / 4 - 20, H / 4 - 15, W / 4 + 20, H / 4 + 15);
    const int mirroredVertically = litPixels(p, W / 4 - 20, 3 * H / 4 - 15, W / 4 + 20, 3 * H / 4 + 15);
    const int mirroredHorizontally = litPixels(p, 3 * W / 4 - 20, H / 4 - 15, 3 * W / 4 + 20, H / 4 + 15);
    EXPECT_LT(near * 10, mirroredVertically * 8) << near << " vs " << mirroredVertically;
    EXPECT_LT(near * 10, mirroredHorizontally * 8) << near << " vs " << mirroredHorizontally;
    EXPECT_GT(near, 0);
}

TEST_F(GlScenes, LinesWithoutSpacingDrawBlackAndReturn) {
    Lines lines(a);
    for (float yres : {-1.0f, 0.001f, std::nanf("")}) {
        SCOPED_TRACE(yres);
        setBoth(P::lines_yres, yres);
        setBoth(P::lines_ySquare, 1);
        EXPECT_EQ(litPixels(frame(&lines, 0)), 0);
    }
}

// ------------------------------------------------------------------------------------------- Agents

TEST_F(GlScenes, AgentsFlyWhereTheirPositionSaysUprightInBothLayers) {
    setBoth(P::agentNb, 1);
    setBoth(P::agentNbShapes, 6);
    setBoth(P::agentShapeNb, 5);
    setBoth(P::agentShapeNbRand, 0);
    setBoth(P::agentFill, 1);
    Agents agents(a);
    ASSERT_EQ(agents.agents.size(), 1u);
    agents.update();
    // right of and above the centre (y grows downward), near the viewer: nearly white
    Agent& ag = agents.agents[0];
    ag.position = ofVec3f(0.6f, -0.4f, -0.5f);
    ag.groupScale = 0.3f;
    expectSameInBothLayers(&agents, 200);
    ofPixels p = frame(&agents, 0);
    const ofVec2f ink = inkCentre(p);
    EXPECT_GT(ink.x, W / 2 + 15) << ink.x;
    EXPECT_LT(ink.y, H / 2 - 10) << ink.y;
    EXPECT_GT(litPixels(p, W / 2, 0, W, H / 2, 200), 100) << "a near group is bright";
    EXPECT_EQ(litPixels(p, 0, H / 2 + 20, W / 2, H), 0);

    // farther away the same group is dimmer (grey 132 at z = -12; the screen's far plane lies at about
    // -15.6 units)
    ag.position = ofVec3f(0.6f, -0.4f, -12);
    p = frame(&agents, 0);
    EXPECT_EQ(litPixels(p, 0, 0, W, H, 140), 0);
    EXPECT_GT(litPixels(p, 0, 0, W, H, 10), 0);
}

// -------------------------------------------------------------------------------------------- Print

namespace {

// The rectangle that holds the lit pixels.
struct InkBox {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // bounds of the lit pixels, inclusive
};

InkBox inkBox(const ofPixels& p, int above = 60) {
    InkBox b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (brightness(p.getColor(x, y)) > above) {
                if (b.x0 < 0 || x < b.x0) b.x0 = x;
                if (x > b.x1) b.x1 = x;
                if (b.y0 < 0) b.y0 = y;
                b.y1 = y;
            }
    return b;
}

}  // namespace

class GlPrint : public GlScenes {
protected:
    void SetUp() override {
        GlScenes::SetUp();
        if (!a) return;
        setBoth(P::randomFont, 0);
        print = new Print(a);
        print->currentFontFamily = "Liberation Sans";
    }
    void TearDown() override {
        delete print;
        GlScenes::TearDown();
    }
    void show(const std::string& text, float size) {
        setBoth(P::fontSize, size);
        print->currentText = text;
        print->updateFont();
    }
    Print* print = nullptr;
};

TEST_F(GlPrint, TextReadsLeftToRightUprightOnItsBaselineInBothLayers) {
    show("MMM ........", 30);
    // Antialiased glyph edges: in layer 0 the scene buffer keeps a partial alpha there, and every pass
    // of the road at its defaults (placement, re-tint, saturation, output, dual copy, post-process
    // copy, window) lays that see-through texel over what its target held (opaque black, or the
    // copy an earlier pass left there), so an edge pixel of coverage a comes out darker than in
    // layer 1, where the dual pass makes it opaque at once: by at most 75 of 255, near a = 0.71.
    // Whole-coverage pixels are equal; a flip or a shift of the text leaves full-white against black.
    expectSameInBothLayers(print, 150, 76);
    ofPixels p = frame(print, 0);
    // the heavy capitals come first, the dots after them: the ink leans to the left of the text
    const InkBox box = inkBox(p);
    const int middle = (box.x0 + box.x1) / 2;
    EXPECT_GT(litPixels(p, 0, 0, middle, H), 3 * litPixels(p, middle, 0, W, H));
    // centred across the frame, standing on the baseline 25 pixels below the middle
    const int baseline = H / 2 + 25;
    EXPECT_NEAR(box.y1, baseline - 1, 2);
    EXPECT_LT(box.y0, baseline - 15);
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, W / 2, 6);
}

TEST_F(GlPrint, GlyphsAreNeitherFlippedNorMirrored) {
    show("F", 80);
    ofPixels p = frame(print, 1);
    const InkBox box = inkBox(p);
    ASSERT_GT(box.x1 - box.x0, 10);
    ASSERT_GT(box.y1 - box.y0, 20);
    const int third = (box.y1 - box.y0) / 3, half = (box.x1 - box.x0) / 2;
    // the bar of an F is at the top, its stem on the left
    const int top = litPixels(p, box.x0, box.y0, box.x1 + 1, box.y0 + third);
    const int bottom = litPixels(p, box.x0, box.y1 - third, box.x1 + 1, box.y1 + 1);
    const int left = litPixels(p, box.x0, box.y0, box.x0 + half, box.y1 + 1);
    const int right = litPixels(p, box.x0 + half, box.y0, box.x1 + 1, box.y1 + 1);
    EXPECT_GT(top, 2 * bottom);
    EXPECT_GT(left, right);
}

TEST_F(GlPrint, GridFillsTheFrameAndScatteredCopiesFollowTheirCount) {
    show("ab", 20);
    setBoth(P::txt_accumulate, 1);
    ofPixels grid = frame(print, 0);
    for (int qx = 0; qx < 2; qx++)
        for (int qy = 0; qy < 2; qy++)
            EXPECT_GT(litPixels(grid, qx * W / 2, qy * H / 2, (qx + 1) * W / 2, (qy + 1) * H / 2), 30)
                << "quadrant " << qx << "," << qy;
    setBoth(P::txt_accumulate, 0);
    setBoth(P::txt_randPosition, 1);
    setBoth(P::nWords, 0);
    EXPECT_EQ(litPixels(frame(print, 0)), 0);
    // each copy's baseline lies 100 pixels below the middle give or take half the frame (the formula
    // is made for a 720-line frame): at this height about half of the copies are seen
    Seeded seeded(a, print, 3);
    setBoth(P::nWords, 1);
    const int one = litPixels(frame(&seeded, 0));
    setBoth(P::nWords, 39.5f);  // forty copies
    const int forty = litPixels(frame(&seeded, 0));
    EXPECT_LE(one, 300);
    EXPECT_GT(forty, 10 * 250);
    setBoth(P::nWords, 1e9f);
    EXPECT_GT(litPixels(frame(print, 0)), 10 * 250);
    // empty text or an unloadable size: black, no grid attempt
    setBoth(P::txt_randPosition, 0);
    setBoth(P::txt_accumulate, 1);
    show("", 20);
    EXPECT_EQ(litPixels(frame(print, 0)), 0);
}
