// Program files that several passes share, drawn on a small picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "needsDisplay.h"
#include "kit/ofMain.h"
#include "glEnvironment.h"
#include "pictures.h"

namespace {

constexpr int W = 32, H = 18;

ofColor fixture(int x, int y) { return ofColor(x * 8, y * 12, 200 - x * 4); }

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glprograms_");

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetDataPathRoot(std::string(TVX_SOURCE_DIR) + "/bin/data/");
        ofPixels p;
        p.allocate(W, H, 4);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) p.setColor(x, y, fixture(x, y));
        picture.loadData(p);
        out.allocate(W, H);
    }
    // draws the fixture through the program with the given settings and returns the picture as shown
    ofPixels run(ofShader& program, float circle, int mode) {
        out.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        program.begin();
        program.setUniform1f("WIDTH", W);
        program.setUniform1f("HEIGHT", H);
        program.setUniform1f("circle", circle);
        program.setUniform1i("mode", mode);
        picture.draw(0, 0);
        program.end();
        out.end();
        return shown(out);
    }
    ofTexture picture;
    ofFbo out;
};

TEST_F(Programs, InvertByModeAndCircle) {
    ofShader invert;
    ASSERT_TRUE(invert.load("../shaders/invert"));
    auto near = [](ofColor a, ofColor b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    auto inverted = [](ofColor c) { return ofColor(255 - c.r, 255 - c.g, 255 - c.b); };
    ofPixels same = run(invert, 0, 0);
    ofPixels all = run(invert, 0, 1);
    ofPixels disc = run(invert, 0.3f, 1);
    ofPixels ring = run(invert, -0.3f, 1);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            ofColor c = fixture(x, y);
            EXPECT_TRUE(near(same.getColor(x, y), c)) << x << "," << y;
            EXPECT_TRUE(near(all.getColor(x, y), inverted(c))) << x << "," << y;
        }
    }
    // centre inside the disc, corner outside it
    EXPECT_TRUE(near(disc.getColor(W / 2, H / 2), inverted(fixture(W / 2, H / 2))));
    EXPECT_TRUE(near(disc.getColor(0, 0), fixture(0, 0)));
    EXPECT_TRUE(near(ring.getColor(W / 2, H / 2), fixture(W / 2, H / 2)));
    EXPECT_TRUE(near(ring.getColor(0, 0), inverted(fixture(0, 0))));
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// The effect programs of the chain's later steps, each drawn alone over a buffer cleared to red.

namespace {

struct Setting {
    const char* name;
    float value;
    bool integer = false;
};

ofPixels flatPicture(ofColor c) {
    ofPixels p;
    p.allocate(W, H, 4);
    p.setColor(c);
    return p;
}

ofPixels fixturePicture() {
    ofPixels p;
    p.allocate(W, H, 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) p.setColor(x, y, fixture(x, y));
    return p;
}

// Number of pixels whose red, green, blue or alpha differ by more than `tolerance`.
int differing(const ofPixels& a, const ofPixels& b, int tolerance) {
    int n = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const ofColor p = a.getColor(x, y), q = b.getColor(x, y);
            n += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)}) > tolerance;
        }
    return n;
}

class EffectPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetDataPathRoot(std::string(TVX_SOURCE_DIR) + "/bin/data/");
        if (!context.ok()) TVX_NEEDS_DISPLAY("no GL context (a hidden 3.2 core window could not be made)");
        out.allocate(W, H);
    }
    // `picture` drawn through a freshly loaded `program` with `settings`, over red
    ofPixels through(const std::string& program, const ofPixels& picture, const std::vector<Setting>& settings) {
        ofShader s;
        EXPECT_TRUE(s.load("../shaders/" + program)) << program;
        ofImage image;
        image.setFromPixels(picture);
        out.begin(true);
        ofClear(255, 0, 0, 255);
        ofSetColor(255);
        s.begin();
        for (const Setting& u : settings) {
            if (u.integer)
                s.setUniform1i(u.name, static_cast<int>(u.value));
            else
                s.setUniform1f(u.name, u.value);
        }
        image.draw(0, 0);
        s.end();
        out.end();
        return shown(out);
    }
    ofTestContext context{W, H};
    ofFbo out;
};

struct ProgramCase {
    const char* program;
    std::vector<Setting> neutral;  // the values at which the program copies its picture exactly
    std::vector<Setting> floats;   // its float uniforms (set to NaN: still a copy)
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const std::vector<ProgramCase>& programCases() {
    static const std::vector<ProgramCase> cases = {
        {"gamma", {{"contrast", 0}, {"gamma", 1}}, {{"contrast", 0}, {"gamma", 0}}},
        {"swapTint", {{"amount", 0}}, {{"amount", 0}}},
        {"depthMap", {{"amount", 0}}, {{"amount", 0}}},
        {"chromaPoint", {{"whitePoint", 1}, {"blackPoint", 0}}, {{"whitePoint", 0}, {"blackPoint", 0}}},
        {"b&w", {{"_mix", 0}, {"steps", 3}, {"offset", 0.2f}, {"forceSaturation", 0.5f}},
         {{"_mix", 0}, {"steps", 0}, {"offset", 0}, {"forceSaturation", 0}}},
        {"illu", {{"gradient", 0.5f}, {"levels", 0}}, {{"gradient", 0}, {"levels", 0}}},
        {"pixellate", {{"WIDTH", W}, {"HEIGHT", H}, {"xresolution", 1, true}, {"yresolution", 0, true}}, {{"WIDTH", 0}, {"HEIGHT", 0}}},
        {"circle2", {{"WIDTH", W}, {"HEIGHT", H}, {"amount", 0}}, {{"WIDTH", 0}, {"HEIGHT", 0}, {"amount", 0}}},
        {"lsd", {{"intensity", 0}, {"remap", 1}, {"WIDTH", W}, {"HEIGHT", H}},
         {{"intensity", 0}, {"remap", 0}, {"WIDTH", 0}, {"HEIGHT", 0}}},
        {"perturbation_old",
         {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 0}, {"evolution", 3e7f}, {"scale", 3e7f}, {"freq", 0.5f},
          {"persistance", 0.5f}, {"hueZ", 0}, {"mode", 0, true}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"intensity", 0}, {"evolution", 0}, {"scale", 0}, {"freq", 0}, {"persistance", 0}, {"hueZ", 0}}},
        {"pnoise",
         {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 0}, {"evolution", 2}, {"freq", 0.5f}, {"persistance", 0.5f},
          {"hueZ", 0.3f}, {"mode", 2, true}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"intensity", 0}, {"evolution", 0}, {"freq", 0}, {"persistance", 0}, {"hueZ", 0}}},
        {"noisecoord", {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 0}, {"freq", 0.3f}, {"evolution", 5}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"intensity", 0}, {"freq", 0}, {"evolution", 0}}},
        {"line", {{"WIDTH", W}, {"HEIGHT", H}, {"da", 0.75f}, {"dx", 0.2f}, {"intensity", 0}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"da", 0}, {"dx", 0}, {"intensity", 0}}},
        {"mandala", {{"WIDTH", W}, {"HEIGHT", H}, {"t", 5}, {"resolution", 0}, {"_border", 0.5f}, {"keepBackground", 0}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"t", 0}, {"resolution", 0}, {"_border", 0}, {"keepBackground", 0}}},
        {"squareMandala", {{"WIDTH", W}, {"HEIGHT", H}, {"t", 5}, {"resolution", 0}, {"_border", 0.5f}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"t", 0}, {"resolution", 0}, {"_border", 0}}},
        {"sharpen", {{"sharpen", 0}, {"nPixels", 3}, {"mode", 1, true}}, {{"sharpen", 0}, {"nPixels", 0}}},
        {"dispose", {{"WIDTH", W}, {"HEIGHT", H}, {"freq", 0.2f}, {"yShift", 0}, {"xShift", 0}},
         {{"WIDTH", 0}, {"HEIGHT", 0}, {"freq", 0}, {"yShift", 0}, {"xShift", 0}}},
        {"hueShift", {{"center", 0.3f}, {"intensity", 0}, {"range", 0.1f}, {"crazyMode", 1}},
         {{"center", 0}, {"intensity", 0}, {"range", 0}, {"crazyMode", 0}}},
        {"hueCraze", {{"n", 1}}, {{"n", 0}}},
        {"hueFilter", {{"hue", 0}}, {{"hue", 0}}},
        {"mappingmask", {{"thresh", 0.5f}, {"mode", 0}, {"WIDTH", W}, {"HEIGHT", H}},
         {{"thresh", 0}, {"mode", 0}, {"WIDTH", 0}, {"HEIGHT", 0}}},
        {"chroma", {{"useTexture", 0}, {"WIDTH", W}, {"HEIGHT", H}, {"hue", 0.4f}, {"gradient", 0}, {"reSaturate", 0}, {"reTint", 0}},
         {{"useTexture", 0}, {"WIDTH", 0}, {"HEIGHT", 0}, {"hue", 0}, {"gradient", 0}, {"reSaturate", 0}, {"reTint", 0},
          {"intensity", 0}, {"saturation", 0}, {"forceBrightness", 0}, {"texOffX", 0}, {"texOffY", 0}}},
        {"circle", {{"WIDTH", W}, {"HEIGHT", H}, {"amount", 0}, {"alpha", 1}}, {{"WIDTH", 0}, {"HEIGHT", 0}, {"amount", 0}}},
    };
    return cases;
}

}  // namespace

// Exact copies at the neutral values, with nothing set (a program bound before any pass set its
// uniforms), and with every float uniform NaN (a fader fed garbage never blanks the picture).
TEST_F(EffectPrograms, NeutralUnsetAndNaNUniformsCopyThePicture) {
    const ofPixels picture = fixturePicture();
    const ofPixels red = flatPicture(ofColor(255, 0, 0, 255));
    for (const ProgramCase& c : programCases()) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(differing(through(c.program, picture, c.neutral), picture, 0), 0) << "neutral";
        std::vector<Setting> nan = c.floats;
        for (Setting& s : nan) s.value = kNaN;
        if (std::string(c.program) == "circle") {
            // the disc program's alpha fades the Cinema tunnel: unset or NaN, nothing shows
            EXPECT_EQ(differing(through(c.program, picture, {}), red, 0), 0) << "unset";
            EXPECT_EQ(differing(through(c.program, picture, nan), red, 0), 0) << "NaN";
            continue;
        }
        EXPECT_EQ(differing(through(c.program, picture, {}), picture, 0), 0) << "unset";
        EXPECT_EQ(differing(through(c.program, picture, nan), picture, 0), 0) << "NaN";
    }
}

// One known change per program at a known setting.
TEST_F(EffectPrograms, KnownSettingsMakeKnownChanges) {
    const ofPixels picture = fixturePicture();
    auto near = [](ofColor a, ofColor b, int tol) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    };
    // shader arithmetic on 8-bit channels: a rounding step either way, and the power of gamma
    const int tol = 2;

    {   // gamma 2 takes the square root of each channel; contrast -1 makes flat mid grey
        const ofPixels g = through("gamma", picture, {{"contrast", 0}, {"gamma", 2}});
        const ofPixels flat = through("gamma", picture, {{"contrast", -1}, {"gamma", 1}});
        for (int y = 0; y < H; y += 5)
            for (int x = 0; x < W; x += 7) {
                const ofColor c = fixture(x, y);
                auto root = [](int v) { return static_cast<int>(std::lround(std::sqrt(v / 255.0) * 255.0)); };
                EXPECT_TRUE(near(g.getColor(x, y), ofColor(root(c.r), root(c.g), root(c.b)), tol)) << x << "," << y;
                EXPECT_TRUE(near(flat.getColor(x, y), ofColor(128, 128, 128), tol)) << x << "," << y;
            }
    }
    {   // white point 0.5 doubles every channel (and clips)
        const ofPixels o = through("chromaPoint", flatPicture(ofColor(40, 100, 200, 255)), {{"whitePoint", 0.5f}, {"blackPoint", 0}});
        EXPECT_TRUE(near(o.getColor(3, 3), ofColor(80, 200, 255), tol));
    }
    {   // black and white at full mix: the luma grey
        const ofPixels o = through("b&w", flatPicture(ofColor(200, 50, 100, 255)), {{"_mix", 1}, {"steps", 1}});
        const int grey = static_cast<int>(std::lround(0.299 * 200 + 0.587 * 50 + 0.114 * 100));
        EXPECT_TRUE(near(o.getColor(5, 5), ofColor(grey, grey, grey), tol)) << o.getColor(5, 5);
    }
    {   // illustration at full strength: two tones, no outline inside a flat area
        const ofPixels o = through("illu", flatPicture(ofColor(0, 0, 200, 255)), {{"gradient", 0}, {"levels", 1}});
        EXPECT_TRUE(near(o.getColor(W / 2, H / 2), ofColor(0, 0, 191), tol)) << o.getColor(W / 2, H / 2);
    }
    {   // cells of 4 x 3 pixels take their middle pixel
        const ofPixels o = through("pixellate", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"xresolution", 4, true}, {"yresolution", 3, true}});
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                ASSERT_TRUE(near(o.getColor(x, y), fixture(x / 4 * 4 + 2, y / 3 * 3 + 1), 0)) << x << "," << y;
    }
    {   // the full disc: corners outside it show the red below, the middle is the picture
        const ofPixels o = through("circle", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"amount", 1}, {"alpha", 1}});
        EXPECT_TRUE(near(o.getColor(0, 0), ofColor(255, 0, 0), tol));
        EXPECT_TRUE(near(o.getColor(W - 1, H - 1), ofColor(255, 0, 0), tol));
        EXPECT_GT(differing(through("circle2", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"amount", 1}}), picture, 4), W * H / 2);
    }
    {   // warps move the picture
        EXPECT_GT(differing(through("lsd", picture, {{"intensity", 0.3f}, {"remap", 1}, {"WIDTH", W}, {"HEIGHT", H}}), picture, 4), W * H / 4);
        EXPECT_GT(differing(through("perturbation_old", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 0.5f}, {"freq", 0.3f}, {"persistance", 0.5f}}), picture, 4), W * H / 4);
        EXPECT_GT(differing(through("noisecoord", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 1}, {"freq", 0.3f}}), picture, 4), W * H / 4);
    }
    {   // turning hues leaves greys alone, and perturbation mode 3 moves nothing
        const ofPixels grey = flatPicture(ofColor(120, 120, 120, 255));
        EXPECT_EQ(differing(through("perturbation_old", grey, {{"intensity", 0.8f}, {"hueZ", 0.7f}, {"mode", 3, true}}), grey, 1), 0);
        EXPECT_EQ(differing(through("hueCraze", grey, {{"n", 2}}), grey, 1), 0);
    }
    {   // Perlin clouds in multiply mode only darken a white picture, somewhere by a lot
        const ofPixels white = flatPicture(ofColor(255, 255, 255, 255));
        const ofPixels o = through("pnoise", white, {{"WIDTH", W}, {"HEIGHT", H}, {"intensity", 1}, {"freq", 0.5f}, {"mode", 1, true}});
        int darkest = 255;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) darkest = std::min(darkest, static_cast<int>(o.getColor(x, y).r));
        EXPECT_LT(darkest, 200);
    }
    {   // to a horizontal line through the middle: every column takes one colour
        const ofPixels o = through("line", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"da", 0}, {"dx", 0}, {"intensity", 1}});
        for (int x = 0; x < W; x++)
            for (int y = 1; y < H; y++) ASSERT_TRUE(near(o.getColor(x, y), o.getColor(x, 0), 0)) << x << "," << y;
        EXPECT_GT(differing(o, picture, 4), W * H / 2);
    }
    {   // mandala: black outside the disc, the pattern inside
        const ofPixels o = through("mandala", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"resolution", 2}, {"keepBackground", 0}});
        EXPECT_TRUE(near(o.getColor(0, 0), ofColor(0, 0, 0), 0));
        EXPECT_GT(differing(o, picture, 4), W * H / 4);
    }
    {   // square mandala: mirror symmetric about both middle lines
        const ofPixels o = through("squareMandala", picture, {{"WIDTH", W}, {"HEIGHT", H}, {"t", 0}, {"resolution", 0.3f}});
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                ASSERT_TRUE(near(o.getColor(x, y), o.getColor(W - 1 - x, y), 1)) << x << "," << y;
                ASSERT_TRUE(near(o.getColor(x, y), o.getColor(x, H - 1 - y), 1)) << x << "," << y;
            }
    }
    {   // sharpen: a flat picture stays, a step gets darker on its dark side
        const ofPixels grey = flatPicture(ofColor(100, 100, 100, 255));
        EXPECT_EQ(differing(through("sharpen", grey, {{"sharpen", 1}, {"nPixels", 1}}), grey, 1), 0);
        ofPixels step = grey;
        for (int y = 0; y < H; y++)
            for (int x = W / 2; x < W; x++) step.setColor(x, y, ofColor(200, 200, 200, 255));
        const ofPixels o = through("sharpen", step, {{"sharpen", 1}, {"nPixels", 1}});
        EXPECT_LT(o.getColor(W / 2 - 1, H / 2).r, 90);
        EXPECT_GT(o.getColor(W / 2, H / 2).r, 210);
    }
    {   // dispose sideways only: rows of one colour each stay, columns do not
        ofPixels rows, columns;
        rows.allocate(W, H, 4);
        columns.allocate(W, H, 4);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                rows.setColor(x, y, ofColor(y * 13, 255 - y * 11, 90, 255));
                columns.setColor(x, y, ofColor(x * 7, 255 - x * 5, (x * 37) % 256, 255));
            }
        const std::vector<Setting> sideways = {{"WIDTH", W}, {"HEIGHT", H}, {"freq", 0.2f}, {"yShift", 0}, {"xShift", 0.8f}};
        EXPECT_EQ(differing(through("dispose", rows, sideways), rows, 1), 0);
        EXPECT_GT(differing(through("dispose", columns, sideways), columns, 4), W * H / 4);
    }
    {   // hue shift around red turns red toward green; blue, far from red, stays
        const ofPixels o = through("hueShift", flatPicture(ofColor(255, 0, 0, 255)), {{"center", 0}, {"intensity", 0.333333f}, {"range", 0.1f}});
        EXPECT_TRUE(near(o.getColor(2, 2), ofColor(0, 255, 0), tol)) << o.getColor(2, 2);
        const ofPixels blue = flatPicture(ofColor(0, 0, 255, 255));
        EXPECT_EQ(differing(through("hueShift", blue, {{"center", 0}, {"intensity", 0.333333f}, {"range", 0.1f}}), blue, 0), 0);
    }
    {   // hue craze n = 2 winds the wheel 8 times: an eighth of the wheel comes back to red
        const ofPixels o = through("hueCraze", flatPicture(ofColor(255, 191, 0, 255)), {{"n", 2}});
        EXPECT_TRUE(near(o.getColor(2, 2), ofColor(255, 0, 0), 4)) << o.getColor(2, 2);
    }
    {   // hue filter on blue: red turns grey, blue stays
        const ofPixels o = through("hueFilter", flatPicture(ofColor(255, 0, 0, 255)), {{"hue", 0.6667f}});
        const int grey = static_cast<int>(std::lround(0.299 * 255));
        EXPECT_TRUE(near(o.getColor(2, 2), ofColor(grey, grey, grey), tol)) << o.getColor(2, 2);
        const ofPixels blue = flatPicture(ofColor(0, 0, 255, 255));
        EXPECT_EQ(differing(through("hueFilter", blue, {{"hue", 0.6667f}}), blue, 1), 0);
    }
    {   // masks: the ellipse keeps the middle and blacks the corners (negative: the other way round);
        // the band keeps the middle rows
        const std::vector<Setting> size = {{"WIDTH", W}, {"HEIGHT", H}};
        auto with = [&](float thresh, float mode) {
            std::vector<Setting> s = size;
            s.push_back({"thresh", thresh});
            s.push_back({"mode", mode});
            return through("mappingmask", picture, s);
        };
        const ofPixels inside = with(0.5f, 2), outside = with(-0.5f, 2), band = with(0.5f, 1);
        EXPECT_TRUE(near(inside.getColor(0, 0), ofColor(0, 0, 0), 0));
        EXPECT_TRUE(near(inside.getColor(W / 2, H / 2), fixture(W / 2, H / 2), 0));
        EXPECT_TRUE(near(outside.getColor(0, 0), fixture(0, 0), 0));
        EXPECT_TRUE(near(outside.getColor(W / 2, H / 2), ofColor(0, 0, 0), 0));
        EXPECT_TRUE(near(band.getColor(5, 0), ofColor(0, 0, 0), 0));
        EXPECT_TRUE(near(band.getColor(5, H / 2), fixture(5, H / 2), 0));
        EXPECT_TRUE(near(band.getColor(5, H - 1), ofColor(0, 0, 0), 0));
    }
    {   // re-tint: full re-tint toward green turns red green; reSaturate -1 turns it grey
        const ofPixels red = flatPicture(ofColor(255, 0, 0, 255));
        const ofPixels green = through("chroma", red, {{"useTexture", 0}, {"hue", 0.333333f}, {"reTint", 1}});
        EXPECT_TRUE(near(green.getColor(2, 2), ofColor(0, 255, 0), tol)) << green.getColor(2, 2);
        const ofPixels grey = through("chroma", red, {{"useTexture", 0}, {"reSaturate", -1}});
        EXPECT_TRUE(near(grey.getColor(2, 2), ofColor(255, 255, 255), tol)) << grey.getColor(2, 2);
    }
    {
        // the picture-bank scene's two programs: a full tint swap takes red to green, a full depth
        // map shows red's brightness as grey
        const ofPixels red = flatPicture(ofColor(255, 0, 0, 255));
        const ofPixels swapped = through("swapTint", red, {{"amount", 1}});
        EXPECT_TRUE(near(swapped.getColor(2, 2), ofColor(0, 255, 0), tol)) << swapped.getColor(2, 2);
        const ofPixels depth = through("depthMap", red, {{"amount", 1}});
        EXPECT_TRUE(near(depth.getColor(2, 2), ofColor(76, 76, 76), tol)) << depth.getColor(2, 2);
    }
}

// Every program the frame pipeline and the picture-bank scene load ships and compiles: the shared set,
// the members read once at start-up, the members read again by the reload key, the scene's two.
TEST_F(EffectPrograms, EveryPipelineProgramShipsAndCompiles) {
    const char* names[] = {
        "alpha", "skew", "skew_selective", "displace_selective", "displace", "noise", "pixellate", "sobel", "sobelHD",
        "gblurHD", "gamma", "invert", "kalei", "chroma", "chromaSepOnly", "circle", "circle2", "lsd",
        "perturbation_old", "pnoise", "tiles",
        "fx", "trapeze", "mappingmask", "key", "noisecoord", "saturationSelection", "lcd",
        "line", "mandala", "squareMandala", "sharpen", "saturation", "blend", "dispose", "hueShift", "hueCraze", "dmask",
        "hueFilter", "chromaPoint", "b&w", "illu",
        // the scenes' own
        "swapTint", "depthMap",
    };
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 44u);
    for (const char* name : names) {
        ofShader s;
        EXPECT_TRUE(s.load(std::string("../shaders/") + name)) << name;
    }
}

namespace {

// OpenGL 3.2 guarantees a stage 1024 uniform components; many drivers give no more than 4096, and
// some give every float of an array a whole four-component slot.
constexpr int kUniformComponentsGuaranteed = 1024;

// Every program that ships (every pair of files in bin/shaders: the pipeline's, the scenes' and the
// fractal scene's) links on this context within the guaranteed uniform budget. Both stages' uniforms
// are counted together, so each stage is within it too.
TEST_F(EffectPrograms, EveryShippedProgramLinksWithinTheGuaranteedUniformComponents) {
    const std::filesystem::path folder = std::filesystem::path(TVX_SOURCE_DIR) / "bin" / "shaders";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path file = entry.path();
        if (file.extension() == ".frag") names.push_back(file.stem().string());
        if (file.extension() == ".frag" || file.extension() == ".vert") {
            std::filesystem::path other = file;
            other.replace_extension(file.extension() == ".frag" ? ".vert" : ".frag");
            EXPECT_TRUE(std::filesystem::exists(other)) << file << " has no other stage";
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_GE(names.size(), 50u);
    EXPECT_TRUE(std::find(names.begin(), names.end(), "fractals") != names.end());
    for (const std::string& name : names) {
        ofShader program;
        ASSERT_TRUE(program.load("../shaders/" + name)) << name;
        EXPECT_GT(program.getActiveUniformComponents(), 0) << name;
        EXPECT_LE(program.getActiveUniformComponents(), kUniformComponentsGuaranteed) << name;
    }
}

}  // namespace
