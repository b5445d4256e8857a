// The feedback scene without a display: shape rebuilding and geometry, bars, particles, colours,
// turns, camera opening and retry (generated test source), bad parameter values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "scenes/feedback.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "testApp.h"

namespace fs = std::filesystem;

namespace {

// Values outside the usual range, fed into parameter slots to check that the scene stays bounded
// and finite.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.14159265358979f;

class FeedbackTest : public ::testing::Test {
protected:
    // Each run gets its own folder, named by process id, as the data root with a trailing slash. A
    // fixed random seed makes particles and colours repeat from run to run, and setup() builds the
    // first shape.
    void SetUp() override {
        root = fs::temp_directory_path() / ("tvx_feedback_" + std::to_string(getpid()));
        fs::create_directories(root / "data");
        ofSetDataPathRoot((root / "data").string() + "/");
        a = freshApp(1280, 720);
        ofSeedRandom(11);
        fb.reset(new Feedback(a.get()));
        fb->setup();
    }
    void TearDown() override {
        // The scene was built from the application's pointer, so it is released first. The camera
        // source override is cleared for the next test, and removal errors go into ec instead of
        // being thrown.
        fb.reset();
        a.reset();
        ofVideoGrabber::setSourceOverride("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    float& value(int slot) { return a->parameterValues[slot]; }
    float& target(int slot) { return a->parameterTargets[slot]; }
    // Sets value and target together, for slots the scene may read from either side.
    void setBoth(int slot, float v) { value(slot) = target(slot) = v; }
    // Angle of a mesh vertex in degrees, 0..360.
    float angleOf(int i) {
        ofVec3f p = fb->shapeMesh.getVertex(i);
        float deg = std::atan2(p.y, p.x) * 180.0f / kPi;
        // Angles down to -0.01 degrees are kept as they are, so a vertex at 0 with rounding noise
        // reads near 0 rather than near 360.
        return deg < -0.01f ? deg + 360.0f : deg;
    }
    // True when every coordinate of every shape vertex is finite.
    bool meshFinite() {
        for (const ofVec3f& p : fb->shapeMesh.getVertices())
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        return true;
    }

    fs::path root;
    std::unique_ptr<tarvionex> a;
    std::unique_ptr<Feedback> fb;
};

TEST_F(FeedbackTest, DefaultShapeIsAClosedTriangleOfRadiusAQuarterWidth) {
    // default target of shapeNbPts is 3
    ASSERT_EQ(fb->shapeMesh.getNumVertices(), 4);
    EXPECT_EQ(fb->shapePointCount, 3);
    EXPECT_EQ(fb->shapeMesh.getMode(), OF_PRIMITIVE_LINE_LOOP);
    ofVec3f first = fb->shapeMesh.getVertex(0), last = fb->shapeMesh.getVertex(3);
    EXPECT_NEAR(first.x, 320.0f, 1e-3);  // W/4, at angle 0: right of the centre
    EXPECT_NEAR(first.y, 0.0f, 1e-3);
    EXPECT_NEAR(last.x, first.x, 1e-2);
    EXPECT_NEAR(last.y, first.y, 1e-2);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fb->shapeMesh.getVertex(i).length(), 320.0f, 1e-2);
    EXPECT_NEAR(angleOf(1), 120.0f, 1e-2);
    EXPECT_NEAR(angleOf(2), 240.0f, 1e-2);
}

TEST_F(FeedbackTest, CornerCountsFromOutsideGiveFiniteBoundedMeshes) {
    // The expected counts match corners placed every 360 / n degrees up to 360 inclusive. One
    // corner gives 0 and 360, two vertices; 0.5 gives only 0, since the next would be 720. Counts
    // that are not positive, or NaN, give no vertex, and huge or infinite ones are capped at
    // kMaxShapeCorners + 1.
    struct Case {
        float n;
        int vertices;
    } cases[] = {
        {2.5f, 3}, {1.0f, 2}, {0.5f, 1}, {0.0f, 0}, {-4.0f, 0}, {kNaN, 0}, {-kInf, 0},
        {1e9f, Feedback::kMaxShapeCorners + 1}, {kInf, Feedback::kMaxShapeCorners + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        target(P::shapeNbPts) = c.n;
        fb->updateShape();
        EXPECT_EQ(fb->shapeMesh.getNumVertices(), c.vertices);
        EXPECT_TRUE(meshFinite());
    }
    // 2.5 corners: 0, 144 and 288 degrees
    target(P::shapeNbPts) = 2.5f;
    fb->updateShape();
    EXPECT_NEAR(angleOf(0), 0.0f, 1e-2);
    EXPECT_NEAR(angleOf(1), 144.0f, 1e-2);
    EXPECT_NEAR(angleOf(2), 288.0f, 1e-2);
}

TEST_F(FeedbackTest, PentagramCountAndBarStyleKeepThePreviousPolygon) {
    // Five corners give a closed polygon of six vertices; 666 and then a bar style leave that
    // polygon in place while shapePointCount still records each new count.
    target(P::shapeNbPts) = 5;
    fb->updateShape();
    ASSERT_EQ(fb->shapeMesh.getNumVertices(), 6);
    target(P::shapeNbPts) = 666;
    fb->updateShape();
    EXPECT_EQ(fb->shapeMesh.getNumVertices(), 6);
    EXPECT_EQ(fb->shapePointCount, 666);
    target(P::shapeNbPts) = 8;
    target(P::shapeStyle) = 1;
    fb->updateShape();
    EXPECT_EQ(fb->shapeMesh.getNumVertices(), 6);
    EXPECT_EQ(fb->shapePointCount, 8);
}

TEST_F(FeedbackTest, UpdateRebuildsOnlyWhenTheTargetChanged) {
    target(P::shapeNbPts) = 6;
    // update() rebuilds when the count target changes: six corners give seven vertices.
    fb->update();
    EXPECT_EQ(fb->shapeMesh.getNumVertices(), 7);
    // a value change alone, or a style change, does not rebuild while the count target stays
    value(P::shapeNbPts) = 9;
    target(P::randomShapeColor) = value(P::randomShapeColor) = 1;
    fb->update();
    EXPECT_EQ(fb->shapeMesh.getNumVertices(), 7);
    EXPECT_FLOAT_EQ(fb->shapeMesh.getColorf(1).x, 1.0f);  // still white
    // space rebuilds (now with the random colours); another key does nothing
    fb->keyPressed('a');
    EXPECT_FLOAT_EQ(fb->shapeMesh.getColorf(1).y, 1.0f);
    fb->keyPressed(32);
    // Space rebuilds from shapeColors, so vertex 1 now carries colour 1 of that table.
    EXPECT_NEAR(fb->shapeMesh.getColorf(1).x, fb->shapeColors[1].r / 255.0f, 1e-4);
    EXPECT_NEAR(fb->shapeMesh.getColorf(1).y, fb->shapeColors[1].g / 255.0f, 1e-4);
}

TEST_F(FeedbackTest, CornerColoursWrapAfterFifteen) {
    value(P::randomShapeColor) = 1;
    target(P::shapeNbPts) = 40;
    fb->updateShape();
    ASSERT_EQ(fb->shapeMesh.getNumVertices(), 41);
    // Index 40 takes colour 40 % 15 = 10, and 15 and 30 start the table again.
    for (int i : {0, 14, 15, 16, 29, 30, 40}) {
        SCOPED_TRACE(i);
        const ofColor& c = fb->shapeColors[i % 15];
        EXPECT_NEAR(fb->shapeMesh.getColorf(i).x, c.r / 255.0f, 1e-4);
        EXPECT_NEAR(fb->shapeMesh.getColorf(i).z, c.b / 255.0f, 1e-4);
    }
}

TEST_F(FeedbackTest, BarCentres) {
    // For width 1280 and 4 bars the centres lie 640 / 4 = 160 apart, from two steps left to two
    // steps right. Counts below 1, or NaN, give none, and 1e9 is capped at kMaxShapeCorners + 1
    // centres.
    struct Case {
        int W;
        float n;
        std::vector<float> xs;
    } cases[] = {
        {1280, 4, {-320, -160, 0, 160, 320}},
        {1280, 1, {0}},
        {1280, 3, {-640.0f / 3, 0, 640.0f / 3}},  // i from -1 (truncated) while i <= 1.5
        {1280, 0.5f, {}},
        {1280, kNaN, {}},
        {1281, 2, {-320, 0, 320}},  // W/2 is an integer half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> xs = Feedback::barCenters(c.W, c.n);
        ASSERT_EQ(xs.size(), c.xs.size());
        for (size_t i = 0; i < xs.size(); i++) EXPECT_NEAR(xs[i], c.xs[i], 1e-3);
    }
    EXPECT_EQ(Feedback::barCenters(1280, 1e9f).size(), size_t(Feedback::kMaxShapeCorners + 1));
}

TEST_F(FeedbackTest, ParticlesHalvePerUpdateDownToTheWantedCount) {
    value(P::nbPoints) = 100;
    fb->update();
    ASSERT_EQ(fb->points.size(), 100u);
    // remember which particles stand at the odd places: they are the ones that stay
    std::vector<float> oddX;
    // The particles at odd places are recorded in order, because the first halving is expected to
    // keep exactly these.
    for (size_t i = 1; i < fb->points.size(); i += 2) oddX.push_back(fb->points[i].x);
    // With a wanted count of 0, each update keeps half of the set, rounded down, until none is
    // left.
    value(P::nbPoints) = 0;
    std::vector<size_t> counts;
    for (int i = 0; i < 7; i++) {
        fb->update();
        counts.push_back(fb->points.size());
        if (i == 0) {
            ASSERT_EQ(fb->points.size(), oddX.size());
            for (size_t k = 0; k < oddX.size(); k++) EXPECT_EQ(fb->points[k].x, oddX[k]);
        }
    }
    EXPECT_EQ(counts, (std::vector<size_t>{50, 25, 12, 6, 3, 1, 0}));
}

TEST_F(FeedbackTest, FractionalParticleCountAlternates) {
    // A count of 2.5 is expected as 3 and 2 on alternating updates, averaging 2.5.
    value(P::nbPoints) = 2.5f;
    std::vector<size_t> counts;
    for (int i = 0; i < 6; i++) {
        fb->update();
        counts.push_back(fb->points.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{3, 2, 3, 2, 3, 2}));
}

TEST_F(FeedbackTest, ParticleLivesElevenUpdates) {
    value(P::nbPoints) = 1;
    fb->update();
    ASSERT_EQ(fb->points.size(), 1u);
    const float x0 = fb->points[0].x;
    // For ten more updates the particle stays in place; it fades in during the first four of them
    // and has life 0.01 after the tenth.
    for (int i = 1; i <= 10; i++) {
        fb->update();
        ASSERT_EQ(fb->points.size(), 1u);
        EXPECT_EQ(fb->points[0].x, x0) << "update " << i;
        EXPECT_EQ(fb->points[0].fadingIn, i < 5) << "update " << i;
    }
    EXPECT_NEAR(fb->points[0].life, 0.01f, 1e-4);
    fb->update();  // the eleventh: it dies and a new one takes its place
    ASSERT_EQ(fb->points.size(), 1u);
    EXPECT_TRUE(fb->points[0].fadingIn);
    EXPECT_NEAR(fb->points[0].life, 0.01f, 1e-6);
    // The seed is fixed, so the replacement's different x repeats on every run.
    EXPECT_NE(fb->points[0].x, x0);
}

TEST_F(FeedbackTest, ParticleCountsFromOutsideAreBounded) {
    // Huge or infinite counts are capped at kMaxPoints; NaN leaves the count as it was, and a
    // negative count empties the set within 20 updates.
    for (float n : {1e9f, kInf}) {
        value(P::nbPoints) = n;
        fb->update();
        EXPECT_EQ(fb->points.size(), size_t(Feedback::kMaxPoints));
    }
    value(P::nbPoints) = kNaN;  // no change
    fb->update();
    EXPECT_EQ(fb->points.size(), size_t(Feedback::kMaxPoints));
    value(P::nbPoints) = -3;
    for (int i = 0; i < 20; i++) fb->update();
    EXPECT_TRUE(fb->points.empty());
    for (const EPoint& p : std::vector<EPoint>(fb->points)) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 1280);
    }
}

TEST_F(FeedbackTest, NewParticlesLieInsideTheFrame) {
    // Each new particle must start inside the 1280 by 720 frame, with size in [0, 25) and z at 0.
    value(P::nbPoints) = 500;
    fb->update();
    ASSERT_EQ(fb->points.size(), 500u);
    for (const EPoint& p : fb->points) {
        ASSERT_GE(p.x, 0);
        ASSERT_LT(p.x, 1280);
        ASSERT_GE(p.y, 0);
        ASSERT_LT(p.y, 720);
        ASSERT_GE(p.size, 0);
        ASSERT_LT(p.size, 25);
        ASSERT_EQ(p.z, 0);
    }
}

TEST_F(FeedbackTest, ShapeColoursFollowTintAmplitude) {
    // amplitude 0: every hue is red
    value(P::tintAmp) = 0;
    fb->updateRandomColor();
    for (const ofColor& c : fb->shapeColors) {
        // Saturation about 204 and brightness about 150 on ofColor's 0 to 255 scale, fully opaque.
        EXPECT_EQ(c.getHue(), 0.0f);
        EXPECT_NEAR(c.getSaturation(), 204, 1);
        EXPECT_NEAR(c.getBrightness(), 150, 1);
        EXPECT_EQ(c.a, 255);
    }
    // amplitude 0.1: hues within 13 steps of red, on both sides of it
    value(P::tintAmp) = 0.1f;
    fb->updateRandomColor();
    for (const ofColor& c : fb->shapeColors) {
        float h = c.getHue();
        // ofColor hues run from 0 to 255 and wrap, so reds on the far side sit just below 255;
        // 241.5 is 255 - 13.5.
        EXPECT_TRUE(h <= 13.5f || h >= 241.5f) << h;
    }
    // values from outside still give colours of the same saturation and brightness
    for (float amp : {1e9f, -50.0f, kNaN, kInf}) {
        // Bad amplitudes may move the hue but not the brightness or alpha.
        value(P::tintAmp) = amp;
        fb->updateRandomColor();
        for (const ofColor& c : fb->shapeColors) {
            EXPECT_NEAR(c.getBrightness(), 150, 1) << amp;
            EXPECT_EQ(c.a, 255);
        }
    }
}

TEST_F(FeedbackTest, TurnsAccumulateIntoValueAndTarget) {
    // rot gains upRot on each update, 2.5 * 4 = 10, and curShapeRot gains shapeRot, -1 * 4; value
    // and target both follow.
    value(P::upRot) = 2.5f;
    value(P::shapeRot) = -1;
    const float shape0 = value(P::curShapeRot);
    for (int i = 0; i < 4; i++) fb->update();
    EXPECT_FLOAT_EQ(value(P::rot), 10.0f);
    EXPECT_FLOAT_EQ(target(P::rot), 10.0f);
    EXPECT_FLOAT_EQ(value(P::curShapeRot), shape0 - 4);
    EXPECT_FLOAT_EQ(target(P::curShapeRot), shape0 - 4);
    // a speed from outside that would leave a non-finite angle is not taken
    value(P::upRot) = kNaN;
    value(P::shapeRot) = kInf;
    fb->update();
    EXPECT_FLOAT_EQ(value(P::rot), 10.0f);
    EXPECT_FLOAT_EQ(value(P::curShapeRot), shape0 - 4);
}

TEST_F(FeedbackTest, MacroBlockAndResolution) {
    std::stringstream s;
    // The scene writes an empty block to the macro.
    fb->saveMacro(&s);
    EXPECT_EQ(s.str(), "<feedback>\n</feedback>\n");
    a->renderWidth = 320;
    a->renderHeight = 180;
    // setResolution resizes all three frame buffers to the new render size.
    fb->setResolution();
    for (ofFbo* f : {fb->captureFbo, fb->loopFbo, fb->passFbo}) {
        EXPECT_EQ(f->getWidth(), 320);
        EXPECT_EQ(f->getHeight(), 180);
    }
    // the polygon follows the new width at its next rebuild
    fb->loadMacro(nullptr);
    // The new width 320 divided by 4 gives the radius 80.
    EXPECT_NEAR(fb->shapeMesh.getVertex(0).x, 80.0f, 1e-3);
}

TEST_F(FeedbackTest, DrawWithoutDisplayTogglesInversionFlags) {
    value(P::f_invertFrame) = 1;
    value(P::doubleInversion) = 0;
    // draw() clears f_invertFrame and toggles doubleInversion from 0 to 1, then back on the next
    // call.
    fb->draw();
    EXPECT_EQ(value(P::f_invertFrame), 0);
    EXPECT_EQ(value(P::doubleInversion), 1);
    fb->draw();
    EXPECT_EQ(value(P::doubleInversion), 0);
    value(P::doubleInversion) = 0.3f;  // any non-zero value counts as on
    fb->draw();
    EXPECT_EQ(value(P::doubleInversion), 0);
}

TEST_F(FeedbackTest, TaijinHoldsTheBackMaskTargetOn) {
    target(P::taijin) = 1;
    value(P::taijin) = 0;  // the target decides
    fb->draw();
    // With the taijin target on, draw() sets backMask's target to 1; with only the value on, the
    // target stays at 0.
    EXPECT_EQ(target(P::backMask), 1);
    target(P::backMask) = 0;
    target(P::taijin) = 0;
    value(P::taijin) = 1;
    fb->draw();
    EXPECT_EQ(target(P::backMask), 0);
}

TEST_F(FeedbackTest, BadValuesNeverCrashAFrame) {
    // Sixteen slots get each bad value in both value and target, together with erode on, a bad
    // corner count and taijin. Each pass runs update, draw and mask, and must keep the particle
    // count bounded and the mesh finite.
    const int slots[] = {P::scale, P::rot, P::pitchRot, P::mediaX, P::mediaY, P::mediaZ, P::feedbackRemanence,
                         P::blendType, P::shapeWeight, P::nbPoints, P::threshold, P::saturation, P::fastErode,
                         P::doubleFeedback, P::camera, P::mediaRotX};
    for (float bad : {kNaN, kInf, -kInf, 1e9f, -1e9f, 0.0f}) {
        for (int slot : slots) setBoth(slot, bad);
        setBoth(P::erode, 1);
        target(P::shapeNbPts) = bad;
        target(P::taijin) = 1;
        fb->update();
        fb->draw();
        fb->mask();
        EXPECT_LE(fb->points.size(), size_t(Feedback::kMaxPoints));
        EXPECT_TRUE(meshFinite());
    }
}

// ---- camera ----------------------------------------------------------------------------------------

// Runs updates (a frame's worth apart) until the grabber is open and has a picture, at most ~5 s.
bool updateUntilPicture(Feedback& fb) {
    // A grabber counts as ready only once it is open and its pixel buffer has been allocated.
    for (int i = 0; i < 500; i++) {
        fb.update();
        if (fb.grabber.isInitialized() && fb.grabber.getPixelsRef().isAllocated()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(FeedbackTest, CameraOpensOnFirstUseAndIsRetriedWhileItFails) {
    // A small render size keeps the frames small; pictures are expected at exactly this size.
    a->renderWidth = 64;
    a->renderHeight = 36;
    // camera 0: never opened
    fb->update();
    EXPECT_FALSE(fb->grabber.isInitialized());
    EXPECT_EQ(fb->grabber.getOpenAttempts(), 0);

    // no source: every update fails at once
    ofVideoGrabber::setSourceOverride("none");
    // Camera 2.7 selects device 2; with the source set to none, no update opens it.
    value(P::camera) = 2.7f;
    for (int i = 0; i < 3; i++) fb->update();
    EXPECT_FALSE(fb->grabber.isInitialized());
    EXPECT_EQ(fb->grabber.getDeviceID(), 2);

    // the source appears: a later update opens it, at the render size
    ofVideoGrabber::setSourceOverride("lavfi");
    // Once the source is lavfi, a later update opens the grabber, and its open-attempt count is
    // then expected to be 1.
    ASSERT_TRUE(updateUntilPicture(*fb));
    EXPECT_EQ(fb->grabber.getOpenAttempts(), 1);
    EXPECT_EQ(fb->grabber.getPixelsRef().getWidth(), 64);
    EXPECT_EQ(fb->grabber.getPixelsRef().getHeight(), 36);

    // a later change of camera does not reopen it; 0 stops taking pictures but keeps it open
    value(P::camera) = 5;
    for (int i = 0; i < 5; i++) fb->update();
    EXPECT_EQ(fb->grabber.getOpenAttempts(), 1);
    EXPECT_EQ(fb->grabber.getDeviceID(), 2);
    value(P::camera) = 0;
    fb->update();
    EXPECT_TRUE(fb->grabber.isInitialized());
}

TEST_F(FeedbackTest, CameraPicturesKeepComing) {
    a->renderWidth = 64;
    a->renderHeight = 36;
    ofVideoGrabber::setSourceOverride("lavfi");
    value(P::camera) = 1;
    ASSERT_TRUE(updateUntilPicture(*fb));
    // A copy of the first picture, to compare later ones against.
    ofPixels first = fb->grabber.getPixelsRef();
    bool changed = false;
    for (int i = 0; i < 300 && !changed; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fb->update();
        const ofPixels& now = fb->grabber.getPixelsRef();
        // A later picture counts only if the grabber reports it as new and its bytes differ,
        // compared over 64 * 36 pixels of four bytes each.
        changed = fb->grabber.isFrameNew() &&
                  std::memcmp(now.getData(), first.getData(), size_t(64) * 36 * 4) != 0;
    }
    EXPECT_TRUE(changed);
}

TEST(FeedbackCamera, MissingDevicesFailAtOnceWhateverTheNumber) {
    ofVideoGrabber::setSourceOverride("");
    // Device ids from 0 up to the largest int, plus -1, with no source override.
    for (int id : {0, 3, 2147483647, -1}) {
        ofVideoGrabber cam;
        cam.setDeviceID(id);
        auto t0 = std::chrono::steady_clock::now();
        bool ok = cam.initGrabber(64, 36);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        // Ids that have a /dev/video node are skipped because a real camera there may open;
        // initGrabber has still been called for them.
        if (id >= 0 && fs::exists("/dev/video" + std::to_string(id))) continue;  // a real camera
        EXPECT_FALSE(ok);
        EXPECT_FALSE(cam.isInitialized());
        EXPECT_LT(ms.count(), 2000);  // no hang (a generous limit, not a timing claim)
        // update() and draw() must still return on a grabber that failed to open.
        cam.update();
        cam.draw(0, 0, 64, 36);
    }
}

TEST(FeedbackCamera, EnvironmentSelectsTheTestSource) {
    ofVideoGrabber::setSourceOverride("");
    // The variable selects the lavfi source, here for device 9, while the override is empty.
    setenv("TVX_CAMERA_SOURCE", "lavfi", 1);
    ofVideoGrabber cam;
    cam.setDeviceID(9);
    bool open = false;
    // Opening is retried up to 500 times, 10 ms apart.
    for (int i = 0; i < 500 && !open; i++) {
        open = cam.initGrabber(32, 18);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Removed before the checks, so no later test sees it.
    unsetenv("TVX_CAMERA_SOURCE");
    EXPECT_TRUE(open);
    EXPECT_TRUE(cam.isInitialized());
    // close() leaves the grabber uninitialised.
    cam.close();
    EXPECT_FALSE(cam.isInitialized());
}

}  // namespace
