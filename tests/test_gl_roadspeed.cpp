// The frame road's shortcuts change no pixel: two application objects run the same frames, one with
// the shortcuts and one with every pass as written, and everything a viewer or a later step can see
// is compared exactly after every frame: the window, the picture the road ends with (srcFbo), the
// frame the scene is lent at the late hand-over, the newest echo frame. The scene pictures are an
// opaque and a partly see-through asymmetric fixture, mixed in sequences, because a see-through
// texel blends with what the previous frame left in the pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fxShared.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "tarvionex.h"
#include "testScene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 32, H = 18;

// The blend mode a scene leaves behind after its draw (alpha blending unless a case says otherwise).
ofBlendMode sceneLeavesBlend = OF_BLENDMODE_ALPHA;

// Opaque: quadrant colours and a gradient. See-through: the same with alpha 0, partial and full
// in bands, and colours hidden under alpha 0.
ofPixels fixture(int w, int h, bool seeThrough, int shift) {
    ofPixels p;
    p.allocate(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int alpha = 255;
            if (seeThrough) alpha = (x + shift) % 4 == 0 ? 0 : ((x * 37 + y * 11) % 256);
            p.setColor(x, y,
                       ofColor((x < w / 2 ? 200 : 40) + shift, y < h / 2 ? 180 : 20, (x * 7 + y * 13 + shift) % 256,
                               alpha));
        }
    return p;
}

// Draws its current picture into the scene buffer as it is (no blending), records the lent frames.
class PictureScene : public TestScene {
public:
    explicit PictureScene(AbstractApp* app) : TestScene(app, "picture") {}
    void draw() override {
        if (!picture) return;
        ofDisableBlendMode();
        ofSetColor(255);
        picture->draw(0, 0, application->renderWidth, application->renderHeight);
        ofEnableBlendMode(sceneLeavesBlend);
    }
    void mask() override {
        // a scene's mask drawn into the window before the road clears it
        ofSetColor(255, 0, 255);
        ofDrawRectangle(0, 0, 6, 6);
        ofSetColor(255);
    }
    void capture(ofFbo* fbo) override {
        if (fbo) fbo->readToPixels(lent);
    }

    ofTexture* picture = nullptr;
    ofPixels lent;
};

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_roadspeed_");

struct Sizes {
    int renderW, renderH;
    float outputW, outputH;
};

// An application with the road's start-up steps, at the given render and output sizes.
std::unique_ptr<tarvionex> makeApp(const Sizes& z, bool shortcuts) {
    std::unique_ptr<tarvionex> a(new tarvionex());
    a->renderWidth = a->canvasWidth = z.renderW;
    a->renderHeight = a->canvasHeight = z.renderH;
    a->outputWidth = z.outputW;
    a->outputHeight = z.outputH;
    startRoad(*a);
    a->showPreview = false;
    a->roadShortcuts = shortcuts;
    return a;
}

// What a frame leaves for a viewer and for later steps.
struct Seen {
    ofPixels window, picture, lent, echo;
};

bool samePixels(const ofPixels& a, const ofPixels& b, std::string& where) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getNumChannels() != b.getNumChannels()) {
        where = "sizes differ";
        return false;
    }
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            ofColor p = a.getColor(x, y), q = b.getColor(x, y);
            if (p != q || p.a != q.a) {
                where = "at " + std::to_string(x) + "," + std::to_string(y) + ": (" + std::to_string(int(p.r)) + "," +
                        std::to_string(int(p.g)) + "," + std::to_string(int(p.b)) + "," + std::to_string(int(p.a)) +
                        ") vs (" + std::to_string(int(q.r)) + "," + std::to_string(int(q.g)) + "," +
                        std::to_string(int(q.b)) + "," + std::to_string(int(q.a)) + ")";
                return false;
            }
        }
    return true;
}

// One frame of a sequence: the scene's picture (0 opaque, 1 see-through, 2 another opaque, -1 layer 0
// empty) and the settings of that frame.
struct Frame {
    int picture;
    std::function<void(tarvionex&)> set;
};

class RoadSpeed : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetMeasuredFrameRateOverride(30);
    }
    void TearDown() override {
        ofSetMeasuredFrameRateOverride(0);
        ofSetElapsedTimeOverride(-1);
        ofDrawLogEnable(false);
        ofSetBackgroundAuto(true);
        sceneLeavesBlend = OF_BLENDMODE_ALPHA;
        ofEnableAlphaBlending();
        app = nullptr;
    }

    Seen runFrame(tarvionex& a, PictureScene& scene, const Frame& f, int n, bool eager) {
        app = &a;
        a.parameterValues[P::post_traitement] = 1;
        if (f.set) f.set(a);
        a.sceneSlots[0] = f.picture < 0 ? nullptr : &scene;
        scene.picture = f.picture < 0 ? nullptr : &pictures[static_cast<size_t>(f.picture)];
        scene.lent.clear();
        // every shortcut is tried on every frame, not only some frames after a see-through one
        if (eager) a.roadPlaceWait = a.roadOutputWait = 0;
        ofSeedRandom(100 + n);
        ofSetElapsedTimeOverride(1000000 + n * 40000);
        gl.context->prepareFrame();
        if (junkWindow) {
            // a window the kit does not clear holds anything (here a colour the road never draws)
            ofClear(37, 201, 90, 255);
        }
        a.draw();
        Seen s;
        ofGetWindowPixels(s.window, 0, 0, W, H);
        a.srcFbo->readToPixels(s.picture);
        s.lent = scene.lent;
        a.echoFbos[static_cast<size_t>(a.echoIndex)]->readToPixels(s.echo);
        return s;
    }

    // Runs the frames on both applications and compares after each one; returns the failures.
    std::string compare(const Sizes& z, const std::vector<Frame>& frames, bool eager = true) {
        pictures.assign(3, ofTexture());
        pictures[0].loadData(fixture(z.renderW, z.renderH, false, 0));
        pictures[1].loadData(fixture(z.renderW, z.renderH, true, 3));
        pictures[2].loadData(fixture(z.renderW, z.renderH, false, 9));
        auto on = makeApp(z, true), off = makeApp(z, false);
        PictureScene sceneOn(on.get()), sceneOff(off.get());
        std::string out;
        for (size_t i = 0; i < frames.size(); i++) {
            Seen a = runFrame(*on, sceneOn, frames[i], static_cast<int>(i), eager);
            Seen b = runFrame(*off, sceneOff, frames[i], static_cast<int>(i), eager);
            const std::pair<const char*, std::pair<ofPixels*, ofPixels*>> parts[] = {
                {"window", {&a.window, &b.window}},
                {"picture", {&a.picture, &b.picture}},
                {"lent frame", {&a.lent, &b.lent}},
                {"echo", {&a.echo, &b.echo}},
            };
            for (const auto& part : parts) {
                std::string where;
                if (!samePixels(*part.second.first, *part.second.second, where))
                    out += "frame " + std::to_string(i) + " " + part.first + " " + where + "\n";
            }
        }
        delete on->freezer;
        delete off->freezer;
        return out;
    }

    std::vector<ofTexture> pictures;
    bool junkWindow = false;
};

const Sizes kSame{W, H, W, H};

// Sequences that hand the pair over on opaque frames and then need the previous frame on
// see-through ones.
std::vector<Frame> mixed(std::function<void(tarvionex&)> set = nullptr) {
    std::vector<Frame> f;
    for (int p : {0, 0, 1, 1, 0, 2, 1, 0, 0, 0, 1, -1, -1, 0, 1, 2})
        f.push_back({p, set});
    return f;
}

TEST_F(RoadSpeed, DefaultsOpaqueAndSeeThroughPictures) {
    EXPECT_EQ(compare(kSame, mixed()), "");
    // and with the waits after a see-through picture as in the program
    EXPECT_EQ(compare(kSame, mixed(), false), "");
}

// Settings under which the passes are not all copies (or the chain works), switched per frame so
// that the shortcuts come and go in the middle of a sequence.
TEST_F(RoadSpeed, SettingsThatStopOrFeedTheShortcuts) {
    struct Case {
        const char* what;
        std::function<void(tarvionex&, int)> set;
    };
    const std::vector<Case> cases = {
        {"late hand-over lends the frame", [](tarvionex& a, int) { a.parameterValues[P::post_traitement] = 0; }},
        {"echoes", [](tarvionex& a, int) {
             a.parameterValues[P::echoNb] = 2;
             a.parameterValues[P::echoPeriod] = 0;
         }},
        {"background on odd frames", [](tarvionex& a, int i) { a.parameterValues[P::background] = i % 2 ? 0.3f : 0; }},
        {"saturation off 1 every third frame", [](tarvionex& a, int i) { a.parameterValues[P::saturation] = i % 3 ? 1 : 0.5f; }},
        {"brightness", [](tarvionex& a, int i) { a.parameterValues[P::brightness] = i % 3 ? 1 : 0.7f; }},
        {"flash", [](tarvionex& a, int i) { a.parameterValues[P::flash] = i % 2 ? 0 : 100; }},
        {"anti-aliasing", [](tarvionex& a, int i) { a.parameterValues[P::antiAliasing] = i % 2 ? 0 : 1; }},
        {"frame offset", [](tarvionex& a, int i) { a.frameOffset = ofVec2f(i % 2 ? 0 : 2, 0); }},
        {"keystone", [](tarvionex& a, int i) { a.keystoneAmount = i % 2 ? 0 : 0.3f; }},
        {"mask", [](tarvionex& a, int i) {
             a.softRoundMask.setFromPixels(fixture(4, 4, true, 1));
             a.parameterValues[P::mask] = i % 2 ? 0 : 2;
         }},
        {"border mask", [](tarvionex& a, int i) { a.parameterValues[P::borderMask] = i % 2 ? 0 : 0.4f; }},
        {"tiles", [](tarvionex& a, int i) { a.parameterValues[P::tiles] = i % 3 ? 0 : 2; }},
        {"chain: keying", [](tarvionex& a, int i) { a.parameterValues[P::keying] = i % 2 ? 0.3f : 0; }},
        {"chain: noise and kaleidoscope", [](tarvionex& a, int i) {
             a.parameterValues[P::noise] = i % 3 ? 0.5f : 0;
             a.parameterValues[P::kalei] = i % 2 ? 0.5f : 0;
         }},
        {"scene leaves screen or additive blending", [](tarvionex&, int i) {
             sceneLeavesBlend = i % 3 == 0 ? OF_BLENDMODE_ALPHA : (i % 3 == 1 ? OF_BLENDMODE_SCREEN : OF_BLENDMODE_ADD);
         }},
        {"not white", [](tarvionex& a, int i) {
             // a draw colour left by an earlier step reaches the saturation pass
             a.parameterValues[P::keying] = 0;
             if (i % 2) ofSetColor(200);
         }},
    };
    for (const Case& c : cases) {
        std::vector<Frame> frames;
        int i = 0;
        for (int p : {0, 0, 1, 0, 0, 1, 1, 0, 2, 0, 1, 0}) {
            const int n = i++;
            frames.push_back({p, [&c, n](tarvionex& a) { c.set(a, n); }});
        }
        EXPECT_EQ(compare(kSame, frames), "") << c.what;
        sceneLeavesBlend = OF_BLENDMODE_ALPHA;
        ofEnableAlphaBlending();
    }
}

// Output larger than the render size (the picture is magnified, the check still reads every texel),
// output beside a preview panel (the window is wider), output smaller (no shortcut then).
TEST_F(RoadSpeed, ScaledOutputAndPreview) {
    EXPECT_EQ(compare({W / 2, H / 2, W, H}, mixed()), "") << "magnified";
    EXPECT_EQ(compare({W / 2, H / 2, W * 0.75f, H}, mixed([](tarvionex& a) {
                          a.showPreview = true;
                          a.previewWidth = W / 4;
                      })),
              "")
        << "with preview";
    EXPECT_EQ(compare({W, H, W / 2.0f, H / 2.0f}, mixed()), "") << "reduced";
}

// With the kit's automatic window clear off, whatever the window held must not show where the
// picture does not cover it (beside the output, around the preview panel).
TEST_F(RoadSpeed, WindowNotClearedByTheKit) {
    ofSetBackgroundAuto(false);
    junkWindow = true;
    EXPECT_EQ(compare(kSame, mixed()), "") << "same size";
    EXPECT_EQ(compare({W / 2, H / 2, W * 0.75f, H}, mixed([](tarvionex& a) {
                          a.showPreview = true;
                          a.previewWidth = W / 4;
                      })),
              "")
        << "with preview";
    EXPECT_EQ(compare({W / 2, H / 2, W / 2.0f, H / 2.0f}, mixed()), "") << "smaller than the window";
}

// The shortcuts do engage: at defaults an opaque picture binds neither the saturation program nor
// the dual-scene program, a see-through one runs every pass.
TEST_F(RoadSpeed, ShortcutsEngageOnlyForOpaquePictures) {
    pictures.assign(2, ofTexture());
    pictures[0].loadData(fixture(W, H, false, 0));
    pictures[1].loadData(fixture(W, H, true, 3));
    auto a = makeApp(kSame, true);
    PictureScene scene(a.get());
    ASSERT_TRUE(a->roadSaturationKnown) << "the shipped saturation program is not recognised";
    struct Case {
        int picture;
        int saturationBinds, countBinds;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 2}, {1, 1, 2}, {0, 0, 2}}) {
        ofDrawLogEnable(true);
        runFrame(*a, scene, {c.picture, nullptr}, 0, true);
        int saturation = 0, count = 0;
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) {
            if (e.name == "saturation") saturation++;
            if (e.name == "roadCount") count++;
        }
        ofDrawLogEnable(false);
        EXPECT_EQ(saturation, c.saturationBinds) << "picture " << c.picture;
        EXPECT_EQ(count, c.countBinds) << "picture " << c.picture;
    }
    delete a->freezer;
}

}  // namespace
