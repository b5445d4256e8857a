// The paint effect under Xvfb: the batched strokes against the strokes stamped one by one as the
// effect describes them, the ring of ten frames, the gate, and the frame without brushes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fx/paint.h"
#include "fxApp.h"
#include "fxShared.h"
#include "glEnvironment.h"
#include "kit/ofMain.h"
#include "pictures.h"

namespace {

constexpr int W = 96, H = 54;

GlEnvironment& gl = GlEnvironment::install(128, 128, "tvx_glpaint_");

ofPixels solid(ofColor c) { return solidPicture(W, H, c); }

// A brush: white, its shape in the alpha channel (a soft ellipse).
ofImage brush(int w, int h) {
    ofPixels p;
    p.allocate(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
            const float d = std::sqrt(u * u + v * v);
            p.setColor(x, y, ofColor(255, 255, 255, static_cast<int>(255 * std::max(0.0f, std::min(1.0f, (1 - d) * 3)))));
        }
    ofImage image;
    image.setFromPixels(p);
    return image;
}

class Paint : public FxStepTest {
protected:
    Paint() : FxStepTest(20) {}
    void SetUp() override {
        FxStepTest::SetUp();
        a = makeFxApp(W, H);
        a->brushImages = {brush(12, 12), brush(18, 7)};
        // the ring of ten and the accumulator are the start-up's own
        ASSERT_EQ(a->paintFbos.size(), 10u);
        // a paint texture with grain in both directions
        ofPixels grain;
        grain.allocate(W, H, 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) grain.setColor(x, y, ofColor((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, 180, 255));
        paintTexture.setFromPixels(grain);
        a->parameterValues[P::paintResolution] = 0.1f;  // a grid step of 5
        a->parameterValues[P::pertEvo] = 0.37f;
    }
    void TearDown() override {
        for (ofFbo* f : a->paintFbos) delete f;
        a->paintFbos.clear();
        paintTexture.clear();
        FxStepTest::TearDown();
    }

    // The strokes of one frame stamped one by one, each through its own binding of "chroma" with
    // its uniforms, the brush drawn under its own matrix: the effect as written.
    void stampOneByOne(ofFbo& target, float sizeMin, float sizeMax, const ofPixels& picture) {
        const float* v = a->parameterValues;
        const int W = a->renderWidth, H = a->renderHeight;
        const int g = paintGridStep(H, v[P::paintResolution]), half = g / 2;
        const int count = static_cast<int>(a->brushImages.size());
        target.begin(true);
        ofClear(0, 0, 0, 0);
        for (int x = half; x < W; x += g)
            for (int y = half; y < H; y += g) {
                const float X = x + ofRandom(-half, half), Yc = y + ofRandom(-half, half);
                const int column = std::clamp(static_cast<int>(X), 0, W - 1);
                const int shownRow = std::clamp(static_cast<int>(H - Yc), 0, H - 1);
                const ofColor c = picture.getColor(column, H - 1 - shownRow);
                float hue, sat, bri;
                c.getHsb(hue, sat, bri);
                if (!(bri / 255 > 0.3f && v[P::invert] == 0) && !(v[P::invert] != 0 && bri / 255 < 0.7f)) continue;
                chromaShader.begin();
                chromaShader.setUniform1f("WIDTH", static_cast<float>(W));
                chromaShader.setUniform1f("HEIGHT", static_cast<float>(H));
                chromaShader.setUniform1f("intensity", 0);
                chromaShader.setUniform1f("hue", hue / 255);
                chromaShader.setUniform1f("saturation", sat / 255);
                chromaShader.setUniform1f("forceBrightness", bri / 255);
                chromaShader.setUniform1f("gradient", v[P::gradient]);
                chromaShader.setUniform1f("reSaturate", v[P::reSaturate]);
                chromaShader.setUniform1f("reTint", 1 - v[P::reTint]);
                const float n = ofNoise(v[P::pertEvo] * X, v[P::pertEvo] * (H - Yc));
                ofPushMatrix();
                ofTranslate(X, H - Yc);
                ofRotate(n * 360);
                ofImage& b = a->brushImages[static_cast<size_t>(std::clamp(static_cast<int>(ofRandom(count - 0.5f)), 0, count - 1))];
                chromaShader.setUniform1f("useTexture", 1);
                chromaShader.setUniform1f("texOffX", ofRandom(paintTexture.getWidth() - b.getWidth()));
                chromaShader.setUniform1f("texOffY", ofRandom(paintTexture.getHeight() - b.getHeight()));
                chromaShader.setUniformTexture("tex1", paintTexture.getTextureReference(), 1);
                const float s = ofRandom(sizeMin, sizeMax);
                b.draw(-0.5f * b.getWidth() * s, -0.5f * b.getHeight() * s, b.getWidth() * s, b.getHeight() * s);
                ofPopMatrix();
                chromaShader.end();
            }
        target.end();
    }

    // Paints `picture` (read-back order) both ways with the same seed and compares.
    void compareWithOneByOne(const ofPixels& picture, int expectedDraws) {
        const int W = a->renderWidth, H = a->renderHeight;
        ofFbo batched, single;
        batched.allocate(W, H);
        single.allocate(W, H);

        ofSeedRandom(21);
        batched.begin(true);
        ofClear(0, 0, 0, 0);
        ofDrawLogEnable(true);
        ofPixels copy = picture;
        a->paintPass(0.6f, 1.4f, &copy);
        int binds = 0, draws = 0;
        for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
            binds += e.kind == ofDrawLogKind::ProgramBind && e.name == "chroma";
            draws += e.kind == ofDrawLogKind::Draw;
        }
        ofDrawLogEnable(false);
        batched.end();
        const float afterBatched = ofRandom(1.0f);

        ofSeedRandom(21);
        stampOneByOne(single, 0.6f, 1.4f, picture);
        EXPECT_EQ(ofRandom(1.0f), afterBatched);  // the same random draws in the same order

        EXPECT_EQ(binds, 1);
        EXPECT_EQ(draws, expectedDraws);
        // the same picture, up to the rounding of corners computed on the processor rather than
        // through the matrix (stroke edges only; none differ on Mesa's software renderer)
        const ofPixels p = shown(batched), q = shown(single);
        int differing = 0, strokes = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ofColor c = p.getColor(x, y), d = q.getColor(x, y);
                differing += std::max({std::abs(c.r - d.r), std::abs(c.g - d.g), std::abs(c.b - d.b), std::abs(c.a - d.a)}) > 2;
                strokes += d.a > 0;
            }
        EXPECT_GT(strokes, W * H / 2);
        EXPECT_LE(differing, W * H / 200) << describe(p, q);
    }
};

TEST_F(Paint, BatchedStrokesMatchStrokesStampedOneByOne) {
    ofPixels picture = quadrantPicture(W, H);  // as read back: rows bottom first
    picture.mirror(true, false);
    for (float reTint : {0.0f, 0.6f}) {
        SCOPED_TRACE(reTint);
        a->parameterValues[P::reTint] = reTint;
        a->parameterValues[P::gradient] = 0.2f;
        compareWithOneByOne(picture, 1);  // fewer than 1024 stamps: one mesh
    }
}

TEST_F(Paint, ManyStampsGoOutInBatchesOf1024) {
    for (ofFbo* f : a->paintFbos) delete f;
    a->paintFbos.clear();
    a = makeFxApp(320, 180);
    a->brushImages = {brush(12, 12), brush(18, 7)};
    a->parameterValues[P::paintResolution] = 0;  // step 5: 64 x 36 cells, all bright
    a->parameterValues[P::pertEvo] = 0.37f;
    ofPixels picture = quadrantPicture(320, 180);
    picture.mirror(true, false);
    compareWithOneByOne(picture, 3);
}

// Without "textures/paintTex.jpg" the strokes are flat: each has the colour of the picture beneath
// it, with no grain from whatever texture the paint lookup would otherwise meet (the brush atlas).
TEST_F(Paint, WithoutAPaintTextureStrokesAreFlat) {
    paintTexture.clear();
    a->brushImages = {brush(12, 12), brush(18, 7), brush(9, 15)};
    a->parameterValues[P::reTint] = 0;  // all grain, were there a paint texture
    a->parameterValues[P::gradient] = 0;
    a->parameterValues[P::reSaturate] = 0;
    const ofColor colour(200, 120, 40, 255);
    ofPixels picture = solid(colour);
    ofFbo target;
    target.allocate(W, H);
    target.begin(true);
    ofClear(0, 0, 0, 0);
    a->paintPass(0.6f, 1.4f, &picture);
    target.end();
    // texels a stroke's opaque core covers last hold the stroke's own colour, unblended
    const ofPixels out = shown(target);
    int cores = 0, grained = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const ofColor c = out.getColor(x, y);
            if (c.a != 255) continue;
            ++cores;
            grained += std::max({std::abs(c.r - colour.r), std::abs(c.g - colour.g), std::abs(c.b - colour.b)}) > 2;
        }
    EXPECT_GT(cores, W * H / 8);
    EXPECT_EQ(grained, 0) << describe(out, picture);
}

TEST_F(Paint, ZeroDoesNothing) {
    fillFbo(a->fxFboB, solid(ofColor(255, 0, 0, 255)));
    fillFbo(a->fxFboA, quadrantPicture(W, H));
    a->doPaint(&a->fxFboA, &a->fxFboB);
    EXPECT_EQ(a->srcFbo, &a->fxFboA);
    EXPECT_PIXELS_EQ(shown(a->fxFboB), solid(ofColor(255, 0, 0, 255)));
}

TEST_F(Paint, WithoutBrushesTheFrameIsBlack) {
    a->brushImages.clear();
    a->parameterValues[P::paint] = 1;
    fillFbo(a->fxFboA, quadrantPicture(W, H));
    a->doPaint(&a->fxFboA, &a->fxFboB);
    EXPECT_EQ(a->srcFbo, &a->fxFboB);
    EXPECT_PIXELS_EQ(shown(a->fxFboB), solid(ofColor(0, 0, 0, 255)));
}

// Strokes stay for ten frames: a white frame painted once, then black frames, which stamp nothing.
TEST_F(Paint, StrokesStayForTenFrames) {
    a->parameterValues[P::paint] = 1;
    auto frame = [&](int number, ofColor c) {
        ofSetFrameNumForTest(static_cast<uint64_t>(number));
        a->srcFbo = &a->fxFboA;
        a->dstFbo = &a->fxFboB;
        fillFbo(a->fxFboA, solid(c));
        a->doPaint(&a->fxFboA, &a->fxFboB);
        const ofPixels out = shown(*a->srcFbo);
        int lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) lit += out.getColor(x, y).r > 0;
        return lit;
    };
    EXPECT_GT(frame(40, ofColor(255, 255, 255, 255)), W * H / 2);
    for (int n = 41; n < 50; ++n) EXPECT_GT(frame(n, ofColor(0, 0, 0, 255)), W * H / 2) << n;
    EXPECT_EQ(frame(50, ofColor(0, 0, 0, 255)), 0);  // the white frame's ring entry comes round again
}

TEST_F(Paint, FrameOffsetMovesThePaintingAndKeepsTheStrip) {
    a->parameterValues[P::paint] = 1;
    a->brushImages.clear();  // an opaque black painting
    a->frameOffset = ofVec2f(5, 3);
    fillFbo(a->fxFboB, solid(ofColor(255, 0, 0, 255)));
    a->doPaint(&a->fxFboA, &a->fxFboB);
    const ofPixels out = shown(a->fxFboB);
    EXPECT_EQ(out.getColor(2, 20), ofColor(255, 0, 0, 255));
    EXPECT_EQ(out.getColor(20, 1), ofColor(255, 0, 0, 255));
    EXPECT_EQ(out.getColor(20, 20), ofColor(0, 0, 0, 255));
}

}  // namespace
