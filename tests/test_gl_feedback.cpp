// The feedback scene in a small hidden window: orientation through capture and draw, loop geometry
// (turn, zoom, offset), the threshold and erosion passes, the copies, the nested scene, the programs'
// uniforms and both roles of "alphaBlack", and the camera texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "scenes/feedback.h"
#include "fxShared.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "tarvionex.h"
#include "testApp.h"
#include "testScene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 64, H = 36;
const unsigned GL_FLOAT_TYPE = 0x1406, GL_INT_TYPE = 0x1404;

// One white quadrant on black: any flip, mirror, turn or shift of the picture changes the colour at a
// point. Only black and white pass the loop's luma key without losing alpha, so the loop carries them
// exactly from frame to frame.
ofColor quadrant(int x, int y) {
    return (y < H / 2 && x < W / 2) ? ofColor(255, 255, 255) : ofColor(0, 0, 0);
}

ofPixels quadrantPixels() {
    ofPixels p;
    p.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p.setColor(x, y, quadrant(x, y));
    return p;
}

// The picture in a frame buffer as the road shows a self-mirroring scene's buffer (flag false).
ofPixels shownUnflipped(const ofFbo& f) {
    ofPixels raw;
    f.readToPixels(raw);
    return raw;
}

// The shared programs are read from the repository's files once the window is there.
class Environment : public GlEnvironment {
public:
    Environment() : GlEnvironment(W, H, "tvx_glfeedback_") {}
    void SetUp() override {
        GlEnvironment::SetUp();
        if (context && context->ok()) loadSharedProgramFiles();
    }
};
Environment* env = static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

// A nested scene that draws the quadrant picture upright, or mirrored top to bottom as the scenes that
// hand over mirrored frames do.
class PictureScene : public TestScene {
public:
    PictureScene(AbstractApp* app, const std::string& name, bool mirrored)
        : TestScene(app, name), mirrored(mirrored) {
        picture.loadData(quadrantPixels());
    }
    void draw() override {
        ofSetColor(255);
        if (mirrored)
            picture.draw(0, H, W, -H);
        else
            picture.draw(0, 0, W, H);
    }
    bool drawsMirrored() const override { return mirrored; }
    ofTexture picture;
    bool mirrored;
};

class GlFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        a = freshApp(W, H).release();
        ofSeedRandom(5);
        fb = new Feedback(a);
        fb->setup();
        out.allocate(W, H);
        fixture.allocate(W, H);
        ofTexture t;
        t.loadData(quadrantPixels());
        fixture.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        t.draw(0, 0);
        fixture.end();
    }
    void TearDown() override {
        ofDrawLogEnable(false);
        ofVideoGrabber::setSourceOverride("");
        delete fb;
        app = nullptr;
        delete a;
    }
    float& value(int slot) { return a->parameterValues[slot]; }
    float& target(int slot) { return a->parameterTargets[slot]; }
    void setBoth(int slot, float v) { value(slot) = target(slot) = v; }
    // A loop that only copies: no zoom, no threshold, no shapes.
    void plainLoop() {
        setBoth(P::scale, 1);
        setBoth(P::threshold, 0);
        setBoth(P::shapeNbPts, 0);
        fb->updateShape();
    }
    // One frame as the road makes it: the scene draws into a buffer, which is then shown unflipped
    // and lent back to the scene.
    void roadFrame() {
        out.begin(true);
        ofClear(0, 0, 0, 255);
        fb->draw();
        ofSetColor(255);
        out.end();
        out.getTextureReference().getTextureData().bFlipTexture = false;
        fb->capture(&out);
        out.getTextureReference().getTextureData().bFlipTexture = true;
    }
    void drawOnce() {
        out.begin(true);
        ofClear(0, 0, 0, 255);
        fb->draw();
        ofSetColor(255);
        out.end();
    }

    tarvionex* a = nullptr;
    Feedback* fb = nullptr;
    ofFbo out, fixture;
};

TEST_F(GlFeedback, FrameStaysUprightThroughCaptureAndDrawOverTenFrames) {
    plainLoop();
    fb->capture(&fixture);  // a plain frame buffer, shown upright by a plain draw
    for (int frame = 0; frame < 10; frame++) {
        roadFrame();
        ofPixels px = shownUnflipped(out);
        for (int y : {4, H - 5})
            for (int x : {4, W / 2 - 3, W / 2 + 3, W - 5})
                ASSERT_LE(maxDiff(px.getColor(x, y), quadrant(x, y)), kShaderRounding)
                    << "frame " << frame << " at " << x << "," << y << ": " << rgbText(px.getColor(x, y));
    }
    // the loop's own buffer holds the picture upright
    ofPixels loop = shown(*fb->loopFbo);
    EXPECT_LE(maxDiff(loop.getColor(4, 4), quadrant(4, 4)), kShaderRounding);
}

// Output pixel -> source pixel of the previous frame; false where nothing of it lands.
using Mapping = std::function<bool(float x, float y, float& sx, float& sy)>;

TEST_F(GlFeedback, LoopGeometryTurnZoomOffset) {
    struct Case {
        const char* name;
        std::function<void()> set;
        Mapping map;
    } cases[] = {
        {"turn 180", [&] { setBoth(P::rot, 180); },
         [](float x, float y, float& sx, float& sy) { sx = W - x; sy = H - y; return true; }},
        {"turn 90 about the centre", [&] { setBoth(P::rot, 90); },
         [](float x, float y, float& sx, float& sy) {
             // screen y down: a turn of +90 takes (dx, dy) to (-dy, dx)
             float dx = x - W / 2, dy = y - H / 2;
             sx = W / 2 + dy;
             sy = H / 2 - dx;
             return true;
         }},
        {"zoom 0.5", [&] { setBoth(P::scale, 0.5f); },
         [](float x, float y, float& sx, float& sy) {
             sx = (x - W / 2) * 2 + W / 2;
             sy = (y - H / 2) * 2 + H / 2;
             return true;
         }},
        {"offset mediaX 0.25 (0.25 x H = 9 px right)", [&] { setBoth(P::mediaX, 0.25f); },
         [](float x, float y, float& sx, float& sy) { sx = x - 9; sy = y; return true; }},
        {"offset mediaY -0.25 (9 px up)", [&] { setBoth(P::mediaY, -0.25f); },
         [](float x, float y, float& sx, float& sy) { sx = x; sy = y + 9; return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete fb;
        a->initParameters();
        fb = new Feedback(a);
        plainLoop();
        c.set();
        fb->capture(&fixture);
        drawOnce();
        ofPixels px = shownUnflipped(out);
        int checked = 0;
        for (int y = 1; y < H; y += 3)
            for (int x = 1; x < W; x += 3) {
                float sx, sy;
                c.map(x + 0.5f, y + 0.5f, sx, sy);
                // stay clear of quadrant edges and the picture's border (linear filtering)
                if (std::fabs(sx - W / 2) < 2 || std::fabs(sy - H / 2) < 2) continue;
                const bool inside = sx > 1.5f && sx < W - 1.5f && sy > 1.5f && sy < H - 1.5f;
                const bool outside = sx < -1.5f || sx > W + 1.5f || sy < -1.5f || sy > H + 1.5f;
                if (!inside && !outside) continue;
                ofColor want = inside ? quadrant(int(sx), int(sy)) : ofColor(0, 0, 0);
                EXPECT_LE(maxDiff(px.getColor(x, y), want), kShaderRounding)
                    << "at " << x << "," << y << " got " << rgbText(px.getColor(x, y)) << " want " << rgbText(want);
                checked++;
            }
        EXPECT_GT(checked, 50);
    }
}

TEST_F(GlFeedback, ThresholdPassCutsAndInverts) {
    // left half grey 150 (above one half), right half grey 100 (below)
    ofFbo greys;
    greys.allocate(W, H);
    greys.begin(true);
    ofClear(0, 0, 0, 255);
    ofSetColor(150);
    ofDrawRectangle(0, 0, W / 2, H);
    ofSetColor(100);
    ofDrawRectangle(W / 2, 0, W / 2, H);
    ofSetColor(255);
    greys.end();

    struct Case {
        float threshold, invertFrame;
        int left, right;
        bool bound;
    } cases[] = {
        {1.0f, 0, 255, 0, true},      // default: cut
        {1.0f, 1, 0, 255, true},      // f_invertFrame: cut and turned over
        {0.5f, 0, 202, 50, true},     // half dry, half wet
        {0.005f, 1, 150, 100, false}, // below 0.01: no pass, the picture as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        plainLoop();
        setBoth(P::threshold, c.threshold);
        value(P::f_invertFrame) = c.invertFrame;
        ofDrawLogEnable(true);
        fb->applyThreshold(&greys, &out);
        auto binds = ofDrawLogFilter(ofDrawLogKind::ProgramBind);
        auto uniforms = ofDrawLogFilter(ofDrawLogKind::Uniform);
        ofDrawLogEnable(false);
        bool bound = false;
        for (auto& e : binds) bound |= e.name == "colorthresholdsaturation";
        EXPECT_EQ(bound, c.bound);
        if (c.bound) {
            std::map<std::string, float> got;
            for (auto& e : uniforms) {
                EXPECT_EQ(e.type, "1f") << e.name;
                got[e.name] = e.values.empty() ? -1 : e.values[0];
            }
            EXPECT_EQ(got["threshold"], 0.5f);
            EXPECT_EQ(got["drywet"], c.threshold);
            EXPECT_EQ(got["levels"], 2.0f);
            EXPECT_EQ(got["invert"], c.invertFrame);
            EXPECT_EQ(got["saturation"], value(P::saturation));
        }
        EXPECT_EQ(value(P::f_invertFrame), 0);
        ofPixels px = shown(out);
        // a half-and-half mix of two 8-bit values lands between two steps (202.5, 50): one step for
        // that, and the program's float arithmetic may add one each way
        const int kThresholdRounding = 3;
        EXPECT_NEAR(px.getColor(10, 10).r, c.left, kThresholdRounding);
        EXPECT_NEAR(px.getColor(W - 10, 10).g, c.right, kThresholdRounding);
    }
}

TEST_F(GlFeedback, StrobeInvertsEveryOtherFrame) {
    setBoth(P::f_strobe, 1);
    value(P::doubleInversion) = 0;
    std::vector<float> inverts;
    for (int i = 0; i < 4; i++) {
        ofDrawLogEnable(true);
        fb->applyThreshold(&fixture, &out);
        for (auto& e : ofDrawLogFilter(ofDrawLogKind::Uniform))
            if (e.name == "invert") inverts.push_back(e.values[0]);
        ofDrawLogEnable(false);
    }
    EXPECT_EQ(inverts, (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(GlFeedback, ErosionRemovesThinLinesOnlyWhenOn) {
    ofFbo line;
    line.allocate(W, H);
    line.begin(true);
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    ofDrawRectangle(20, 0, 1, H);  // one pixel wide
    ofDrawRectangle(40, 0, 6, H);  // six pixels wide
    line.end();
    for (float erode : {0.0f, 1.0f}) {
        for (float fast : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::to_string(erode) + " fast " + std::to_string(fast));
            delete fb;
            a->initParameters();
            fb = new Feedback(a);
            plainLoop();
            setBoth(P::erode, erode);
            setBoth(P::fastErode, fast);
            fb->capture(&line);
            drawOnce();
            ofPixels px = shownUnflipped(out);
            EXPECT_EQ(px.getColor(20, H / 2).r, erode != 0 ? 0 : 255);
            EXPECT_EQ(px.getColor(43, H / 2).r, 255);  // the wide bar keeps its middle
        }
    }
}

TEST_F(GlFeedback, DoubleFeedbackOnlyAtExactlyOneAndNeverWithZeroZoom) {
    struct Case {
        float doubleFeedback, scale;
        int blendBinds;
    } cases[] = {{0.999f, 0.95f, 0}, {1.0f, 0.95f, 1}, {1.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doubleFeedback);
        setBoth(P::doubleFeedback, c.doubleFeedback);
        setBoth(P::scale, c.scale);
        setBoth(P::blendType, 3.7f);
        fb->capture(&fixture);
        ofDrawLogEnable(true);
        drawOnce();
        int binds = 0;
        bool modeSeen = false;
        for (auto& e : ofDrawLogGetEntries()) {
            if (e.kind == ofDrawLogKind::ProgramBind && e.name == "blend") binds++;
            if (e.kind == ofDrawLogKind::Uniform && e.program == "blend" && e.name == "mode") {
                EXPECT_EQ(e.type, "1i");
                EXPECT_EQ(e.values[0], 3.0f);
                modeSeen = true;
            }
        }
        ofDrawLogEnable(false);
        EXPECT_EQ(binds, c.blendBinds);
        EXPECT_EQ(modeSeen, c.blendBinds > 0);
    }
}

TEST_F(GlFeedback, TaijinCopiesUseTheMirrorProgramWithItsUniforms) {
    target(P::taijin) = 1;
    fb->capture(&fixture);
    ofDrawLogEnable(true);
    drawOnce();
    std::map<std::string, std::string> types;
    int binds = 0;
    for (auto& e : ofDrawLogGetEntries()) {
        if (e.kind == ofDrawLogKind::ProgramBind && e.name == "blend") binds++;
        if (e.kind == ofDrawLogKind::Uniform && e.program == "blend") types[e.name] = e.type;
    }
    ofDrawLogEnable(false);
    EXPECT_EQ(binds, 2);
    EXPECT_EQ(types["thresh"], "1f");
    EXPECT_EQ(types["WIDTH"], "1f");
    EXPECT_EQ(types["HEIGHT"], "1f");
    EXPECT_EQ(types["invert"], "1i");
    EXPECT_EQ(types["alpha"], "1i");
    EXPECT_EQ(types["circleMode"], "1i");
    // every uniform the scene sets on its blend programs is declared with that type
    unsigned type = 0;
    int size = 0;
    for (const char* u : {"thresh", "WIDTH", "HEIGHT"}) {
        ASSERT_TRUE(fb->mirrorBlendShader.getUniformInfo(u, type, size)) << u;
        EXPECT_EQ(type, GL_FLOAT_TYPE) << u;
    }
    for (const char* u : {"mode", "invert", "alpha", "circleMode"}) {
        ASSERT_TRUE(fb->mirrorBlendShader.getUniformInfo(u, type, size)) << u;
        EXPECT_EQ(type, GL_INT_TYPE) << u;
    }
}

TEST_F(GlFeedback, OwnProgramsDeclareTheTypesTheSceneSets) {
    struct Case {
        ofShader* program;
        const char* uniform;
        unsigned type;
    } cases[] = {
        {&fb->thresholdShader, "threshold", GL_FLOAT_TYPE}, {&fb->thresholdShader, "invert", GL_FLOAT_TYPE},
        {&fb->thresholdShader, "drywet", GL_FLOAT_TYPE},    {&fb->thresholdShader, "brightness", GL_FLOAT_TYPE},
        {&fb->thresholdShader, "levels", GL_FLOAT_TYPE},    {&fb->thresholdShader, "saturation", GL_FLOAT_TYPE},
        {&fb->erodeShader, "fast", GL_INT_TYPE},            {&fb->alphaBlackShader, "alphaOffset", GL_FLOAT_TYPE},
        {&fb->alphaBlackShader, "thresh", GL_FLOAT_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uniform);
        ASSERT_TRUE(c.program->isLoaded());
        unsigned type = 0;
        int size = 0;
        ASSERT_TRUE(c.program->getUniformInfo(c.uniform, type, size));
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(GlFeedback, AlphaBlackServesBothRoles) {
    // black left half, grey 100 middle, grey 220 right, drawn over blue
    ofPixels p;
    p.allocate(W, H, 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) p.setColor(x, y, x < 20 ? ofColor(0) : x < 40 ? ofColor(100) : ofColor(220));
    ofTexture t;
    t.loadData(p);
    struct Case {
        const char* role;
        std::function<void(ofShader&)> set;
        int blackB, midR, brightR;
    } cases[] = {
        {"feedback: alphaOffset 1", [](ofShader& s) { s.setUniform1f("alphaOffset", 1.0f); }, 255, 100, 220},
        {"cinema: thresh 0.5", [](ofShader& s) { s.setUniform1f("thresh", 0.5f); }, 255, 0, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ofShader s;  // a fresh load: the other role's uniform reads 0
        ASSERT_TRUE(s.load("../shaders/alphaBlack"));
        out.begin(true);
        ofClear(0, 0, 255, 255);
        s.begin();
        c.set(s);
        ofSetColor(255);
        t.draw(0, 0);
        s.end();
        out.end();
        ofPixels px = shown(out);
        EXPECT_NEAR(px.getColor(10, 10).b, c.blackB, kShaderRounding);  // black is transparent: blue shows
        EXPECT_NEAR(px.getColor(10, 10).r, 0, kShaderRounding);
        EXPECT_NEAR(px.getColor(30, 10).r, c.midR, kShaderRounding);
        EXPECT_NEAR(px.getColor(50, 10).r, c.brightR, kShaderRounding);
    }
}

TEST_F(GlFeedback, NestedScenesStandUpright) {
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "cinema (hands over mirrored)" : "uzi (plain)");
        PictureScene nested(a, mirrored ? "cinema" : "uzi", mirrored);
        delete fb;
        a->initParameters();
        fb = new Feedback(a);
        plainLoop();
        fb->nestedScene = &nested;
        roadFrame();
        ofPixels px = shownUnflipped(out);
        for (int y : {4, H - 5})
            for (int x : {4, W - 5})
                EXPECT_LE(maxDiff(px.getColor(x, y), quadrant(x, y)), kShaderRounding) << x << "," << y;
        fb->nestedScene = nullptr;
    }
}

TEST_F(GlFeedback, NoSourceHidesShapesAndParticlesButNotTheNestedScene) {
    PictureScene nested(a, "uzi", false);
    fb->nestedScene = &nested;
    setBoth(P::nbPoints, 50);
    fb->update();
    for (float noSource : {0.0f, 1.0f}) {
        SCOPED_TRACE(noSource);
        setBoth(P::noSource, noSource);
        ofDrawLogEnable(true);
        drawOnce();
        int shapes = 0;
        for (auto& e : ofDrawLogFilter(ofDrawLogKind::Draw))
            if (e.name == "mesh" || e.name == "ellipse") shapes++;
        int nestedBinds = 0;
        for (auto& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) nestedBinds += e.name == "alphaBlack";
        ofDrawLogEnable(false);
        if (noSource != 0)
            EXPECT_EQ(shapes, 0);
        else
            EXPECT_GE(shapes, 50);
        EXPECT_EQ(nestedBinds, 1);
    }
    fb->nestedScene = nullptr;
}

TEST_F(GlFeedback, DefaultSceneDrawsAMovingLoop) {
    // everything at its defaults: every frame shows the new triangle through the dark parts of the old
    // frame (the luma key of the loop's copy), and the old triangles shrink toward the centre
    std::vector<ofPixels> frames;
    for (int i = 0; i < 30; i++) {
        fb->update();
        roadFrame();
        frames.push_back(shownUnflipped(out));
    }
    auto lit = [](const ofPixels& p) {
        int n = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) n += p.getColor(x, y).r > 128;
        return n;
    };
    EXPECT_GT(lit(frames[0]), 10);
    EXPECT_GT(lit(frames.back()), 10);
    int changes = 0;
    for (size_t i = 1; i < frames.size(); i++)
        changes += std::memcmp(frames[i].getData(), frames[i - 1].getData(), size_t(W) * H * 4) != 0;
    EXPECT_GE(changes, 1);
}

TEST_F(GlFeedback, ShapeWeightAndBarsFromOutsideStayBounded) {
    target(P::shapeStyle) = 1;
    target(P::shapeNbPts) = 1e9f;
    setBoth(P::shapeWeight, 1e9f);
    ofDrawLogEnable(true);
    drawOnce();
    size_t draws = ofDrawLogFilter(ofDrawLogKind::Draw).size();
    ofDrawLogEnable(false);
    EXPECT_LE(draws, size_t(Feedback::kMaxShapeCorners + 1 + 4 * Feedback::kMaxWeightRedraws + 50));
}

TEST_F(GlFeedback, CameraPictureIsStoredTopRowFirstAndDrawnUpright) {
    ofVideoGrabber::setSourceOverride("lavfi");
    setBoth(P::camera, 1);
    bool ready = false;
    for (int i = 0; i < 500 && !ready; i++) {
        fb->update();
        ready = fb->grabber.isInitialized() && fb->grabber.isFrameNew();
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ready);
    EXPECT_FALSE(fb->grabber.getTexture().getTextureData().bFlipTexture);
    ofPixels cam = fb->grabber.getPixelsRef();
    out.begin(true);
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    fb->grabber.draw(0, 0, W, H);
    out.end();
    ofPixels px = shown(out);
    int bad = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) bad += maxDiff(px.getColor(x, y), cam.getColor(x, y)) > kShaderRounding;
    EXPECT_EQ(bad, 0);

    // and the scene draws it while camera is on
    ofDrawLogEnable(true);
    drawOnce();
    int cameraDraws = 0;
    for (auto& e : ofDrawLogGetEntries())
        if (e.kind == ofDrawLogKind::Uniform && e.program == "blend" && e.name == "mode") cameraDraws++;
    ofDrawLogEnable(false);
    EXPECT_EQ(cameraDraws, 1);
}

}  // namespace

namespace {

TEST_F(GlFeedback, StandsUprightInTheDualLayer) {
    plainLoop();
    fb->capture(&fixture);
    a->feedbackScene = fb;
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->sceneSlots[1] = fb;
    ofFbo first, second;
    first.allocate(W, H);
    second.allocate(W, H);
    for (ofFbo* f : {&first, &second}) {
        f->begin(true);
        ofClear(0, 0, 0, 255);
        f->end();
    }
    a->srcFbo = &first;
    a->dstFbo = &second;
    a->displayDualScenes();
    ofPixels px = shown(*a->srcFbo);
    // the white quadrant is at the top left, as in the scene's own frame
    EXPECT_GT(px.getColor(4, 4).getBrightness(), 200);
    EXPECT_LT(px.getColor(4, H - 5).getBrightness(), 50);
    EXPECT_LT(px.getColor(W - 5, 4).getBrightness(), 50);
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->feedbackScene = nullptr;
    a->srcFbo = a->dstFbo = nullptr;
}

}  // namespace

namespace {

// A nested scene that draws a translucent patch and leaves the blend mode it set.
class BlendLeaver : public TestScene {
public:
    BlendLeaver(AbstractApp* app, ofBlendMode mode) : TestScene(app, "blendLeaver"), mode(mode) {}
    void draw() override {
        ofSetColor(200, 120, 40, 120);
        ofDrawRectangle(4, 4, W / 3.0f, H / 3.0f);
        ofEnableBlendMode(mode);
    }
    ofBlendMode mode;
};

// The scene reports its frame opaque only when it is: whatever the threshold, the erosion, a blend
// mode a nested scene left behind, or an edit of the threshold or erosion program (a performer's edit
// that passes the picture's own alpha through), a report of an opaque frame means every texel of the
// buffer the scene drew into has alpha 255. The loop's buffers start translucent, so a frame that is
// not opaque shows it.
TEST_F(GlFeedback, ReportsAnOpaqueFrameOnlyWhenEveryTexelIsOpaque) {
    const fs::path edited = env->root / "edited";
    fs::create_directories(edited);
    const char* header =
        "#version 150\nuniform sampler2DRect tex0;\nuniform vec4 globalColor;\nin vec2 texCoordVarying;\n"
        "in vec4 colorVarying;\nout vec4 fragColor;\n";
    for (const char* program : {"colorthresholdsaturation", "erode"})
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin/shaders" / (std::string(program) + ".vert"),
                      edited / (std::string(program) + ".vert"), fs::copy_options::overwrite_existing);
    // the threshold's cut, with the picture's own alpha instead of 1
    std::ofstream(edited / "colorthresholdsaturation.frag")
        << header << "void main() { vec4 c = texture(tex0, texCoordVarying) * colorVarying;\n"
        << "fragColor = vec4(step(vec3(0.5), c.rgb), c.a) * globalColor; }\n";
    // an erosion that halves the alpha it should keep
    std::ofstream(edited / "erode.frag")
        << header << "void main() { vec4 c = texture(tex0, texCoordVarying);\n"
        << "fragColor = vec4(c.rgb, c.a * 0.5) * colorVarying * globalColor; }\n";

    enum Edit { Shipped, EditedThreshold, EditedErosion };
    struct Case {
        const char* what;
        float threshold, erode;
        int nestedBlend;  // -1: no nested scene
        Edit edit;
        bool reported;
    } cases[] = {
        {"threshold 0", 0.0f, 0, -1, Shipped, false},
        {"threshold 0.005", 0.005f, 0, -1, Shipped, false},
        {"threshold 1", 1.0f, 0, -1, Shipped, true},
        {"threshold 1, erode on", 1.0f, 1, -1, Shipped, true},
        {"nested scene leaves add", 1.0f, 0, OF_BLENDMODE_ADD, Shipped, false},
        {"nested scene leaves subtract", 1.0f, 1, OF_BLENDMODE_SUBTRACT, Shipped, false},
        {"nested scene leaves multiply", 1.0f, 0, OF_BLENDMODE_MULTIPLY, Shipped, false},
        {"nested scene leaves screen", 1.0f, 0, OF_BLENDMODE_SCREEN, Shipped, false},
        {"nested scene leaves blending off", 1.0f, 1, OF_BLENDMODE_DISABLED, Shipped, true},
        {"edited threshold", 1.0f, 0, -1, EditedThreshold, false},
        {"edited threshold, erode on", 1.0f, 1, -1, EditedThreshold, false},
        {"edited erosion, erode on", 1.0f, 1, -1, EditedErosion, false},
        {"edited erosion, erode off", 1.0f, 0, -1, EditedErosion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete fb;
        a->initParameters();
        fb = new Feedback(a);
        if (c.edit == EditedThreshold) {
            ASSERT_TRUE(fb->thresholdShader.load((edited / "colorthresholdsaturation").string()));
        }
        if (c.edit == EditedErosion) {
            ASSERT_TRUE(fb->erodeShader.load((edited / "erode").string()));
        }
        fb->checkOpaquePasses();
        setBoth(P::threshold, c.threshold);
        setBoth(P::erode, c.erode);
        std::unique_ptr<BlendLeaver> nested;
        if (c.nestedBlend >= 0) {
            nested.reset(new BlendLeaver(a, static_cast<ofBlendMode>(c.nestedBlend)));
            fb->nestedScene = nested.get();
        }
        for (ofFbo* f : {fb->captureFbo, fb->loopFbo, fb->passFbo}) {
            f->begin(true);
            ofClear(90, 160, 40, 100);
            f->end();
        }
        out.begin(true);
        ofClear(0, 0, 0, 0);
        fb->draw();
        ofSetColor(255);
        out.end();
        ofEnableAlphaBlending();
        fb->nestedScene = nullptr;

        ofPixels raw;
        out.readToPixels(raw);
        int seeThrough = 0;
        for (size_t i = 3; i < raw.size(); i += 4) seeThrough += raw.getData()[i] != 255;
        if (fb->coversOpaque()) {
            EXPECT_EQ(seeThrough, 0) << "reported opaque";
        }
        EXPECT_EQ(fb->coversOpaque(), c.reported);
    }
}

TEST_F(GlFeedback, FinishedFrameIsOpaqueAtDefaults) {
    // the road can then leave out its copies of the frame (they would be exact identities)
    for (int i = 0; i < 20; i++) {
        fb->update();
        roadFrame();
    }
    ofPixels raw;
    out.readToPixels(raw);
    int seeThrough = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) seeThrough += raw.getColor(x, y).a != 255;
    EXPECT_EQ(seeThrough, 0);
}

}  // namespace
