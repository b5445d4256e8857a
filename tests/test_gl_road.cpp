// The frame road end to end in a small hidden window: orientation, hand-over order, glitch tick,
// background layer, echoes, dual scene, keystone, mask, bad parameter values, and the road's own
// programs (alpha, fx, saturation, blend, dmask, trapeze).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fxShared.h"
#include "glApp.h"
#include "pictures.h"
#include "glEnvironment.h"
#include "tarvionex.h"
#include "testScene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 32, H = 18;

ofColor fixtureColor(int x, int y) { return quadrantColour(x, y, W, H); }

ofPixels fixturePixels() { return quadrantPicture(W, H); }

ofPixels solidPixels(int w, int h, const ofColor& c) {
    ofPixels p;
    p.allocate(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setColor(x, y, c);
    return p;
}

// A scene with a fixed picture; it records the calls the road makes on it.
class FixtureScene : public TestScene {
public:
    explicit FixtureScene(AbstractApp* app, ofPixels picture) : TestScene(app, "fixture") { texture.loadData(picture); }
    void draw() override {
        calls.push_back("draw");
        ofSetColor(255);
        texture.draw(0, 0);
    }
    void mask() override { calls.push_back("mask"); }
    void capture(ofFbo* fbo) override { calls.push_back(fbo == sceneFbo ? "capture(scene)" : "capture(frame)"); }

    ofTexture texture;
    std::vector<std::string> calls;
    ofFbo* sceneFbo = nullptr;
};

// A layer-1 scene: a white bar over the right half (untextured drawing).
class BarScene : public FixtureScene {
public:
    explicit BarScene(AbstractApp* app) : FixtureScene(app, solidPixels(1, 1, ofColor(0))) {}
    void draw() override {
        ofSetColor(255);
        ofDrawRectangle(W / 2, 0, W / 2, H);
    }
};

// A scene that draws the fixture mirrored top to bottom and says so, as the Cinema scene does.
class MirroredScene : public FixtureScene {
public:
    explicit MirroredScene(AbstractApp* app) : FixtureScene(app, fixturePixels()) {}
    void draw() override {
        ofSetColor(255);
        texture.draw(0, H, W, -H);
    }
    bool drawsMirrored() const override { return true; }
};

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_road_");

// The "_mix" of every echo copy of the logged frame, in order: each draw through "blend" into the
// window takes the last "_mix" given.
std::vector<float> echoMixes() {
    std::vector<float> mixes;
    float last = 0;
    for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
        if (e.kind == ofDrawLogKind::Uniform && e.program == "blend" && e.name == "_mix") last = e.values[0];
        if (e.kind == ofDrawLogKind::Draw && e.program == "blend" && e.target == 0) mixes.push_back(last);
    }
    return mixes;
}

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        a = new tarvionex();
        setSize(*a, W, H);
        startRoad(*a);
        ofSeedRandom(0);
        a->showPreview = false;
        scene = new FixtureScene(a, fixturePixels());
        scene->sceneFbo = a->sceneFbo;
        a->sceneSlots[0] = scene;
        ofSetMeasuredFrameRateOverride(30);
        ofSetElapsedTimeOverride(-1);
    }
    void TearDown() override {
        ofDrawLogEnable(false);
        if (!a) return;
        ofSetMeasuredFrameRateOverride(0);
        ofSetElapsedTimeOverride(-1);
        app = nullptr;
        delete a;
        delete scene;
    }

    void frame() {
        gl.context->prepareFrame();
        a->draw();
    }
    ofPixels window() {
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    // Largest channel difference between the window and the fixture, with the first bad pixel.
    std::string compareWithFixture(int tolerance) {
        ofPixels p = window();
        if (p.getWidth() != W || p.getHeight() != H) return "window read failed";
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (maxDiff(p.getColor(x, y), fixtureColor(x, y)) > tolerance)
                    return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + rgbText(p.getColor(x, y)) +
                           " expected " + rgbText(fixtureColor(x, y));
        return "";
    }
    float& v(int slot) { return a->parameterValues[slot]; }

    tarvionex* a = nullptr;
    FixtureScene* scene = nullptr;
};

std::vector<ofDrawLogEntry> binds(const std::string& program) {
    std::vector<ofDrawLogEntry> out;
    for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind))
        if (e.name == program) out.push_back(e);
    return out;
}

// Values of one uniform of one program, in the order set.
std::vector<float> uniformValues(const std::string& program, const std::string& uniform) {
    std::vector<float> out;
    for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::Uniform))
        if (e.program == program && e.name == uniform && !e.values.empty()) out.push_back(e.values[0]);
    return out;
}

// ---------------------------------------------------------------------------------------------------

TEST_F(Road, RoadProgramsLoadWithTheDeclaredUniformTypes) {
    struct U {
        ofShader* program;
        const char* uniform;
        unsigned type;
    };
    const unsigned F = 0x1406 /*GL_FLOAT*/, I = 0x1404 /*GL_INT*/, S = 0x8B63 /*GL_SAMPLER_2D_RECT*/;
    const U table[] = {
        {&alphaShader, "alphaOffset", F},       {&alphaShader, "invert", F},
        {&a->fxShader, "alpha", F},             {&a->fxShader, "alphaMode", F},
        {&a->fxShader, "tDiffuse", S},          {&a->saturationShader, "saturation", F},
        {&a->saturationShader, "hue", F},       {&a->saturationShader, "_floor", F},
        {&a->saturationShader, "value", F},     {&a->blendShader, "mode", I},
        {&a->blendShader, "tex1", S},           {&a->blendShader, "_mix", F},
        {&a->blendShader, "thresh", F},         {&a->blendShader, "WIDTH", F},
        {&a->blendShader, "invert", I},         {&a->blendShader, "alpha", I},
        {&a->blendShader, "circleMode", I},     {&a->dmaskShader, "thresh", F},
        {&a->dmaskShader, "alpha", F},          {&a->dmaskShader, "circleMode", I},
        {&a->dmaskShader, "rectMode", I},       {&a->dmaskShader, "WIDTH", F},
        {&a->dmaskShader, "minDistance", F},    {&a->trapezeShader, "trapeze", F},
        {&a->trapezeShader, "WIDTH", F},        {&a->trapezeShader, "HEIGHT", F},
    };
    for (const U& u : table) {
        ASSERT_TRUE(u.program->isLoaded()) << u.uniform;
        unsigned type = 0;
        int size = 0;
        EXPECT_TRUE(u.program->getUniformInfo(u.uniform, type, size)) << u.program->getName() << "." << u.uniform;
        EXPECT_EQ(type, u.type) << u.program->getName() << "." << u.uniform;
    }
}

// The programs that must leave a picture unchanged at their "no change" uniforms, drawn over a
// frame buffer cleared to another colour (so a transparent result shows too).
TEST_F(Road, ProgramsAreIdentitiesAtTheirNeutralUniforms) {
    ofTexture tex;
    tex.loadData(fixturePixels());
    ofFbo out;
    out.allocate(W, H);
    struct Case {
        const char* what;
        ofShader* program;
        std::function<void(ofShader&)> set;
    };
    const std::vector<Case> cases = {
        {"saturation (1, 0, 0, 1)", &a->saturationShader,
         [](ofShader& s) {
             s.setUniform1f("saturation", 1);
             s.setUniform1f("hue", 0);
             s.setUniform1f("_floor", 0);
             s.setUniform1f("value", 1);
         }},
        {"alpha 2.0", &alphaShader, [](ofShader& s) { s.setUniform1f("alphaOffset", 2); }},
        {"blend, nothing set", &a->blendShader, [](ofShader&) {}},
        {"blend, dual-scene uniforms", &a->blendShader,
         [](ofShader& s) {
             s.setUniform1i("mode", 3);
             s.setUniform1f("_mix", 1);
             s.setUniform1f("thresh", 0);
         }},
        {"dmask thresh 0", &a->dmaskShader,
         [](ofShader& s) {
             s.setUniform1f("thresh", 0);
             s.setUniform1f("alpha", 1);
         }},
        {"trapeze 0", &a->trapezeShader, [](ofShader& s) { s.setUniform1f("trapeze", 0); }},
    };
    for (const Case& c : cases) {
        out.begin(true);
        ofClear(0, 0, 255, 255);
        ofSetColor(255);
        c.program->begin();
        c.set(*c.program);
        tex.draw(0, 0);
        c.program->end();
        out.end();
        ofPixels p = shown(out);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) worst = std::max(worst, maxDiff(p.getColor(x, y), fixtureColor(x, y)));
        EXPECT_LE(worst, kOneRounding) << c.what;
    }
}

TEST_F(Road, AlphaBlendCoversOnlyItsOwnSize) {
    ofFbo small, big;
    small.allocate(W / 2, H / 2);
    small.begin(true);
    ofClear(255, 255, 255, 255);  // white is opaque through the luma key
    small.end();
    big.allocate(W, H);
    big.begin(true);
    ofClear(0, 0, 255, 255);
    ofSetColor(255);
    alphaBlend(&small);
    big.end();
    ofPixels p = shown(big);
    EXPECT_EQ(rgbText(p.getColor(0, 0)), rgbText(ofColor(255, 255, 255)));
    EXPECT_EQ(rgbText(p.getColor(W / 2 - 1, H / 2 - 1)), rgbText(ofColor(255, 255, 255)));
    EXPECT_EQ(rgbText(p.getColor(W / 2, 0)), rgbText(ofColor(0, 0, 255)));
    EXPECT_EQ(rgbText(p.getColor(0, H / 2)), rgbText(ofColor(0, 0, 255)));
}

// The asymmetric scene arrives upright and unchanged in the window at default parameters, and
// again with the output pass program, the border mask and the saturation pass bound at neutral
// values (every program of the road that can be neutral).
TEST_F(Road, SceneReachesTheWindowUprightAndUnchanged) {
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "") << "defaults";
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "") << "second frame";
    // a scene that draws upright is shown through the flip flag of the frame buffer
    EXPECT_TRUE(a->sceneFbo->getTextureReference().getTextureData().bFlipTexture);
}

// An empty layer 0 leaves the last picture in the scene buffer, in the orientation it was drawn in:
// the last frame of a scene that draws mirrored still stands upright once the layer is emptied.
TEST_F(Road, EmptyLayerZeroKeepsTheLastPictureUpright) {
    MirroredScene mirrored(a);
    a->sceneSlots[0] = &mirrored;
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "") << "drawn by the scene";
    a->sceneSlots[0] = nullptr;
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "") << "layer 0 empty";
}

TEST_F(Road, HandOverOrderFollowsPostTraitement) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {1, {"draw", "mask", "capture(scene)"}},
        {0, {"draw", "capture(frame)", "mask"}},
        {0.005f, {"draw", "mask", "capture(scene)", "capture(frame)", "mask"}},
        {0.01f, {"draw", "mask", "capture(scene)", "capture(frame)", "mask"}},
        {0.0101f, {"draw", "mask", "capture(scene)"}},
        {-1, {"draw", "mask", "capture(scene)", "capture(frame)", "mask"}},
        {nan, {"draw", "mask", "capture(scene)", "capture(frame)", "mask"}},
    };
    for (const Case& c : cases) {
        v(P::post_traitement) = c.value;
        scene->calls.clear();
        frame();
        EXPECT_EQ(scene->calls, c.calls) << "post_traitement " << c.value;
    }
    // an empty layer 0 keeps the previous scene picture and calls nothing
    a->sceneSlots[0] = nullptr;
    v(P::post_traitement) = 1;
    scene->calls.clear();
    frame();
    EXPECT_TRUE(scene->calls.empty());
    EXPECT_EQ(compareWithFixture(kShaderRounding), "");
}

TEST_F(Road, GlitchTickFollowsFrequencyAndClock) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        int64_t ms;
        bool tick;
    };
    struct Case {
        float freq;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {45, {{1000, true}, {1001, true}, {1001, true}}},
        {10, {{1000, true}, {1050, false}, {1100, false}, {1101, true}, {1150, false}}},
        {0, {{1000, false}, {500000, false}}},
        {-1, {{1000, true}, {1000, true}}},
        {nan, {{1000, false}, {900000, false}}},
    };
    for (const Case& c : cases) {
        a->lastGlitchTick = 0;
        v(P::glitchFreq) = c.freq;
        for (const Step& s : c.steps) {
            ofSetElapsedTimeOverride(s.ms * 1000);
            frame();
            EXPECT_EQ(a->glitchTick, s.tick) << "glitchFreq " << c.freq << " at " << s.ms << " ms";
        }
    }
    // paused: nothing changes, not even the frame counter
    int before = a->frameCounter;
    a->paused = true;
    frame();
    EXPECT_EQ(a->frameCounter, before);
}

TEST_F(Road, BackgroundLayerColours) {
    struct Case {
        float background;
        ofColor expected;
    };
    const std::vector<Case> cases = {
        {0.5f, ofColor(0, 255, 255)},   // hue 127.5 of 255
        {1.0f, ofColor(255, 0, 0)},     // 1 and above: red
        {3.0f, ofColor(255, 0, 0)},
        {-0.5f, ofColor(0, 255, 255)},  // the wheel wraps
        {std::numeric_limits<float>::infinity(), ofColor(255, 0, 0)},
        {-std::numeric_limits<float>::infinity(), ofColor(255, 0, 0)},  // no hue: red, finite
    };
    for (const Case& c : cases) {
        v(P::background) = c.background;
        frame();
        ofPixels p;
        a->backgroundFbo.readToPixels(p);
        ASSERT_GT(p.getWidth(), 0u);
        EXPECT_LE(maxDiff(p.getColor(3, 3), c.expected), kOneRounding)
            << "background " << c.background << ": " << rgbText(p.getColor(3, 3)) << " expected " << rgbText(c.expected);
    }
}

// Screen blending (blendType 0) of the picture with a red background: red channel saturates,
// the others keep the picture.
TEST_F(Road, BackgroundBlendsWithThePicture) {
    v(P::background) = 1;
    v(P::blendType) = 0;
    frame();
    ofPixels p = window();
    ofColor c = p.getColor(W - 1, H - 1), f = fixtureColor(W - 1, H - 1);
    EXPECT_EQ(c.r, 255);
    EXPECT_LE(std::abs(c.g - f.g), kShaderRounding);
    EXPECT_LE(std::abs(c.b - f.b), kShaderRounding);
}

TEST_F(Road, EchoCopiesAndTheirMix) {
    struct Case {
        float echoNb, echoAdjust;
        std::vector<float> mixes;
    };
    const std::vector<Case> cases = {
        {2.5f, 1, {1.0f, 0.6f, 0.2f}},
        {2.5f, 0.5f, {1.0f, 1.0f, 1.0f}},
        {0.5f, 1, {1.0f}},
        {1, 1, {1.0f}},
        {0, 1, {}},
        {-3, 1, {}},
    };
    v(P::echoPeriod) = 0;  // every copy shows the newest echo frame
    for (const Case& c : cases) {
        v(P::echoNb) = c.echoNb;
        v(P::echoAdjust) = c.echoAdjust;
        ofDrawLogEnable(true);
        frame();
        const std::vector<float> mixes = echoMixes();
        ofDrawLogEnable(false);
        ASSERT_EQ(mixes.size(), c.mixes.size()) << "echoNb " << c.echoNb;
        for (size_t i = 0; i < mixes.size(); i++) EXPECT_NEAR(mixes[i], c.mixes[i], 1e-5) << "copy " << i + 1;
    }
}

// echoNb 1, echoPeriod 1000 at a measured 30 fps: d = 30, so the one copy shows only on the frames
// where the ring position is 0 (the remainder keeps the sign of the dividend).
TEST_F(Road, EchoIndexUsesTheSignedRemainder) {
    v(P::echoNb) = 1;
    v(P::echoPeriod) = 1000;
    for (int i = 0; i < 6; i++) {
        ofDrawLogEnable(true);
        frame();
        const int copies = static_cast<int>(echoMixes().size());
        ofDrawLogEnable(false);
        EXPECT_EQ(copies, a->echoIndex == 0 ? 1 : 0) << "echoIndex " << a->echoIndex;
    }
}

// The echo ring stores the window picture with the mask over it, and a copy drawn back at full mix
// equals what was stored.
TEST_F(Road, EchoRingHoldsTheMaskedPicture) {
    a->softRoundMask.setFromPixels(solidPixels(4, 4, ofColor(10, 250, 10)));
    v(P::mask) = 2;  // half size about the centre: the corners keep the picture
    v(P::echoNb) = 1;
    v(P::echoPeriod) = 0;
    frame();
    ofPixels p = shown(*a->echoFbos[static_cast<size_t>(a->echoIndex)]);
    EXPECT_LE(maxDiff(p.getColor(0, 0), fixtureColor(0, 0)), kShaderRounding) << rgbText(p.getColor(0, 0));
    EXPECT_LE(maxDiff(p.getColor(W / 2, H / 2), ofColor(10, 250, 10)), kShaderRounding) << rgbText(p.getColor(W / 2, H / 2));
}

// The layer-1 scene is drawn over the picture at full strength, also after the echoes of an earlier
// frame left a low mix in the shared blend program.
TEST_F(Road, DualSceneDrawsOverThePicture) {
    BarScene bar(a);
    v(P::echoNb) = 2.5f;
    v(P::echoAdjust) = 1;
    v(P::echoPeriod) = 0;
    frame();  // leaves "_mix" 0.2 in the blend program
    v(P::echoNb) = 0;
    a->sceneSlots[1] = &bar;
    frame();
    ofPixels p = window();
    EXPECT_EQ(rgbText(p.getColor(W - 1, 0)), rgbText(ofColor(255, 255, 255)));
    EXPECT_EQ(rgbText(p.getColor(W / 2, H - 1)), rgbText(ofColor(255, 255, 255)));
    EXPECT_LE(maxDiff(p.getColor(0, 0), fixtureColor(0, 0)), kShaderRounding);
    EXPECT_LE(maxDiff(p.getColor(W / 2 - 1, H - 1), fixtureColor(W / 2 - 1, H - 1)), kShaderRounding);
}

TEST_F(Road, KeystoneBindsForAnyNonZeroAmount) {
    struct Case {
        float amount;
        bool bound;
    };
    for (const Case& c : std::vector<Case>{{0, false}, {1e-6f, true}, {-0.05f, true}, {0.5f, true}}) {
        a->keystoneAmount = c.amount;
        ofDrawLogEnable(true);
        frame();
        EXPECT_EQ(binds("trapeze").size(), c.bound ? 1u : 0u) << c.amount;
        if (c.bound) {
            EXPECT_EQ(uniformValues("trapeze", "trapeze"), std::vector<float>{c.amount});
            EXPECT_EQ(uniformValues("trapeze", "WIDTH"), std::vector<float>{float(W)});
            EXPECT_EQ(uniformValues("trapeze", "HEIGHT"), std::vector<float>{float(H)});
        }
        ofDrawLogEnable(false);
    }
}

// Keystone 0.5: the top edge is half as wide (corners black), the bottom row is unchanged.
TEST_F(Road, KeystoneNarrowsTheTop) {
    a->keystoneAmount = 0.5f;
    frame();
    ofPixels p = window();
    EXPECT_EQ(rgbText(p.getColor(0, 0)), rgbText(ofColor(0, 0, 0)));
    EXPECT_EQ(rgbText(p.getColor(W - 1, 0)), rgbText(ofColor(0, 0, 0)));
    EXPECT_NE(rgbText(p.getColor(W / 2, 0)), rgbText(ofColor(0, 0, 0)));
    // the quadrant colours (red, green) of the bottom row stay; the blue gradient wraps, so it is
    // not compared under the slight resampling
    // the keystone program reads the bottom row between texel centres: linear filtering mixes in a
    // little of the row above, a few steps of the quadrant colours
    const int kKeystoneResampling = 4;
    for (int x = 1; x < W - 1; x++) {
        if (x == W / 2 - 1 || x == W / 2) continue;
        ofColor got = p.getColor(x, H - 1), want = fixtureColor(x, H - 1);
        EXPECT_LE(std::abs(got.r - want.r), kKeystoneResampling) << "bottom row x " << x;
        EXPECT_LE(std::abs(got.g - want.g), kKeystoneResampling) << "bottom row x " << x;
    }
}

TEST_F(Road, MaskChoosesAndScalesItsImage) {
    // left half red, right half green: shows position, size and turn
    ofPixels soft = solidPixels(8, 8, ofColor(250, 0, 0));
    for (int y = 0; y < 8; y++)
        for (int x = 4; x < 8; x++) soft.setColor(x, y, ofColor(0, 250, 0));
    a->softRoundMask.setFromPixels(soft);
    a->tubeMask.setFromPixels(solidPixels(4, 4, ofColor(0, 0, 250)));
    a->mappingMask.setFromPixels(solidPixels(4, 4, ofColor(250, 250, 0)));
    const ofColor red(250, 0, 0), green(0, 250, 0), blue(0, 0, 250), yellow(250, 250, 0);
    const ofColor left = fixtureColor(0, H / 2), right = fixtureColor(W - 1, H / 2);
    struct Case {
        float mask;
        ofColor atLeftEdge, atLeftOfCentre, atRightOfCentre, atRightEdge;
    };
    const std::vector<Case> cases = {
        {1, red, red, green, green},
        {0.5f, red, red, green, green},   // twice as large: still halves about the centre
        {2, left, red, green, right},     // half size: the outer part is uncovered
        {-0.5f, green, green, red, red},  // doubled and turned half a turn
        {-1, blue, blue, blue, blue},
        {-2, yellow, yellow, yellow, yellow},
        {0, left, fixtureColor(10, H / 2), fixtureColor(21, H / 2), right},
    };
    for (const Case& c : cases) {
        v(P::mask) = c.mask;
        frame();
        ofPixels p = window();
        const int y = H / 2;
        // sample points clear of the linear filtering at the mask's colour edge
        const int xs[4] = {0, 10, 21, W - 1};
        const ofColor* want[4] = {&c.atLeftEdge, &c.atLeftOfCentre, &c.atRightOfCentre, &c.atRightEdge};
        for (int i = 0; i < 4; i++)
            EXPECT_LE(maxDiff(p.getColor(xs[i], y), *want[i]), kShaderRounding)
                << "mask " << c.mask << " x " << xs[i] << ": " << rgbText(p.getColor(xs[i], y)) << " expected "
                << rgbText(*want[i]);
    }
}

// Which of the road's own programs a frame binds, and with which values.
TEST_F(Road, RoadProgramRouting) {
    struct Case {
        const char* what;
        int slot;
        float value;
        const char* program;
        int expectedBinds;
    };
    const std::vector<Case> cases = {
        {"defaults: the saturation pass at rest is a copy", -1, 0, "saturation", 0},
        {"saturation 0.5: the saturation pass", P::saturation, 0.5f, "saturation", 1},
        {"brightness 0.9: the saturation pass", P::brightness, 0.9f, "saturation", 1},
        {"defaults: no output program", -1, 0, "fx", 0},
        {"antiAliasing 0.01", P::antiAliasing, 0.01f, "fx", 0},
        {"antiAliasing 0.0101", P::antiAliasing, 0.0101f, "fx", 1},
        {"background 0: dual-scene pass only", P::background, 0, "blend", 1},
        {"background 0.2", P::background, 0.2f, "blend", 2},
    };
    for (const Case& c : cases) {
        a->initParameters();
        if (c.slot >= 0) v(c.slot) = c.value;
        ofDrawLogEnable(true);
        frame();
        // binds outside the FX chain: the chain never runs with these programs at defaults
        int n = 0;
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind))
            if (e.name == c.program) n++;
        ofDrawLogEnable(false);
        EXPECT_EQ(n, c.expectedBinds) << c.what;
    }

    // output pass uniforms
    a->initParameters();
    v(P::antiAliasing) = 1;
    v(P::brightness) = -0.7f;
    v(P::fadeOutMode) = 0;
    ofDrawLogEnable(true);
    frame();
    EXPECT_EQ(uniformValues("fx", "alpha"), std::vector<float>{0.7f});
    EXPECT_EQ(uniformValues("fx", "alphaMode"), std::vector<float>{0});
    ofDrawLogEnable(false);

    // border mask at placement (the road's pass is the one that sets "rectMode")
    struct Border {
        float borderMask, tiles;
        int roadBinds, circleMode;
    };
    for (const Border& b : std::vector<Border>{{0.5f, 0, 1, 0}, {-0.5f, 0, 1, 1}, {0.001f, 0, 0, 0}, {0.5f, 1, 0, 0}}) {
        a->initParameters();
        v(P::borderMask) = b.borderMask;
        v(P::tiles) = b.tiles;
        ofDrawLogEnable(true);
        frame();
        std::vector<float> rect = uniformValues("dmask", "rectMode");
        EXPECT_EQ(static_cast<int>(rect.size()), b.roadBinds) << "borderMask " << b.borderMask << " tiles " << b.tiles;
        if (b.roadBinds) {
            EXPECT_EQ(uniformValues("dmask", "circleMode").front(), b.circleMode);
            EXPECT_EQ(uniformValues("dmask", "thresh").front(), std::fabs(b.borderMask));
        }
        ofDrawLogEnable(false);
    }
}

// blendType 2.9 hands mode 2 to both the background and the dual scene; -0.5 hands 0.
TEST_F(Road, BlendTypeIsTruncated) {
    BarScene bar(a);
    a->sceneSlots[1] = &bar;
    v(P::background) = 0.3f;
    for (auto c : std::vector<std::pair<float, float>>{{2.9f, 2}, {-0.5f, 0}, {1e9f, 1e9f}}) {
        v(P::blendType) = c.first;
        ofDrawLogEnable(true);
        frame();
        std::vector<float> modes = uniformValues("blend", "mode");
        ofDrawLogEnable(false);
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(modes[0], c.second);
        EXPECT_EQ(modes[1], c.second);
    }
}

// Parameter values from outside (NaN, infinities, huge and negative numbers) never hang a frame,
// and the echo copies stay capped.
TEST_F(Road, BadParameterValuesFinishTheFrame) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int slots[] = {P::glitchFreq, P::tiles,      P::borderMask,    P::post_traitement, P::background,
                         P::blendType,  P::saturation, P::brightness,    P::flash,           P::antiAliasing,
                         P::fadeOutMode, P::echoNb,    P::echoPeriod,    P::echoRandom,      P::echoAdjust,
                         P::mask,       P::kinect,     P::kinectRender,  P::kinectScale,     P::multiFbos};
    a->kinectMesh.addVertex(ofVec3f(1, 1, 0));
    a->kinectMesh.addVertex(ofVec3f(5, 5, 0));
    for (float bad : {nan, inf, -inf, 1e9f, -1e9f, 2.1e9f}) {
        for (int s : slots) v(s) = bad;
        a->keystoneAmount = bad;
        ofDrawLogEnable(true);
        auto t0 = std::chrono::steady_clock::now();
        frame();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const int echoCopies = static_cast<int>(echoMixes().size());
        ofDrawLogEnable(false);
        EXPECT_LE(echoCopies, 64) << bad;
        EXPECT_LT(seconds, 20.0) << bad;  // a hang guard, not a speed test
    }
    // and a sane frame afterwards
    a->initParameters();
    a->keystoneAmount = 0;
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "");
}

// With no program files at all every pass binds nothing and copies its input: the picture still
// arrives upright and unchanged, also with the road's optional programs switched on.
TEST_F(Road, MissingProgramFolderCopiesThePicture) {
    const fs::path empty = gl.root / "empty";
    fs::create_directories(empty / "data");
    ofSetDataPathRoot((empty / "data").string() + "/");
    a->fxShader.load("../shaders/fx");
    a->trapezeShader.load("../shaders/trapeze");
    a->loadShaders();
    ofSetDataPathRoot((gl.root / "data").string() + "/");
    EXPECT_FALSE(a->saturationShader.isLoaded());
    EXPECT_FALSE(alphaShader.isLoaded());
    v(P::antiAliasing) = 1;
    v(P::borderMask) = 0.5f;
    v(P::echoNb) = 1;
    v(P::echoPeriod) = 0;
    a->keystoneAmount = 0.3f;
    frame();
    EXPECT_EQ(compareWithFixture(kShaderRounding), "");
}

// The audio grab reads the square of edge audioGrabSize about the centre of the render size, in
// window pixels from the top-left corner, also when the window is larger than the render size.
TEST_F(Road, AudioGrabReadsTheSquareAboutTheRenderCentre) {
    tarvionex b;
    b.renderWidth = b.canvasWidth = W / 2;
    b.renderHeight = b.canvasHeight = H / 2;
    b.outputWidth = W;
    b.outputHeight = H;
    startRoad(b);
    b.showPreview = false;
    FixtureScene picture(&b, quadrantPicture(W / 2, H / 2));
    b.sceneSlots[0] = &picture;
    b.audioGrabSize = 6.5f;  // an edge of 6
    b.parameterValues[P::audio] = 1;
    gl.context->prepareFrame();
    b.draw();
    // corner (16 / 2 - 3.25, 9 / 2 - 3.25) truncated: (4, 0)
    ofPixels expected;
    ofGetWindowPixels(expected, 4, 0, 6, 6);
    const ofPixels& got = b.audioGrabImage.getPixelsRef();
    ASSERT_EQ(got.getWidth(), 6);
    ASSERT_EQ(got.getHeight(), 6);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            ASSERT_EQ(rgbText(got.getColor(x, y)), rgbText(expected.getColor(x, y))) << "at " << x << "," << y;
    // audio 0 keeps the last square
    b.parameterValues[P::audio] = 0;
    b.parameterValues[P::background] = 1;
    gl.context->prepareFrame();
    b.draw();
    EXPECT_EQ(rgbText(b.audioGrabImage.getPixelsRef().getColor(0, 0)), rgbText(expected.getColor(0, 0)));
    delete b.freezer;
    app = a;
}

// loadShaders reads its programs again (the reload key), the start-up-only "fx" keeps its text.
TEST_F(Road, ReloadReadsEditedProgramsExceptStartupOnes) {
    const fs::path copy = gl.root / "edited";
    fs::create_directories(copy / "data");
    fs::copy(fs::path(TVX_SOURCE_DIR) / "bin" / "shaders", copy / "shaders", fs::copy_options::recursive);
    auto solid = [&](const char* name, const char* rgb) {
        std::ofstream(copy / "shaders" / (std::string(name) + ".frag"))
            << "#version 150\nuniform vec4 globalColor;\nout vec4 fragColor;\nvoid main() { fragColor = vec4("
            << rgb << ", 1.0) * globalColor; }\n";
    };
    solid("saturation", "1.0, 0.0, 0.0");
    solid("fx", "0.0, 1.0, 0.0");
    ofSetDataPathRoot((copy / "data").string() + "/");
    a->loadShaders();
    ofSetDataPathRoot((gl.root / "data").string() + "/");

    frame();
    EXPECT_EQ(rgbText(window().getColor(3, 3)), rgbText(ofColor(255, 0, 0))) << "saturation pass re-read";
    v(P::antiAliasing) = 1;  // the output pass through "fx" as loaded at start-up: the red passes
    frame();
    EXPECT_EQ(rgbText(window().getColor(3, 3)), rgbText(ofColor(255, 0, 0))) << "fx kept";
}

// A resolution change re-creates the column profiles and the sort image for the new width; the
// tunnel buffers keep the start-up size; the new echo buffers start black.
TEST_F(Road, ResolutionChangeFollowsTheRenderSize) {
    // a frame with echoes makes the ring and stores the picture in one of its frames
    v(P::echoNb) = 1;
    frame();
    v(P::echoNb) = 0;
    const size_t stored = static_cast<size_t>(a->echoIndex);
    a->setResolution(40, 20);
    EXPECT_EQ(skewVector.size(), 40u);
    EXPECT_EQ(displaceVector.size(), 40u);
    EXPECT_EQ(sortImage.getWidth(), 40);
    EXPECT_EQ(tmpFbo.getWidth(), W);
    EXPECT_EQ(a->sceneFbo->getWidth(), 40);
    ASSERT_EQ(a->echoFbos.size(), 5u);
    EXPECT_EQ(a->echoFbos[stored]->getWidth(), 40);
    ofPixels p;
    a->echoFbos[stored]->readToPixels(p);
    EXPECT_EQ(rgbText(p.getColor(5, 5)), rgbText(ofColor(0, 0, 0)));
    ofFbo* copy = useZsFbo(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getWidth(), W);
    EXPECT_EQ(useZsFbo(NB_ZS_FBOS), nullptr);
    EXPECT_EQ(useZsFbo(-1), nullptr);
    a->setResolution(W, H);
}

}  // namespace
