// The work the frame road leaves out changes no pixel. The road has one path on every renderer; what
// it leaves out is known from state alone: the window is cleared once, where the picture goes to it,
// and the placement draws no clear below a scene frame that the scene reports opaque and covering.
// A copy of an opaque picture into a buffer that already holds exactly that picture is left out too
// (the swap of the pair stays): the steps that make the pair's pictures say what they hold.
// Two application objects run the same frames, one whose scene makes that report and one whose
// scene does not, and everything a viewer or a later step can see is compared exactly after every
// frame: the window, both pictures of the pair (the one the road ends with, srcFbo, and the other,
// which later passes draw over), the frame the scene is lent at the late hand-over, the newest echo
// frame.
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

// Draws its current picture into the scene buffer as it is (no blending), records the lent frames;
// reports its frame opaque when told to (only ever for an opaque picture).
class PictureScene : public TestScene {
public:
    PictureScene(AbstractApp* app, bool reports) : TestScene(app, "picture"), reports(reports) {}
    bool coversOpaque() const override { return reports && picture && pictureOpaque; }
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
    bool pictureOpaque = false;
    bool reports;
    ofPixels lent;
};

// A layer-1 scene: a translucent disc at a fixed place of the W x H render size. It reads nothing of
// an application, so one disc serves the applications of every comparison.
class DiscScene : public TestScene {
public:
    DiscScene() : TestScene(nullptr, "disc") {}
    void draw() override {
        ofSetColor(250, 120, 10, 170);
        ofDrawCircle(W * 0.4f, H * 0.5f, H * 0.3f);
        ofSetColor(255);
    }
};

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_roadelisions_");

struct Sizes {
    int renderW, renderH;
    float outputW, outputH;
};

// An application with the road's start-up steps, at the given render and output sizes.
std::unique_ptr<tarvionex> makeApp(const Sizes& z) {
    std::unique_ptr<tarvionex> a(new tarvionex());
    a->renderWidth = a->canvasWidth = z.renderW;
    a->renderHeight = a->canvasHeight = z.renderH;
    a->outputWidth = z.outputW;
    a->outputHeight = z.outputH;
    RoadSteps steps;
    steps.keyProgram = true;
    startRoad(*a, steps);
    a->showPreview = false;
    return a;
}

// What a frame leaves for a viewer and for later steps.
struct Seen {
    ofPixels window, picture, other, lent, echo;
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

// A colour the road never draws: whatever a window not cleared by the kit holds.
const ofColor kJunk(37, 201, 90, 255);

class RoadElisions : public ::testing::Test {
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

    Seen runFrame(tarvionex& a, PictureScene& scene, const Frame& f, int n) {
        app = &a;
        a.parameterValues[P::post_traitement] = 1;
        if (f.set) f.set(a);
        a.sceneSlots[0] = f.picture < 0 ? nullptr : &scene;
        scene.picture = f.picture < 0 ? nullptr : &pictures[static_cast<size_t>(f.picture)];
        scene.pictureOpaque = f.picture == 0 || f.picture == 2;
        scene.lent.clear();
        ofSeedRandom(100 + n);
        ofSetElapsedTimeOverride(1000000 + n * 40000);
        gl.context->prepareFrame();
        if (junkWindow) ofClear(kJunk);
        a.draw();
        Seen s;
        ofGetWindowPixels(s.window, 0, 0, W, H);
        a.srcFbo->readToPixels(s.picture);
        a.dstFbo->readToPixels(s.other);
        s.lent = scene.lent;
        if (!a.echoFbos.empty()) a.echoFbos[static_cast<size_t>(a.echoIndex)]->readToPixels(s.echo);
        return s;
    }

    // Runs the frames on both applications and compares after each one; returns the failures.
    std::string compare(const Sizes& z, const std::vector<Frame>& frames) {
        pictures.assign(3, ofTexture());
        pictures[0].loadData(fixture(z.renderW, z.renderH, false, 0));
        pictures[1].loadData(fixture(z.renderW, z.renderH, true, 3));
        pictures[2].loadData(fixture(z.renderW, z.renderH, false, 9));
        auto reporting = makeApp(z), silent = makeApp(z);
        PictureScene sceneReporting(reporting.get(), true), sceneSilent(silent.get(), false);
        std::string out;
        for (size_t i = 0; i < frames.size(); i++) {
            Seen a = runFrame(*reporting, sceneReporting, frames[i], static_cast<int>(i));
            Seen b = runFrame(*silent, sceneSilent, frames[i], static_cast<int>(i));
            const std::pair<const char*, std::pair<ofPixels*, ofPixels*>> parts[] = {
                {"window", {&a.window, &b.window}},
                {"picture", {&a.picture, &b.picture}},
                {"other picture of the pair", {&a.other, &b.other}},
                {"lent frame", {&a.lent, &b.lent}},
                {"echo", {&a.echo, &b.echo}},
            };
            for (const auto& part : parts) {
                std::string where;
                if (!samePixels(*part.second.first, *part.second.second, where))
                    out += "frame " + std::to_string(i) + " " + part.first + " " + where + "\n";
            }
            if (junkWindow)
                for (const ofPixels* w : {&a.window, &b.window})
                    for (int y = 0; y < w->getHeight(); ++y)
                        for (int x = 0; x < w->getWidth(); ++x)
                            if (w->getColor(x, y) == kJunk)
                                out += "frame " + std::to_string(i) + " window shows what it held at " +
                                       std::to_string(x) + "," + std::to_string(y) + "\n";
        }
        delete reporting->freezer;
        delete silent->freezer;
        return out;
    }

    std::vector<ofTexture> pictures;
    bool junkWindow = false;
};

const Sizes kSame{W, H, W, H};

// Opaque frames (which the reporting scene reports) between see-through ones and an empty layer 0,
// so that what the pair held from the previous frame would show through any wrong omission.
std::vector<Frame> mixed(std::function<void(tarvionex&)> set = nullptr) {
    std::vector<Frame> f;
    for (int p : {0, 0, 1, 1, 0, 2, 1, 0, 0, 0, 1, -1, -1, 0, 1, 2})
        f.push_back({p, set});
    return f;
}

TEST_F(RoadElisions, DefaultsOpaqueAndSeeThroughPictures) { EXPECT_EQ(compare(kSame, mixed()), ""); }

// Settings that change the placement (tiles, border mask), the blend mode under which the placement
// draws, and the later passes, switched per frame.
TEST_F(RoadElisions, SettingsAroundThePlacement) {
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
        {"saturation", [](tarvionex& a, int i) { a.parameterValues[P::saturation] = i % 3 ? 1 : 0.5f; }},
        {"flash", [](tarvionex& a, int i) { a.parameterValues[P::flash] = i % 2 ? 0 : 100; }},
        {"frame offset", [](tarvionex& a, int i) { a.frameOffset = ofVec2f(i % 2 ? 0 : 2, 0); }},
        {"brightness", [](tarvionex& a, int i) { a.parameterValues[P::brightness] = i % 3 ? 1 : 0.7f; }},
        {"chain: re-tint", [](tarvionex& a, int i) { a.parameterValues[P::reTint] = i % 2 ? 0.4f : 0; }},
        {"output program", [](tarvionex& a, int i) { a.parameterValues[P::antiAliasing] = i % 3 ? 0 : 1; }},
        {"dual scene on odd frames", [](tarvionex& a, int i) {
             static DiscScene disc;
             a.sceneSlots[1] = i % 2 ? &disc : nullptr;
             a.parameterValues[P::blendType] = static_cast<float>(i % 4);
         }},
        {"keystone", [](tarvionex& a, int i) { a.keystoneAmount = i % 2 ? 0 : 0.3f; }},
        {"mask", [](tarvionex& a, int i) {
             a.softRoundMask.setFromPixels(fixture(4, 4, true, 1));
             a.parameterValues[P::mask] = i % 2 ? 0 : 2;
         }},
        {"border mask", [](tarvionex& a, int i) { a.parameterValues[P::borderMask] = i % 2 ? 0 : 0.4f; }},
        {"tiles", [](tarvionex& a, int i) { a.parameterValues[P::tiles] = i % 3 ? 0 : 2; }},
        {"chain: keying", [](tarvionex& a, int i) { a.parameterValues[P::keying] = i % 2 ? 0.3f : 0; }},
        {"scene leaves screen or additive blending", [](tarvionex&, int i) {
             sceneLeavesBlend = i % 3 == 0 ? OF_BLENDMODE_ALPHA : (i % 3 == 1 ? OF_BLENDMODE_SCREEN : OF_BLENDMODE_ADD);
         }},
        {"scene leaves blending off", [](tarvionex&, int i) {
             sceneLeavesBlend = i % 2 ? OF_BLENDMODE_ALPHA : OF_BLENDMODE_DISABLED;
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

// A render size smaller than the canvas leaves a border the placement clear must keep black; output
// sizes other than the render size; a preview panel.
TEST_F(RoadElisions, ScaledOutputAndPreview) {
    EXPECT_EQ(compare({W / 2, H / 2, W, H}, mixed()), "") << "magnified";
    EXPECT_EQ(compare({W / 2, H / 2, W * 0.75f, H}, mixed([](tarvionex& a) {
                          a.showPreview = true;
                          a.previewWidth = W / 4;
                      })),
              "")
        << "with preview";
    EXPECT_EQ(compare({W, H, W / 2.0f, H / 2.0f}, mixed()), "") << "reduced";
}

// The window is cleared once per frame: with the kit's automatic clear off, what the window held (and
// the scene's mask drawn into it at the hand-over) never shows beside or around the picture.
TEST_F(RoadElisions, WindowNotClearedByTheKit) {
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

// What is left out, counted in the draw log: one window clear per frame; the placement clear only
// below a frame the scene does not report opaque, or where the report does not cover the canvas; the
// copies within the pair (placement, re-tint, saturation, output, dual scene and post-process at
// rest) once both of its buffers hold the reported picture.
TEST_F(RoadElisions, ClearsAndCopiesLeftOutOnlyWhereTheStateShowsThemInvisible) {
    pictures.assign(1, ofTexture());
    pictures[0].loadData(fixture(W, H, false, 0));
    struct Case {
        const char* what;
        bool reports;
        std::function<void(tarvionex&)> set;
        int placementClears;
        int pairDraws;
    };
    const std::vector<Case> cases = {
        // tiles and the border mask add a pass of the chain
        {"silent scene", false, nullptr, 1, 6},
        {"reported opaque", true, nullptr, 0, 2},
        {"reported, tiles", true, [](tarvionex& a) { a.parameterValues[P::tiles] = 1; }, 1, 7},
        {"reported, border mask", true, [](tarvionex& a) { a.parameterValues[P::borderMask] = 0.3f; }, 1, 7},
        {"reported, scene leaves screen blending", true, [](tarvionex&) { sceneLeavesBlend = OF_BLENDMODE_SCREEN; },
         1, 6},
        {"reported, saturation pass", true, [](tarvionex& a) { a.parameterValues[P::saturation] = 0.5f; }, 0, 6},
        {"reported, flash", true, [](tarvionex& a) { a.parameterValues[P::flash] = 10; }, 0, 5},
    };
    for (const Case& c : cases) {
        auto a = makeApp(kSame);
        PictureScene scene(a.get(), c.reports);
        ofDrawLogEnable(true);
        runFrame(*a, scene, {0, c.set}, 0);
        int windowClears = 0, placementClears = 0, pairDraws = 0;
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::Clear)) {
            if (e.target == 0) windowClears++;
            if (e.target == a->fxFboA.getId()) placementClears++;
        }
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::Draw))
            if (e.target == a->fxFboA.getId() || e.target == a->fxFboB.getId()) pairDraws++;
        ofDrawLogEnable(false);
        // the kit's own clear of the window when it prepares the frame, and the road's one
        EXPECT_EQ(windowClears, 2) << c.what;
        EXPECT_EQ(placementClears, c.placementClears) << c.what;
        EXPECT_EQ(pairDraws, c.pairDraws) << c.what;
        sceneLeavesBlend = OF_BLENDMODE_ALPHA;
        ofEnableAlphaBlending();
        delete a->freezer;
    }
}

}  // namespace
