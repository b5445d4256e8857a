// The uzi scene on the frame road in a small hidden window: its pictures stand upright and unchanged
// in layers 0 and 1 (fitted and at their own size, the shipped text sample included), the mirrors,
// a square picture's fit, the round mask, a mesh entry drawn with its texture, and a closed mesh
// drawn depth tested.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "glApp.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "tarvionex.h"
#include "testScene.h"
#include "scenes/uzi.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 64, H = 36;
// A picture drawn 1:1 through the road's copies comes back exact but for rounding in the blend
// arithmetic of the passes (one or two steps of 255).
constexpr int kCopyTolerance = 2;
// A picture scaled down by linear filtering: colours at least 3 pixels away from an edge are pure.
constexpr int kScaledTolerance = 12;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_gluzi_");

class UziRoad : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bank = gl.root / "data" / "uzi" / "testDB";
        fs::remove_all(gl.root / "data" / "uzi");
        fs::create_directories(bank);
        ASSERT_TRUE(ofSaveImage(quadrantPicture(W, H), (bank / "a_quadrants.png").string()));
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin" / "data" / "uzi" / "abstractDB" / "words.png",
                      bank / "b_words.png");
        ofPixels square = quadrantPicture(H, H);
        ASSERT_TRUE(ofSaveImage(square, (bank / "c_square.png").string()));
        a.reset(new tarvionex());
        setSmallSize(*a, W, H);
        startRoad(*a);
        a->showPreview = false;
        ofSetMeasuredFrameRateOverride(30);
        ofSetFrameNumForTest(50);
        uzi.reset(new Uzi(a.get()));
        uzi->finishLoads();
        a->parameterValues[P::resize] = a->parameterTargets[P::resize] = 1;
    }
    void TearDown() override {
        ofSetMeasuredFrameRateOverride(0);
        ofSetFrameNumForTest(0);
        uzi.reset();
        app = nullptr;
        a.reset();
    }
    void show(int index) {
        uzi->currentImage = index;
        uzi->needsLoad = true;
        uzi->update();
        uzi->finishLoads();
    }
    ofPixels frame() {
        gl.context->prepareFrame();
        a->draw();
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    std::string compareWithQuadrants(const ofPixels& p, bool mirrorX, bool mirrorY) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ofColor want = quadrantColour(mirrorX ? W - 1 - x : x, mirrorY ? H - 1 - y : y, W, H);
                if (maxDiff(p.getColor(x, y), want) > kCopyTolerance)
                    return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + rgbText(p.getColor(x, y)) +
                           " expected " + rgbText(want);
            }
        return "";
    }
    float& v(int slot) { return a->parameterValues[slot]; }

    std::unique_ptr<tarvionex> a;
    std::unique_ptr<Uzi> uzi;
};

TEST_F(UziRoad, PictureStandsUprightInBothLayersFittedAndAtItsOwnSize) {
    show(0);
    BlackScene black(a.get());
    for (int layer : {0, 1}) {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[layer] = uzi.get();
        if (layer == 1) a->sceneSlots[0] = &black;
        for (float resize : {1.0f, 0.0f}) {
            v(P::resize) = resize;
            EXPECT_EQ(compareWithQuadrants(frame(), false, false), "") << "layer " << layer << " resize " << resize;
        }
    }
}

TEST_F(UziRoad, MirrorsTurnThePictureAboutTheCentre) {
    show(0);
    a->sceneSlots[0] = uzi.get();
    v(P::hMirror) = 1;
    EXPECT_EQ(compareWithQuadrants(frame(), true, false), "");
    v(P::hMirror) = 0;
    v(P::vMirror) = 1;
    EXPECT_EQ(compareWithQuadrants(frame(), false, true), "");
}

TEST_F(UziRoad, ShippedTextSampleReadsFromTheTopLeftInBothLayers) {
    show(1);
    BlackScene black(a.get());
    for (int layer : {0, 1}) {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[layer] = uzi.get();
        if (layer == 1) a->sceneSlots[0] = &black;
        const ofPixels p = frame();
        const ofColor red(255, 0, 0);
        // the red block covers the top-left eighth of the width and sixth of the height
        EXPECT_LE(maxDiff(p.getColor(2, 2), red), kScaledTolerance) << "layer " << layer << rgbText(p.getColor(2, 2));
        EXPECT_GT(maxDiff(p.getColor(W - 3, 2), red), 100) << "layer " << layer;
        EXPECT_GT(maxDiff(p.getColor(2, H - 3), red), 100) << "layer " << layer;
        // the white words sit on the middle row, left to right
        int white = 0;
        for (int x = 0; x < W; ++x) white += p.getColor(x, H / 2).r > 200 ? 1 : 0;
        EXPECT_GT(white, 4) << "layer " << layer;
    }
}

// A square picture takes the render height on both edges: centred, not stretched, black beside it.
TEST_F(UziRoad, SquarePictureKeepsItsShape) {
    show(2);
    a->sceneSlots[0] = uzi.get();
    const ofPixels p = frame();
    const int left = (W - H) / 2;
    EXPECT_LE(maxDiff(p.getColor(1, H / 2), ofColor(0)), kCopyTolerance);
    EXPECT_LE(maxDiff(p.getColor(W - 2, H / 2), ofColor(0)), kCopyTolerance);
    EXPECT_LE(maxDiff(p.getColor(left + 2, 2), quadrantColour(2, 2, H, H)), kScaledTolerance);
    EXPECT_LE(maxDiff(p.getColor(left + H - 3, H - 3), quadrantColour(H - 3, H - 3, H, H)), kScaledTolerance);
}

TEST_F(UziRoad, MeshEntryDrawsItsTexturedModelOverBlack) {
    const fs::path bank = gl.root / "data" / "uzi" / "testDB";
    std::ofstream(bank / "d_plane.obj") << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n";
    ofPixels green;
    green.allocate(8, 8, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) green.setColor(x, y, ofColor(0, 255, 0));
    ASSERT_TRUE(ofSaveImage(green, (bank / "d_plane.png").string()));
    uzi.reset(new Uzi(a.get()));
    uzi->finishLoads();
    ASSERT_EQ(uzi->banks[0].size(), 5u);  // the texture is a picture entry too
    show(3);
    ASSERT_NE(uzi->currentMesh, nullptr);
    a->sceneSlots[0] = uzi.get();
    const ofPixels p = frame();
    EXPECT_LE(maxDiff(p.getColor(W / 2, H / 2), ofColor(0, 255, 0)), kScaledTolerance) << rgbText(p.getColor(W / 2, H / 2));
    EXPECT_LE(maxDiff(p.getColor(1, 1), ofColor(0)), kCopyTolerance);
    // a picture entry ends the mesh
    show(0);
    EXPECT_EQ(uzi->currentMesh, nullptr);
    EXPECT_EQ(compareWithQuadrants(frame(), false, false), "");
}

// The shipped cube turned a quarter about the vertical axis: its left face (model x = -1) comes to
// the front and its right face goes to the back. With the planar texture the left face is the
// texture's left column (red) and the right face its right column (blue). The file draws the left
// face first, so without a depth test the far face would cover the near one.
TEST_F(UziRoad, ClosedMeshShowsItsNearFace) {
    const fs::path bank = gl.root / "data" / "uzi" / "testDB";
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin" / "data" / "uzi" / "meshDB" / "cube.obj", bank / "e_cube.obj");
    ofPixels halves;
    halves.allocate(8, 8, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) halves.setColor(x, y, x < 4 ? ofColor(255, 0, 0) : ofColor(0, 0, 255));
    ASSERT_TRUE(ofSaveImage(halves, (bank / "e_cube.png").string()));
    uzi.reset(new Uzi(a.get()));
    uzi->finishLoads();
    ASSERT_EQ(ofFilePath::getFileName(uzi->banks[0][3]), "e_cube.obj");
    show(3);
    ASSERT_NE(uzi->currentMesh, nullptr);
    a->sceneSlots[0] = uzi.get();
    ofSetFrameNumForTest(0);  // no spin
    v(P::mediaRotY) = 90;
    const ofPixels p = frame();
    for (int dx : {-3, 0, 3})
        EXPECT_LE(maxDiff(p.getColor(W / 2 + dx, H / 2), ofColor(255, 0, 0)), kScaledTolerance)
            << "at " << dx << ": " << rgbText(p.getColor(W / 2 + dx, H / 2));
    EXPECT_FALSE(ofGetDepthTest()) << "the depth test ends with the mesh";

    // turned the other way the right face is in front
    v(P::mediaRotY) = -90;
    const ofPixels q = frame();
    EXPECT_LE(maxDiff(q.getColor(W / 2, H / 2), ofColor(0, 0, 255)), kScaledTolerance) << rgbText(q.getColor(W / 2, H / 2));
}

}  // namespace
