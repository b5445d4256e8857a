// The draw scene on the frame road in a small hidden window: its band stands upright in layers 0
// and 1 (a drawing in the top-left corner shows there), and the band's brightness follows the
// connection length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scenes/draw.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "tarvionex.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 64, H = 36;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_gldraw_");

class DrawRoad : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = gl.root / "data" / "draw";
        fs::remove_all(folder);
        fs::create_directories(folder / "testDB");
        // two drawings in the top-left quarter of the render area (drawing frame: origin at the
        // centre, y downward): a horizontal and a vertical bar of points 4 pixels apart
        std::ofstream a(folder / "a.csv"), b(folder / "b.csv");
        for (int i = 0; i < 6; i++) a << (-28 + 4 * i) << ",-12,0\n";
        for (int i = 0; i < 4; i++) b << "-20," << (-16 + 4 * i) << ",0\n";
        a.close();
        b.close();
        app_.reset(new tarvionex());
        setSmallSize(*app_, W, H);
        startRoad(*app_);
        app_->showPreview = false;
        ofSetMeasuredFrameRateOverride(30);
        draw.reset(new Draw(app_.get()));
        v(P::draw_pace) = 1;
        v(P::draw_minConnectionLength) = 1;
        v(P::draw_maxConnectionLength) = 5;
        v(P::draw_lines) = 1;
        v(P::draw_points) = 0;
        v(P::draw_random) = 0;
        v(P::drawBrightDist) = 0;
        v(P::shapeWeight) = 1;
        v(P::draw_ox) = v(P::draw_oy) = v(P::draw_oz) = 0;
        app_->parameterTargets[P::draw_oz] = 0;
        v(P::draw_zSpeed) = 0;
        v(P::draw_fresk) = 0;
        v(P::draw_hold) = 0;
        v(P::draw_consecutive) = 1;
    }
    void TearDown() override {
        ofSetMeasuredFrameRateOverride(0);
        draw.reset();
        app = nullptr;
        app_.reset();
    }
    ofPixels frame() {
        gl.context->prepareFrame();
        app_->draw();
        ofPixels p;
        ofGetWindowPixels(p, 0, 0, W, H);
        return p;
    }
    // Lit pixels in each quarter of the window: top-left, top-right, bottom-left, bottom-right.
    std::vector<int> litQuarters(const ofPixels& p) {
        std::vector<int> lit(4, 0);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (p.getColor(x, y).getBrightness() > 100) lit[(y >= H / 2 ? 2 : 0) + (x >= W / 2 ? 1 : 0)]++;
        return lit;
    }
    float& v(int slot) { return app_->parameterValues[slot]; }

    std::unique_ptr<tarvionex> app_;
    std::unique_ptr<Draw> draw;
};

TEST_F(DrawRoad, BandStandsUprightInBothLayers) {
    for (int i = 0; i < 3; i++) draw->update();
    ASSERT_EQ(draw->morphProgress, 1);
    ASSERT_GT(draw->fromMesh.getNumVertices(), 0);
    for (int layer : {0, 1}) {
        app_->sceneSlots.assign(NB_LAYERS, nullptr);
        app_->sceneSlots[layer] = draw.get();
        const std::vector<int> lit = litQuarters(frame());
        EXPECT_GT(lit[0], 3) << "layer " << layer;
        EXPECT_EQ(lit[1] + lit[2] + lit[3], 0) << "layer " << layer;
    }
}

// With drawBrightDist 1 a connection just above the shortest length is bright, one just below the
// longest is dim; 2 reverses it.
TEST_F(DrawRoad, BrightnessFollowsTheConnectionLength) {
    const fs::path folder = gl.root / "data" / "draw";
    std::ofstream(folder / "a.csv") << "-20,-10,0\n-19,-10,0\n";  // length 1: just above min 0.5
    std::ofstream(folder / "b.csv") << "10,-10,0\n14,-10,0\n";    // length 4: just below max 4.5
    draw.reset(new Draw(app_.get()));
    app_->sceneSlots[0] = draw.get();
    v(P::draw_minConnectionLength) = 0.5f;
    v(P::draw_maxConnectionLength) = 4.5f;
    // the rows of the two pairs (y = -10 about the centre), clear of the pen marker in the corner
    auto brightest = [&](const ofPixels& p, int x0, int x1) {
        float best = 0;
        for (int y = 6; y < 11; y++)
            for (int x = x0; x < x1; x++) best = std::max(best, p.getColor(x, y).getBrightness());
        return best;
    };
    for (float power : {1.0f, 2.0f}) {
        v(P::drawBrightDist) = power;
        // short pair shown: drawing a; long pair shown: drawing b
        draw->preparePoints(0);
        for (int i = 0; i < 3; i++) draw->update();
        const float shortPair = brightest(frame(), 0, W / 2);
        draw->preparePoints(1);
        for (int i = 0; i < 3; i++) draw->update();
        const float longPair = brightest(frame(), W / 2, W);
        if (power == 1)
            EXPECT_GT(shortPair, longPair + 100) << shortPair << " " << longPair;
        else
            EXPECT_LT(shortPair + 100, longPair) << shortPair << " " << longPair;
    }
}

}  // namespace
