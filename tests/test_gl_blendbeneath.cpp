// `blendType` reaches the two passes that blend a picture over the frame beneath it: the layer-1
// scene over the road's picture, and the Feedback loop's double-feedback copy over what the loop
// holds so far. A known frame beneath and a known picture over it give, for each mode, the pixel of
// the mode's formula; the modes give distinct pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scenes/feedback.h"
#include "fxShared.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "testScene.h"

namespace {

constexpr int W = 64, H = 36;

// 8-bit targets round each pass; the formulas are evaluated in float on the same 8-bit inputs.
const int kTolerance = 3;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_blendbeneath_");

struct Rgb {
    float r, g, b;
};

Rgb unit(const ofColor& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; }

float luma(const Rgb& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

float smooth(float e0, float e1, float x) {
    const float t = std::min(1.0f, std::max(0.0f, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// The modes of the background table, picture a over frame b.
Rgb mode(int m, const Rgb& a, const Rgb& b) {
    auto each = [&](auto f) { return Rgb{f(a.r, b.r), f(a.g, b.g), f(a.b, b.b)}; };
    switch (m) {
        case 0: return each([](float x, float y) { return 1 - (1 - x) * (1 - y); });
        case 2: return each([](float x, float y) { return std::min(x + y, 1.0f); });
        case 3: return each([](float x, float y) { return x * y; });
        case 7: {
            const float k = smooth(0.05f, 0.25f, luma(a));
            return each([k](float x, float y) { return y + (x - y) * k; });
        }
        default: return a;
    }
}

ofColor toColor(const Rgb& c) {
    auto q = [](float v) { return static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
    return ofColor(q(c.r), q(c.g), q(c.b), 255);
}

bool near(const ofColor& got, const ofColor& want) {
    return std::abs(got.r - want.r) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
           std::abs(got.b - want.b) <= kTolerance;
}

std::string text(const ofColor& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

const int kModes[] = {0, 2, 3, 7};

// The frame beneath and the picture over it.
const ofColor kBeneath(200, 100, 50);
const ofColor kOver(90, 160, 220);

ofPixels uniformPixels(const ofColor& c) {
    ofPixels p;
    p.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p.setColor(x, y, c);
    return p;
}

// Layer 0: the frame beneath, opaque.
class FrameScene : public TestScene {
public:
    explicit FrameScene(AbstractApp* a) : TestScene(a, "frame") {}
    void draw() override { ofClear(kBeneath); }
};

// Layer 1: the left half a plain rectangle in the colour, the right half a picture of that colour.
class OverScene : public TestScene {
public:
    explicit OverScene(AbstractApp* a) : TestScene(a, "over") { picture.loadData(uniformPixels(kOver)); }
    void draw() override {
        ofSetColor(kOver);
        ofDrawRectangle(0, 0, W / 2, H);
        ofSetColor(255);
        picture.draw(W / 2, 0, W / 2, H);
    }
    ofTexture picture;
};

TEST(BlendBeneath, DualSceneModesFollowTheirFormulas) {
    auto* a = new tarvionex();
    setSmallSize(*a, W, H);
    startRoad(*a);
    FrameScene frame(a);
    OverScene over(a);
    a->sceneSlots[0] = &frame;
    a->sceneSlots[1] = &over;
    std::vector<ofColor> seen;
    for (int m : kModes) {
        a->parameterValues[P::blendType] = static_cast<float>(m);
        gl.context->prepareFrame();
        a->draw();
        ofPixels window;
        ofGetWindowPixels(window, 0, 0, W, H);
        const ofColor want = toColor(mode(m, unit(kOver), unit(kBeneath)));
        for (int x : {W / 4, 3 * W / 4}) {
            const ofColor got = window.getColor(x, H / 2);
            EXPECT_TRUE(near(got, want)) << "mode " << m << (x < W / 2 ? " shape" : " picture") << ": "
                                         << text(got) << " want " << text(want);
        }
        seen.push_back(window.getColor(W / 4, H / 2));
    }
    for (size_t i = 0; i < seen.size(); i++)
        for (size_t j = i + 1; j < seen.size(); j++)
            EXPECT_FALSE(near(seen[i], seen[j])) << "modes " << kModes[i] << " and " << kModes[j] << " look alike";
    delete a->freezer;
    app = nullptr;
    delete a;
}

// The double feedback copy is drawn at 1 / scale of the loop's own copy. With scale 2 the loop's copy
// shows the inner rectangle of the previous frame over the whole buffer, and the double copy shows its
// outer ring around the centre: there the copy (kOver) lies over the loop (a dark colour). The loop's
// last copy of the previous frame then goes over everything with the alpha of its luma; no threshold
// pass (threshold 0), no shapes (noSource).
TEST(BlendBeneath, DoubleFeedbackModesFollowTheirFormulas) {
    // no road here: the loop draws with the shared programs, read from the repository's files
    loadSharedProgramFiles();
    auto* a = new tarvionex();
    setSmallSize(*a, W, H);
    a->initParameterMap();
    a->initParameters();
    app = a;
    auto* fb = new Feedback(a);
    fb->setup();
    float* v = a->parameterValues;
    float* t = a->parameterTargets;
    v[P::scale] = t[P::scale] = 2;
    v[P::threshold] = t[P::threshold] = 0;
    v[P::noSource] = t[P::noSource] = 1;
    v[P::doubleFeedback] = t[P::doubleFeedback] = 1;
    v[P::feedbackRemanence] = t[P::feedbackRemanence] = 1;

    const ofColor dark(40, 20, 10);
    ofPixels previous = uniformPixels(kOver);
    for (int y = H / 4; y < H / 4 + H / 2; ++y)
        for (int x = W / 4; x < W / 4 + W / 2; ++x) previous.setColor(x, y, dark);
    ofTexture previousPicture;
    previousPicture.loadData(previous);
    ofFbo frame, out;
    frame.allocate(W, H);
    out.allocate(W, H);

    const Rgb b = unit(dark);
    std::vector<ofColor> seen;
    for (int m : kModes) {
        v[P::blendType] = static_cast<float>(m);
        frame.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        previousPicture.draw(0, 0);
        frame.end();
        fb->capture(&frame);
        out.begin(true);
        ofClear(0, 0, 0, 255);
        fb->draw();
        ofSetColor(255);
        out.end();
        ofPixels raw;
        out.readToPixels(raw);
        // a pixel of the ring: x 19 lies inside the double copy (16..47) but outside its inner
        // rectangle (24..39); the loop is mirrored top to bottom, the centre rows are alike
        const ofColor got = raw.getColor(19, H / 2);
        const Rgb r = mode(m, unit(kOver), b);
        const float l = luma(b);
        Rgb last{r.r * (1 - l) + b.r * l, r.g * (1 - l) + b.g * l, r.b * (1 - l) + b.b * l};
        // alpha blending applies to the alpha channel too: the last copy leaves alpha l * l + 1 - l,
        // and each of the two copies after it (into the pass buffer, into the target, both cleared
        // to opaque black) scales the colours by the alpha it reads and leaves a * a + 1 - a
        float alpha = l * l + 1 - l;
        for (int copy = 0; copy < 2; copy++) {
            last = {last.r * alpha, last.g * alpha, last.b * alpha};
            alpha = alpha * alpha + 1 - alpha;
        }
        const ofColor want = toColor(last);
        EXPECT_TRUE(near(got, want)) << "mode " << m << ": " << text(got) << " want " << text(want);
        seen.push_back(got);
    }
    for (size_t i = 0; i < seen.size(); i++)
        for (size_t j = i + 1; j < seen.size(); j++)
            EXPECT_FALSE(near(seen[i], seen[j])) << "modes " << kModes[i] << " and " << kModes[j] << " look alike";
    delete fb;
    app = nullptr;
    delete a;
}

}  // namespace
