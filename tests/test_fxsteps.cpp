// The processor side of the later chain steps, without any drawing: the run smears, the plane
// logic of the 3D tunnel and the stamp plan of the paint effect.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "fx/paint.h"
#include "fx/runSmear.h"
#include "fx/tunnel.h"
#include "kit/ofMain.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ------------------------------------------------------------------------------------------------
// Run smears

struct Picture {
    int w, h;
    std::vector<unsigned char> data;
    Picture(int w_, int h_, unsigned char fill = 0) : w(w_), h(h_), data(static_cast<size_t>(w_ * h_ * 4), fill) {}
    RgbaView view() { return RgbaView{data.data(), w, h}; }
    unsigned char* at(int x, int y) { return &data[static_cast<size_t>((y * w + x) * 4)]; }
    void set(int x, int y, int grey) {
        unsigned char* p = at(x, y);
        p[0] = p[1] = p[2] = static_cast<unsigned char>(grey);
        p[3] = 255;
    }
    int grey(int x, int y) { return at(x, y)[0]; }
};

// A horizontal grey ramp: brightness x.
Picture ramp(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.set(x, y, x);
    return p;
}

TEST(RunSmear, SmallThresholdKeepsAGradient) {
    Picture picture = ramp(200, 6), sorted(200, 6);
    smearRows(picture.view(), sorted.view(), 0, 0.5f);
    // every step of 1 starts a new run: rows 0 and 3 come out as the ramp (column 0 never written)
    for (int y : {0, 3})
        for (int x = 1; x < 200; ++x) ASSERT_EQ(sorted.grey(x, y), x == 99 ? 100 : x) << x << "," << y;
    // the other rows are left alone
    for (int x = 0; x < 200; ++x) EXPECT_EQ(sorted.at(x, 1)[3], 0);
}

TEST(RunSmear, LargeThresholdSmearsLongRuns) {
    Picture picture = ramp(200, 3), sorted(200, 3);
    smearRows(picture.view(), sorted.view(), 1, 40);
    // from the centre (100) rightwards: runs restart when 40 is exceeded: 100..140 take 100, 141.. take 141
    EXPECT_EQ(sorted.grey(100, 1), 100);
    EXPECT_EQ(sorted.grey(140, 1), 100);
    EXPECT_EQ(sorted.grey(141, 1), 141);
    EXPECT_EQ(sorted.grey(181, 1), 141);
    EXPECT_EQ(sorted.grey(182, 1), 182);
    // leftwards from the centre: the pixel left of it took the centre's colour first
    EXPECT_EQ(sorted.grey(60, 1), 100);
    EXPECT_EQ(sorted.grey(59, 1), 59);
    EXPECT_EQ(sorted.grey(19, 1), 59);
    EXPECT_EQ(sorted.grey(18, 1), 18);
    EXPECT_EQ(sorted.at(0, 1)[3], 0);  // column 0 is never written
    EXPECT_EQ(sorted.at(50, 0)[3], 0);  // only rows phase, phase + 3, ...
}

TEST(RunSmear, ColumnsWriteThreeRowsPerTestAndStayInside) {
    // H = 1024: the last block of three rows stops at row 1023
    Picture picture(4, 1024), sorted(4, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 4; ++x) picture.set(x, y, y / 4);
    smearColumns(picture.view(), sorted.view(), 1, 0.5f);
    // upward from 512 in steps of three while above row 2: the last block is rows 5 to 7
    for (int y = 5; y < 1024; ++y) ASSERT_EQ(sorted.at(1, y)[3], 255) << y;
    for (int y = 0; y < 5; ++y) EXPECT_EQ(sorted.at(1, y)[3], 0) << y;
    EXPECT_EQ(sorted.at(0, 600)[3], 0);  // columns 1 and 3 only
    EXPECT_EQ(sorted.at(2, 600)[3], 0);
    EXPECT_EQ(sorted.at(3, 600)[3], 255);

    // a sort picture smaller than the picture (a resolution change) is never written past
    Picture big = ramp(64, 40), small(20, 10);
    smearRows(big.view(), small.view(), 0, 0.5f);
    smearColumns(big.view(), small.view(), 0, 0.5f);
    SUCCEED();
    // NaN threshold: nothing happens
    Picture none(64, 40);
    smearRows(big.view(), none.view(), 0, kNaN);
    for (unsigned char c : none.data) ASSERT_EQ(c, 0);
}

// ------------------------------------------------------------------------------------------------
// Tunnel plane logic

TEST(TunnelPlanes, CountRules) {
    struct Case {
        float nb;
        bool doubled;
        int n;
    } cases[] = {{15, false, 15}, {250, false, 100}, {15, true, 7}, {250, true, 50}, {0, false, 0},
                 {-3, false, 0}, {kNaN, false, 0}, {1e30f, true, 50}, {2.9f, false, 2}};
    for (const Case& c : cases) EXPECT_EQ(tunnelPlaneCount(c.nb, c.doubled), c.n) << c.nb << " " << c.doubled;
}

TEST(TunnelPlanes, LayoutAlternatesSidesAndSpreadsDepths) {
    ofSeedRandom(7);
    std::vector<ofVec4f> planes;
    std::vector<bool> copied;
    buildTunnelPlanes(planes, copied, 8, 1280);
    ASSERT_EQ(planes.size(), 8u);
    ASSERT_EQ(copied.size(), 8u);
    for (size_t k = 0; k < planes.size(); ++k) {
        EXPECT_FLOAT_EQ(planes[k].z, k / 8.0f);
        EXPECT_GE(planes[k].y, -320);
        EXPECT_LT(planes[k].y, 320);
        EXPECT_GE(planes[k].w, 0);
        EXPECT_LT(planes[k].w, 0.5f);
        EXPECT_FALSE(copied[k]);
        // left after a right plane or first, right after a left one
        const bool left = k == 0 || planes[k - 1].x > 0;
        if (left) {
            EXPECT_LE(planes[k].x, 0) << k;
        } else {
            EXPECT_GE(planes[k].x, 0) << k;
        }
    }
    buildTunnelPlanes(planes, copied, 0, 1280);
    EXPECT_TRUE(planes.empty());
    EXPECT_TRUE(copied.empty());
}

TEST(TunnelPlanes, FlightWrapsBothWaysAndFindsTheFront) {
    ofSeedRandom(3);
    std::vector<ofVec4f> planes = {ofVec4f(50, 0, 0.99f, 0.1f), ofVec4f(-50, 0, 0.5f, 0.1f), ofVec4f(50, 0, 0.1f, 0.1f)};
    std::vector<int> respawned;
    int front = advanceTunnelPlanes(planes, 0.02f, false, 1280, &respawned);
    ASSERT_EQ(respawned, std::vector<int>{0});
    EXPECT_EQ(planes[0].z, 0.0f);  // passed the near end: back to the far end
    EXPECT_LE(planes[0].x, 0);      // the first plane takes the first plane's side rule
    EXPECT_FLOAT_EQ(planes[1].z, 0.52f);
    EXPECT_EQ(front, 1);

    // away from the viewer: re-spawn at the near end
    respawned.clear();
    planes = {ofVec4f(0, 0, 0.01f, 0), ofVec4f(0, 0, 0.6f, 0)};
    advanceTunnelPlanes(planes, -0.02f, false, 1280, &respawned);
    EXPECT_EQ(respawned, std::vector<int>{0});
    EXPECT_EQ(planes[0].z, 1.0f);

    // acceleration: four times as fast below 0.33
    planes = {ofVec4f(0, 0, 0.2f, 0), ofVec4f(0, 0, 0.5f, 0)};
    advanceTunnelPlanes(planes, 0.01f, true, 1280, nullptr);
    EXPECT_FLOAT_EQ(planes[0].z, 0.24f);
    EXPECT_FLOAT_EQ(planes[1].z, 0.51f);

    // equal depths: the later plane is the front
    planes = {ofVec4f(0, 0, 0.7f, 0), ofVec4f(0, 0, 0.7f, 0), ofVec4f(0, 0, 0.2f, 0)};
    EXPECT_EQ(advanceTunnelPlanes(planes, 0, false, 1280, nullptr), 1);
    planes.clear();
    EXPECT_EQ(advanceTunnelPlanes(planes, 0.1f, false, 1280, nullptr), 0);
}

TEST(TunnelPlanes, DrawOrder) {
    // front plane 2 of 5: drawn last while zScale >= 0, first while it is negative (or NaN)
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) order.push_back(tunnelDrawIndex(i, 0, 5, 2, 0));
    EXPECT_EQ(order, (std::vector<int>{3, 4, 0, 1, 2}));
    order.clear();
    for (int i = 0; i < 5; ++i) order.push_back(tunnelDrawIndex(i, 0, 5, 2, -1));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 4, 3}));
    order.clear();
    for (int i = 0; i < 5; ++i) order.push_back(tunnelDrawIndex(i, 0, 5, 2, kNaN));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 4, 3}));
    // the second pass of the doubled mode runs the other way, always inside the list
    for (int i = 0; i < 5; ++i) {
        for (float zScale : {0.0f, -1.0f}) {
            const int j = tunnelDrawIndex(i, 1, 5, 4, zScale);
            EXPECT_GE(j, 0);
            EXPECT_LT(j, 5);
        }
    }
}

TEST(TunnelPlanes, AvoidCentreAndFade) {
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(10, 720, 0.2f), 144);
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(-10, 720, 0.2f), -144);
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(300, 720, 0.2f), 300);
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(300, 720, -0.2f), 144);
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(-3, 720, -0.2f), -144);
    EXPECT_EQ(tunnelAvoidCentre(0, 720, 0.2f), 0);
    EXPECT_EQ(tunnelAvoidCentre(0, 720, -0.2f), 0);
    EXPECT_FLOAT_EQ(tunnelAvoidCentre(10, 720, 0), 10);

    // alpha0 1, alphaZ 0, depth 1: opaque up to 0.85, invisible from 0.92
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.5f, 1, 0, 1), 1);
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.85f, 1, 0, 1), 1);
    EXPECT_NEAR(tunnelPlaneAlpha(0.885f, 1, 0, 1), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.92f, 1, 0, 1), 0);
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.99f, 1, 0, 1), 0);
    // alphaZ fades the far planes in
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0, 0, 1, 1), 0);
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.4f, 0, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(tunnelPlaneAlpha(0.9f, 0, 1, 1), 1);
}

// ------------------------------------------------------------------------------------------------
// Paint stamp plan

ofPixels grey(int w, int h, int v) {
    ofPixels p;
    p.allocate(w, h, 4);
    p.setColor(ofColor(v, v, v, 255));
    return p;
}

TEST(PaintPlan, GridStep) {
    EXPECT_EQ(paintGridStep(720, 0.01f), 7);
    EXPECT_EQ(paintGridStep(720, 0), 5);
    EXPECT_EQ(paintGridStep(720, kNaN), 5);
    EXPECT_EQ(paintGridStep(720, -1), 5);
    EXPECT_EQ(paintGridStep(720, 0.1f), 72);
}

// Stamped cells draw dx, dy, brush, texOffX, texOffY and size; the others only dx and dy.
TEST(PaintPlan, RandomDrawsPerCell) {
    const std::vector<int> widths = {10, 20}, heights = {12, 8};
    const PaintGrid grid{70, 35, 0.2f, false, 0.5f};  // step 7: 10 x 5 cells
    struct Case {
        int brightness;
        bool invert;
        size_t stamps;
        int drawsPerCell;
    } cases[] = {{0, false, 0, 2}, {0, true, 50, 6}, {255, false, 50, 6}, {255, true, 0, 2}, {128, true, 50, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        PaintGrid g = grid;
        g.invert = c.invert;
        ofSeedRandom(11);
        const std::vector<PaintStamp> stamps = planPaintStamps(grey(70, 35, c.brightness), g, 0.5f, 1, widths, heights, 100, 100);
        EXPECT_EQ(stamps.size(), c.stamps);
        const float next = ofRandom(1.0f);
        ofSeedRandom(11);
        for (int i = 0; i < 50 * c.drawsPerCell; ++i) ofRandom(1.0f);
        EXPECT_EQ(ofRandom(1.0f), next);
        for (const PaintStamp& s : stamps) {
            EXPECT_GE(s.brush, 0);
            EXPECT_LT(s.brush, 2);
            EXPECT_GE(s.size, 0.5f);
            EXPECT_LT(s.size, 1.0f);
            EXPECT_GE(s.texOffX, 0);
            EXPECT_LT(s.texOffX, 100 - widths[static_cast<size_t>(s.brush)]);
        }
    }
    // no brushes: nothing stamped, no draws
    ofSeedRandom(11);
    const float first = ofRandom(1.0f);
    ofSeedRandom(11);
    EXPECT_TRUE(planPaintStamps(grey(70, 35, 255), grid, 0.5f, 1, {}, {}, 100, 100).empty());
    EXPECT_EQ(ofRandom(1.0f), first);
}

TEST(PaintPlan, SamplesWhereItStampsAndClampsAtTheEdges) {
    // top half white, bottom half black (stored bottom row first): only the top half is stamped
    const int w = 70, h = 36;
    ofPixels p = grey(w, h, 0);
    for (int row = h / 2; row < h; ++row)
        for (int x = 0; x < w; ++x) p.setColor(x, row, ofColor(255, 255, 255, 255));
    ofSeedRandom(5);
    const std::vector<PaintStamp> stamps = planPaintStamps(p, PaintGrid{w, h, 0.2f, false, 0.5f}, 1, 1, {4}, {4}, 0, 0);
    ASSERT_FALSE(stamps.empty());
    for (const PaintStamp& s : stamps) {
        EXPECT_LT(s.y, h / 2 + 1) << s.x << "," << s.y;
        EXPECT_EQ(s.brightness, 255);
        // a missing paint texture draws the offsets below 0
        EXPECT_LE(s.texOffX, 0);
        EXPECT_GT(s.texOffX, -4);
    }
    // a larger render than picture: samples clamp into the picture, nothing is read outside
    ofSeedRandom(5);
    const std::vector<PaintStamp> more = planPaintStamps(p, PaintGrid{w * 4, h * 4, 0.05f, false, 0.5f}, 1, 1, {4}, {4}, 0, 0);
    EXPECT_FALSE(more.empty());
}

// Beyond a million cells the grid step grows: a huge render plans a bounded number of stamps, and
// the cell walk never overflows.
TEST(PaintPlan, HugeRendersAreCapped) {
    const auto start = std::chrono::steady_clock::now();
    for (int side : {16384, 2000000000}) {
        const std::vector<PaintStamp> stamps =
            planPaintStamps(grey(8, 8, 255), PaintGrid{side, side, 0, false, 0}, 1, 1, {4}, {4}, 10, 10);
        EXPECT_GT(stamps.size(), 100000u) << side;
        EXPECT_LE(stamps.size(), 1000000u) << side;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
