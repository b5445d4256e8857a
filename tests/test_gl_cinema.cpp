// The cinema scene in a small hidden window, on real clips made at test time with the ffmpeg command
// line (lossless FFV1, so a decoded pixel is the pixel encoded): the mixer's weights and blend programs
// as pixels, the clip upright in layers 0 and 1, the tunnel's shared copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scenes/cinema.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "testApp.h"

namespace {

constexpr int W = 64, H = 36;
GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glcinema_");

// Bank "testDB", clips in byte order: 0 the quadrant clip (white top left, red top right, green
// bottom left, black bottom right), 1 grey 200, 2 grey 100, 3 a broken file, 4 grey 50.
void makeClips() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string dir = (gl.root / "data" / "cinema" / "testDB").string();
    const std::string head = "mkdir -p '" + dir + "' && cd '" + dir + "' && ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string size = "s=" + std::to_string(W) + "x" + std::to_string(H) + ":r=25:d=1";
    const std::string cmds[] = {
        head + "-f lavfi -i \"color=c=black:" + size + ",format=rgb24\" -vf \"geq=r='if(lt(Y,H/2),255,0)':"
               "g='if(lt(X,W/2),255,0)':b='if(lt(X,W/2)*lt(Y,H/2),255,0)',format=bgr0\" -c:v ffv1 a_quad.mkv",
        head + "-f lavfi -i \"color=c=black:" + size + ",format=gray\" -vf \"geq=lum=200\" -c:v ffv1 b_grey200.mkv",
        head + "-f lavfi -i \"color=c=black:" + size + ",format=gray\" -vf \"geq=lum=100\" -c:v ffv1 c_grey100.mkv",
        head + "-f lavfi -i \"color=c=black:" + size + ",format=gray\" -vf \"geq=lum=50\" -c:v ffv1 e_grey50.mkv",
    };
    for (const std::string& c : cmds) ASSERT_EQ(std::system(c.c_str()), 0) << c;
    // clip 3: junk in a movie's name
    const std::string junk = "printf 'no movie here' > '" + dir + "/d_broken.mov'";
    ASSERT_EQ(std::system(junk.c_str()), 0);
}

class GlCinema : public ::testing::Test {
protected:
    void SetUp() override {
        makeClips();
        ofSetVideoBackendFactory(nullptr);
        a = freshApp(W, H);
        startRoad(*a);
        ofSeedRandom(3);
        a->showPreview = false;
        cinema.reset(new Cinema(a.get()));
        ASSERT_EQ(cinema->videoBanks.size(), 1u);
        a->cinemaScene = cinema.get();
        target.allocate(W, H);
    }
    void TearDown() override {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->cinemaScene = nullptr;
        cinema.reset();
        app = nullptr;
    }

    // Clip `clip` into player i (one load per frame: each load gets a frame of its own), its first
    // frame on screen, player paused there.
    void put(int player, int clip) {
        ofSetFrameNumForTest(ofGetFrameNum() + 1);
        cinema->loadMovie(player, 0, clip, false);
        ofVideoPlayer& p = *cinema->players[player];
        ASSERT_EQ(p.getMoviePath(), cinema->videoBanks[0][clip]);
        p.setPaused(true);
        p.setFrame(0);
        ASSERT_TRUE(p.waitForFrame(5000));
    }
    // A frame of the scene alone, set up as the run loop sets up every frame.
    void drawScene() {
        gl.context->prepareFrame();
        target.begin(true);
        ofClear(0, 0, 0, 255);
        cinema->draw();
        target.end();
    }
    ofColor mixCentre() { return mix().getColor(W / 2, H / 2); }
    // The mix as it stands after the frame. Read straight after a frame that sampled it, the mix came
    // back one frame old now and then on llvmpipe; a read of the frame's target first settles it.
    ofPixels mix() {
        shown(target);
        return shown(cinema->mixFbo);
    }
    ofPixels window() {
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    void set(int slot, float v) { a->parameterValues[slot] = a->parameterTargets[slot] = v; }

    std::unique_ptr<tarvionex> a;
    std::unique_ptr<Cinema> cinema;
    ofFbo target;
};

// The quadrant colours where they belong, and not mirrored either way.
void expectUpright(const ofPixels& px, const std::string& where) {
    struct Spot {
        int x, y;
        ofColor colour;
    };
    const Spot spots[] = {{6, 5, ofColor(255, 255, 255)},
                          {W - 7, 5, ofColor(255, 0, 0)},
                          {6, H - 6, ofColor(0, 255, 0)},
                          {W - 7, H - 6, ofColor(0, 0, 0)}};
    // the road's passes at their defaults keep the picture within the shader rounding of a few passes
    for (const Spot& s : spots)
        EXPECT_LE(maxDiff(px.getColor(s.x, s.y), s.colour), kShaderRounding)
            << where << " at " << s.x << "," << s.y << ": " << rgbText(px.getColor(s.x, s.y));
}

}  // namespace

TEST_F(GlCinema, MixerWeightsShowAsPixels) {
    struct Case {
        const char* what;
        float blendType;
        int clip0;
        float w0;
        int clip1;  // -1: player 1 empty
        float w1;
        float expected;
        int tolerance;
    };
    // 200 x 127 / 255 = 99.6; screen of 100 and 200 = 221.5, laid at 0.4 over 200 x 204 / 255 = 160;
    // white-keyed 100 at 0.3 over 200.
    const Case cases[] = {
        {"black key, full weight: plain", 0, 1, 1.f, -1, 0.f, 200, kOneRounding},
        {"black key, half weight: bright clip passes", 0, 1, 0.5f, -1, 0.f, 200, kOneRounding},
        {"black key, half weight: dark clip keyed out", 0, 2, 0.5f, -1, 0.f, 0, kOneRounding},
        {"plain drawing: first clip dimmed by its weight", 3, 1, 0.5f, -1, 0.f, 99.6f, kOneRounding},
        {"screen program over the dimmed first clip", 1, 1, 0.8f, 2, 0.4f, 184.6f, kShaderRounding},
        {"white-keyed program", 2, 1, 1.f, 2, 0.3f, 170, kShaderRounding},
        {"an empty weighted player adds nothing", 1, 1, 1.f, -1, 0.5f, 200, kShaderRounding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(0, c.clip0);
        if (c.clip1 >= 0) put(1, c.clip1);
        else cinema->players[1].reset(new ofVideoPlayer());
        set(P::blendType, c.blendType);
        cinema->mixWeights[0] = c.w0;
        cinema->mixWeights[1] = c.w1;
        drawScene();
        const ofColor got = mixCentre();
        EXPECT_LE(std::fabs(got.r - c.expected), c.tolerance) << rgbText(got);
        EXPECT_EQ(got.r, got.g);
    }
}

TEST_F(GlCinema, ClipStandsUprightInLayersZeroAndOne) {
    put(0, 0);
    set(P::blendType, 0);
    set(P::resize, 1);
    cinema->mixWeights[0] = 1;
    for (int layer : {0, 1}) {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[layer] = cinema.get();
        for (int i = 0; i < 8; ++i) {
            gl.context->prepareFrame();
            a->draw();
        }
        expectUpright(window(), "layer " + std::to_string(layer));
    }
    // the mix holds the clip upright; hMirror mirrors it left to right, vMirror top to bottom
    struct Mirror {
        float h, v;
        ofColor topLeft;
    };
    for (const Mirror& m : {Mirror{1, 0, ofColor(255, 0, 0)}, Mirror{0, 1, ofColor(0, 255, 0)},
                            Mirror{1, 1, ofColor(0, 0, 0)}}) {
        set(P::hMirror, m.h);
        set(P::vMirror, m.v);
        drawScene();
        const ofColor got = mix().getColor(6, 5);
        EXPECT_LE(maxDiff(got, m.topLeft), kOneRounding) << m.h << " " << m.v << ": " << rgbText(got);
    }
}

TEST_F(GlCinema, TunnelKeepsFiftySharedCopiesAcrossAResolutionChange) {
    put(0, 1);
    set(P::circle, 0.5f);
    // the tunnel's depths are made for the 1280x720 screen: at 64x36 its far planes would be specks and
    // its near ones behind the eye, so the planes are brought close together
    set(P::circleDist, 0.005f);
    for (int i = 0; i < 60; ++i) {
        ofSetFrameNumForTest(ofGetFrameNum() + 1);
        drawScene();
    }
    ASSERT_EQ(cinema->tunnelHistory.size(), 50u);
    const unsigned id = cinema->tunnelCopyFbo.getTextureReference().getTextureId();
    for (const ofTexture& t : cinema->tunnelHistory) EXPECT_EQ(t.getTextureId(), id);
    // the planes show the mix: the centre is not black
    EXPECT_GT(shown(target).getColor(W / 2, H / 2).r, 20);

    a->renderWidth = 32;
    a->renderHeight = 18;
    cinema->setResolution();
    EXPECT_EQ(cinema->mixFbo.getWidth(), 32);
    // the old copies keep their own picture alive
    EXPECT_EQ(cinema->tunnelHistory.front().getTextureId(), id);
    EXPECT_GE(cinema->tunnelHistory.front().useCount(), 50);
    EXPECT_NE(cinema->tunnelCopyFbo.getTextureReference().getTextureId(), id);
    ofSetFrameNumForTest(ofGetFrameNum() + 1);
    drawScene();
    EXPECT_EQ(cinema->tunnelHistory.size(), 50u);
}

TEST_F(GlCinema, BrokenClipLeavesItsPlayerEmptyAndTheOthersShow) {
    put(1, 2);
    ofSetFrameNumForTest(ofGetFrameNum() + 1);
    cinema->loadMovie(0, 0, 3, false);
    EXPECT_EQ(cinema->players[0]->getMoviePath(), "cinema/testDB/d_broken.mov");
    EXPECT_EQ(cinema->players[0]->getWidth(), 0.f);
    for (float blendType : {0.f, 1.f, 2.f, 3.f}) {
        set(P::blendType, blendType);
        cinema->mixWeights[0] = 1;
        cinema->mixWeights[1] = 1;
        cinema->update();
        drawScene();
        // player 1's grey 100 over the black of the empty player 0 (screen and white key: as drawn)
        EXPECT_NEAR(mixCentre().r, 100, kShaderRounding) << "blendType " << blendType;
    }
}

// A clip change shows the clip before until the new clip's first frame is ready: never a black frame.
TEST_F(GlCinema, ClipChangeShowsThePreviousPictureUntilTheNewOneIsReady) {
    put(0, 1);  // grey 200
    set(P::blendType, 0);
    cinema->mixWeights[0] = 1;
    cinema->mixWeights[1] = 0;
    drawScene();
    EXPECT_NEAR(mixCentre().r, 200, kOneRounding);
    ofSetFrameNumForTest(ofGetFrameNum() + 1);
    cinema->loadMovie(0, 0, 2, false);  // grey 100, opening in the background
    drawScene();
    EXPECT_NEAR(mixCentre().r, 200, kOneRounding) << "the previous clip, not black";
    for (int i = 0; i < 400 && cinema->players[0]->isLoading(); ++i) {
        ofSetFrameNumForTest(ofGetFrameNum() + 1);
        cinema->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(cinema->players[0]->isLoading());
    drawScene();
    EXPECT_NEAR(mixCentre().r, 100, kOneRounding);
}

// Changes quicker than the clips open, two and three into one player before the first is ready: the
// picture on screen stays (the mix is never black) until the newest clip has its first frame, and
// the player ends on that clip.
TEST_F(GlCinema, QuickClipChangesNeverShowAnEmptyPlayer) {
    struct Case {
        const char* what;
        std::vector<int> clips;  // one per frame, the last one grey 100
    };
    const Case cases[] = {{"two changes", {0, 2}}, {"three changes", {0, 4, 2}}};
    set(P::blendType, 0);
    cinema->mixWeights[0] = 1;
    cinema->mixWeights[1] = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(0, 1);  // grey 200
        drawScene();
        ASSERT_NEAR(mixCentre().r, 200, kOneRounding);
        for (int clip : c.clips) {
            ofSetFrameNumForTest(ofGetFrameNum() + 1);
            cinema->loadMovie(0, 0, clip, false);
            // no update between the changes: none of the new clips has taken its first frame
            drawScene();
            EXPECT_NEAR(mixCentre().r, 200, kOneRounding) << "after the change to clip " << clip;
        }
        for (int i = 0; i < 400 && cinema->players[0]->isLoading(); ++i) {
            ofSetFrameNumForTest(ofGetFrameNum() + 1);
            cinema->update();
            drawScene();
            EXPECT_GT(mixCentre().r, 90) << "an empty player while the newest clip opens";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(cinema->players[0]->isLoading());
        drawScene();
        EXPECT_NEAR(mixCentre().r, 100, kOneRounding);
    }
}

// A closed movie leaves its texture for the next movie of the same size, the newest ones kept: sizes
// that never come back do not shut out the newest.
TEST(GlMovieTextures, ClosedMoviesLeaveTheNewestTexturesForTheNext) {
    const std::string dir = (gl.root / "sizes").string();
    const int widths[] = {16, 18, 20, 22, 24};
    for (int w : widths) {
        const std::string cmd = "mkdir -p '" + dir + "' && cd '" + dir + "' && ffmpeg -nostdin -hide_banner -loglevel error "
                                "-y -f lavfi -i color=c=gray:s=" + std::to_string(w) + "x16:r=25:d=0.04 -c:v ffv1 w" +
                                std::to_string(w) + ".mkv";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    ofSetVideoBackendFactory(nullptr);
    auto clip = [&dir](int w) { return dir + "/w" + std::to_string(w) + ".mkv"; };
    ofTexture newest;  // shares the last closed movie's texture
    for (int w : widths) {
        ofVideoPlayer p;
        ASSERT_TRUE(p.loadMovie(clip(w)));
        ASSERT_TRUE(p.waitForFrame(5000));
        ASSERT_TRUE(p.getTextureReference().isAllocated());
        newest = p.getTextureReference();
    }
    ofVideoPlayer again;
    ASSERT_TRUE(again.loadMovie(clip(widths[4])));
    ASSERT_TRUE(again.waitForFrame(5000));
    EXPECT_EQ(again.getTextureReference().getTextureId(), newest.getTextureId());
}
