// The 3D tunnel of frame copies under Xvfb: its gate, the plane that lies on the screen plane, the
// frame copies of the copies mode, the doubled and depth-of-field modes, and what it leaves behind.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "fxApp.h"
#include "fxShared.h"
#include "glEnvironment.h"
#include "kit/ofMain.h"
#include "pictures.h"

namespace {

constexpr int W = 64, H = 36;

// Pixels whose colour differs by more than 1 (sampling a hair off the texel centres).
int differingColours(const ofPixels& a, const ofPixels& b) {
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) n += maxDiff(a.getColor(x, y), b.getColor(x, y)) > 1;
    return n;
}

ofPixels solid(ofColor c) { return solidPicture(W, H, c); }

GlEnvironment& gl = GlEnvironment::install(64, 64, "tvx_gltunnel_");

class Tunnel : public FxStepTest {
protected:
    Tunnel() : FxStepTest(10) {}
    void SetUp() override {
        FxStepTest::SetUp();
        zs.clear();
        zsFbosOk.clear();
        a = makeFxApp(W, H);
        fillFbo(a->fxFboA, quadrantPicture(W, H));
        float* v = a->parameterValues;
        v[P::omg3D2] = 1;
        v[P::omg3D2Speed] = 0;
        v[P::omg3D2LumaKey] = 0;
    }
    void TearDown() override {
        FxStepTest::TearDown();
        zs.clear();
        zsFbosOk.clear();
    }
    // One plane, placed at depth z; the tunnel drawn once from A into B.
    void onePlaneAt(float z) {
        a->parameterValues[P::omg3D2Nb] = 1;
        if (zs.size() != 1) {
            a->doOmg3D2();
            a->srcFbo = &a->fxFboA;
            a->dstFbo = &a->fxFboB;
        }
        zs[0].z = z;
        a->doOmg3D2();
    }
};

TEST_F(Tunnel, ClosedGateLeavesEverything) {
    float* v = a->parameterValues;
    v[P::omg3D2] = 0.01f;
    v[P::omg3D2X] = 0.005f;
    v[P::omg3D2Y] = -1;
    fillFbo(a->fxFboB, solid(ofColor(255, 0, 0, 255)));
    a->doOmg3D2();
    EXPECT_EQ(a->srcFbo, &a->fxFboA);
    EXPECT_PIXELS_EQ(shown(a->fxFboB), solid(ofColor(255, 0, 0, 255)));
    EXPECT_TRUE(zs.empty());
}

TEST_F(Tunnel, NoPlanesGiveOpaqueBlack) {
    for (float nb : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(nb);
        a->srcFbo = &a->fxFboA;
        a->dstFbo = &a->fxFboB;
        a->parameterValues[P::omg3D2Nb] = nb;
        a->doOmg3D2();
        EXPECT_EQ(a->srcFbo, &a->fxFboB);
        EXPECT_PIXELS_EQ(shown(a->fxFboB), solid(ofColor(0, 0, 0, 255)));
        EXPECT_TRUE(zs.empty());
    }
}

// At depth 5/6 with omg3D2Depth 1 a plane lies on the screen plane: an exact copy.
TEST_F(Tunnel, PlaneOnTheScreenPlaneIsACopy) {
    onePlaneAt(5.0f / 6.0f);
    ASSERT_EQ(a->srcFbo, &a->fxFboB);
    int worst = 0;
    const ofPixels out = shown(a->fxFboB), picture = quadrantPicture(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) worst = std::max(worst, maxDiff(out.getColor(x, y), picture.getColor(x, y)));
    EXPECT_LE(worst, 1);  // sampled a hair off the texel centres
    EXPECT_EQ(ofGetBlendMode(), OF_BLENDMODE_ALPHA);
    EXPECT_EQ(ofGetStyleColor(), ofColor(255, 255, 255, 255));
}

TEST_F(Tunnel, FartherPlanesAreSmallerAndCentred) {
    onePlaneAt(0.8f);  // 160 pixels behind the screen plane: about a sixth of the size
    const ofPixels out = shown(a->fxFboB);
    EXPECT_EQ(out.getColor(0, 0), ofColor(0, 0, 0, 255));
    EXPECT_EQ(out.getColor(W - 1, H - 1), ofColor(0, 0, 0, 255));
    EXPECT_EQ(out.getColor(W / 2 - 8, H / 2), ofColor(0, 0, 0, 255));
    EXPECT_NE(out.getColor(W / 2, H / 2), ofColor(0, 0, 0, 255));
}

TEST_F(Tunnel, FadedPlanesFollowTheirAlpha) {
    // past 0.92 the default fade makes the plane invisible; the luma key then has nothing to show
    a->parameterValues[P::omg3D2Depth] = 1;
    onePlaneAt(0.95f);
    EXPECT_PIXELS_EQ(shown(a->fxFboB), solid(ofColor(0, 0, 0, 255)));
}

// The copies mode shows each plane's own frozen copy, renewed when the plane re-spawns.
TEST_F(Tunnel, CopiesModeFreezesFramesUntilTheirPlaneRespawns) {
    a->parameterValues[P::multiFbos] = 1;
    onePlaneAt(5.0f / 6.0f);  // the first call copied the picture for the new plane
    ASSERT_EQ(zsFbosOk.size(), 1u);
    EXPECT_TRUE(zsFbosOk[0]);
    const ofPixels first = quadrantPicture(W, H);
    EXPECT_LE(differingColours(shown(a->fxFboB), first), 0);

    // a new picture: the plane still shows its copy
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    fillFbo(a->fxFboA, solid(ofColor(0, 200, 0, 255)));
    a->doOmg3D2();
    EXPECT_LE(differingColours(shown(a->fxFboB), first), 0);

    // passing the near end: the plane takes the current picture with it to the far end
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    a->parameterValues[P::omg3D2Speed] = 0.01f;
    zs[0].z = 0.995f;
    a->doOmg3D2();
    EXPECT_EQ(zs[0].z, 0.0f);
    EXPECT_PIXELS_EQ(shown(*useZsFbo(0)), solid(ofColor(0, 200, 0, 255)));
}

TEST_F(Tunnel, DoubledAndDepthOfFieldModesDrawWhatTheySay) {
    float* v = a->parameterValues;
    v[P::omg3D2Nb] = 15;
    v[P::omg3D2x2] = 1;
    v[P::omg3D2LumaKey] = 1;
    v[P::omg3D2Strobe] = 1;
    ofDrawLogEnable(true);
    a->doOmg3D2();
    int keyed = 0;
    float lastInvert = -1;
    for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
        if (e.kind == ofDrawLogKind::ProgramBind && e.name == "alpha") ++keyed;
        if (e.kind == ofDrawLogKind::Uniform && e.program == "alpha" && e.name == "invert") lastInvert = e.values[0];
    }
    ofDrawLogEnable(false);
    EXPECT_EQ(zs.size(), 7u);
    EXPECT_EQ(keyed, 14 + 1);  // 7 planes twice, and once more to take the strobe's inversion back
    EXPECT_EQ(lastInvert, 0.0f);

    // depth of field: two blur passes per plane and pass
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    v[P::omg3D2x2] = 0;
    v[P::omg3D2Nb] = 4;
    v[P::omg3D2Strobe] = 0;
    v[P::omg3D2DOF] = 0.5f;
    ofDrawLogEnable(true);
    a->doOmg3D2();
    int blurs = 0;
    for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) blurs += e.name == "gblurHD";
    ofDrawLogEnable(false);
    EXPECT_EQ(blurs, 8);
}

}  // namespace
