// The draw scene without a display: drawing files both ways, the picture scan, the polar order,
// stroke recording and its files, gap filling, the morph's pairing, the mirror, the destroy steps and
// the lightning's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/draw.h"
#include "kit/ofFileUtils.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "tempFolder.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DrawFiles, PointLinesNeedExactlyThreeFieldsAndReadLeadingIntegers) {
    struct Case {
        const char* text;
        std::vector<ofVec3f> points;
    };
    // Only a line with exactly three comma-separated fields counts, so "4,5" and "6,7,8,9" are
    // skipped. Each field reads its leading integer: "12.7" gives 12, "-3x" gives -3, "abc" gives
    // 0 and "+5" gives 5. "\r\n" endings and blank lines are passed over, and an integer too large
    // to hold is expected as 1e9.
    const Case cases[] = {
        {"1,2,3\n4,5\n6,7,8,9", {{1, 2, 3}}},
        {"12.7,-3x,abc\n", {{12, -3, 0}}},
        {"1,2,3\r\n\n-4,+5,6", {{1, 2, 3}, {-4, 5, 6}}},
        {"", {}},
        {"99999999999999999999,1,1", {{1e9f, 1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<ofVec3f> got = Draw::parsePoints(c.text);
        EXPECT_EQ(got, c.points) << c.text;
    }
}

TEST(DrawFiles, AMillionLinesLoadWhatTheSceneCanShow) {
    std::string text;
    // A million identical lines; the result is expected to hold exactly kMaxDrawingPoints points,
    // not a million.
    for (int i = 0; i < 1000000; i++) text += "1,2,3\n";
    EXPECT_EQ(Draw::parsePoints(text).size(), static_cast<size_t>(Draw::kMaxDrawingPoints));
}

TEST(DrawFiles, WrittenInTheGeneralFormatAndReadBackAsIntegers) {
    const std::vector<ofVec3f> stroke = {{10.5f, -4, 0}, {30, 2.25f, 0}, {1e6f, 1.0f / 3, 0}};
    const std::string text = Draw::formatPoints(stroke);
    // The expected text is the general format with six significant digits: 1e6 prints as "1e+06"
    // and 1/3 as "0.333333", while whole values print without a decimal point.
    EXPECT_EQ(text, "10.5,-4,0\n30,2.25,0\n1e+06,0.333333,0\n");
    const std::vector<ofVec3f> back = Draw::parsePoints(text);
    // Reading back keeps only leading integers, so 10.5 becomes 10 and 2.25 becomes 2; a written
    // drawing loses its fractions on reload, and the third point, read from "1e+06", is not
    // checked.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], ofVec3f(10, -4, 0));
    EXPECT_EQ(back[1], ofVec3f(30, 2, 0));
}

TEST(DrawFiles, PolarOrderIsByDecreasingAngle) {
    std::vector<ofVec3f> points = {{std::cos(0.1f), std::sin(0.1f), 0}, {std::cos(3.0f), std::sin(3.0f), 0},
                                   {0, -1, 0}};
    // Draw::dist serves as the sort's less-than and puts the larger angle first, with angles taken
    // in [0, 2 pi): that is why (0, -1) ranks above the point at 3.0 instead of below 0.1.
    std::sort(points.begin(), points.end(), Draw::dist);
    // angles 3 pi / 2, 3.0, 0.1
    EXPECT_FLOAT_EQ(points[0].y, -1);
    EXPECT_FLOAT_EQ(points[1].x, std::cos(3.0f));
    EXPECT_FLOAT_EQ(points[2].x, std::cos(0.1f));
}

// 2500 saturated points on the scan grid keep every fifth; 500 dark points fill up to 1000.
TEST(DrawFiles, PictureScanThinsSaturatedPointsAndFillsWithDarkOnes) {
    ofPixels p;
    // A 200 by 100 picture rendered at width 200 comes out centred as x - 100, y - 50, with
    // neighbouring grid points 2 pixels apart: grid index 5 lands at -100 + 5 * 2 = -90.
    p.allocate(200, 100, 3);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 200; x++) p.setColor(x, y, y < 50 ? ofColor(255, 0, 0) : ofColor(0));
    const std::vector<ofVec3f> points = Draw::scanPicture(p, 200, 720, 2);
    ASSERT_EQ(points.size(), 1000u);
    EXPECT_EQ(points[0], ofVec3f(-100, -50, 0));
    EXPECT_EQ(points[1], ofVec3f(-90, -50, 0));  // grid index 5
    EXPECT_EQ(points[500].x, -100);              // the first dark point, at depth = its distance
    EXPECT_EQ(points[500].y, 0);
    EXPECT_FLOAT_EQ(points[500].z, 100);

    // 800 x 400 at a render size of 1280 x 720 is scanned at 1280 x 640: a white picture gives nothing,
    // a black one 640 x 320 grid points, of which 1000 are kept
    ofPixels wide;
    wide.allocate(800, 400, 3);
    wide.setColor(ofColor(255));
    // A white picture has neither saturated nor dark points, so the scan returns nothing.
    EXPECT_TRUE(Draw::scanPicture(wide, 1280, 720, 2).empty());
    wide.setColor(ofColor(0));
    const std::vector<ofVec3f> dark = Draw::scanPicture(wide, 1280, 720, 2);
    ASSERT_EQ(dark.size(), 1000u);
    // The first kept dark point is the top-left grid point (-640, -320), whose depth is
    // sqrt(409600 + 102400), about 715.5.
    EXPECT_EQ(dark[0], ofVec3f(-640, -320, std::sqrt(640.0f * 640 + 320 * 320)));
}

class DrawTest : public ::testing::Test {
protected:
    // The data root points into the temporary folder and draw/testDB exists before the application
    // is built, and initParameterMap runs before initParameters. Targets are then copied from
    // values, so a later settle() changes no slot by itself. The 1280 by 720 render size puts the
    // centre at (640, 360), which the stroke checks subtract from screen positions.
    void SetUp() override {
        ofSetDataPathRoot(data.path());
        ofDirectory::createDirectory(data.file("draw/testDB"), false, true);
        application.reset(new tarvionex());
        application->initParameterMap();
        application->initParameters();
        for (int i = 0; i < NB_PARAMETERS; i++) application->parameterTargets[i] = application->parameterValues[i];
        application->renderWidth = 1280;
        application->renderHeight = 720;
    }
    // Drawings are present as soon as the scene is built, so each test writes its files before
    // calling this.
    std::unique_ptr<Draw> makeScene() { return std::unique_ptr<Draw>(new Draw(application.get())); }
    void writeDrawing(const std::string& name, const std::vector<ofVec3f>& points) {
        // Goes through formatPoints, so the files are in the text format the scene parses.
        std::ofstream(data.file("draw/" + name)) << Draw::formatPoints(points);
    }
    // The parameter step of the application, as far as the scene relies on it.
    void settle() {
        for (int i = 0; i < NB_PARAMETERS; i++) application->parameterValues[i] = application->parameterTargets[i];
    }
    float& value(int slot) { return application->parameterValues[slot]; }
    float& target(int slot) { return application->parameterTargets[slot]; }

    // Declared before application, so it is destroyed after the application.
    TempFolder data{"tvx_draw_"};
    std::unique_ptr<tarvionex> application;
};

TEST_F(DrawTest, DrawingsLoadSortedAndTheSceneMorphsFromTheFirstToTheSecond) {
    writeDrawing("a.csv", {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}});
    writeDrawing("b.csv", {{0, -20, 0}, {20, 0, 0}});
    // Only .csv files are loaded: notes.txt is ignored although its text is a valid point, while
    // empty.csv loads as an empty drawing. Sorted by name, a.csv, b.csv and empty.csv become
    // drawings 0, 1 and 2.
    std::ofstream(data.file("draw/notes.txt")) << "1,2,3\n";
    std::ofstream(data.file("draw/empty.csv")) << "";
    auto draw = makeScene();
    ASSERT_EQ(draw->drawings.size(), 3u);  // a.csv, b.csv, empty.csv
    // Polar order applies on load: a.csv's points lie at angles 0, pi / 2 and pi, so (-10, 0, 0)
    // comes first.
    EXPECT_EQ(draw->drawings[0][0], ofVec3f(-10, 0, 0));  // angle pi first
    EXPECT_TRUE(draw->drawings[2].empty());
    // A fresh scene with loaded drawings targets drawing 1 with the morph just begun; pointCount 2
    // is the size of b.csv.
    EXPECT_EQ(draw->targetKind, Draw::Target::Drawing);
    EXPECT_EQ(draw->targetDrawing, 1);
    EXPECT_EQ(draw->currentDrawing, 1);
    EXPECT_EQ(draw->morphProgress, 0);
    EXPECT_EQ(draw->pointCount, 2);

    // the morph runs at draw_pace and ends at the drawing, flattened
    value(P::draw_pace) = 0.5f;
    // A connection range of 0 to 1000 admits the single pair in b.csv, whose two points lie about
    // 28.3 apart.
    value(P::draw_minConnectionLength) = 0;
    value(P::draw_maxConnectionLength) = 1000;
    // Four updates at pace 0.5 must bring morphProgress to 1.
    for (int i = 0; i < 4; i++) draw->update();
    EXPECT_EQ(draw->morphProgress, 1);
    EXPECT_EQ(draw->pointMesh.getVertex(0), draw->drawings[1][0]);
    EXPECT_EQ(draw->fromMesh.getNumVertices(), 1);  // the one pair of two points
}

TEST_F(DrawTest, MorphPairsCycleTheSourceOrTakeTheNearestFreePoint) {
    std::vector<ofVec3f> small, big;
    for (int i = 0; i < 300; i++) small.emplace_back(static_cast<float>(i), 1, 0);
    for (int i = 0; i < 1000; i++) big.emplace_back(static_cast<float>(i), -1, 0);
    writeDrawing("a.csv", small);
    writeDrawing("b.csv", big);
    auto draw = makeScene();
    // The 300-point source is stretched to the 1000-point target by cycling: entry i is source
    // point i % 300, so 300 maps to 0 and 999 to 99. In the default match mode each target point
    // pairs with its own index.
    ASSERT_EQ(draw->morphSource.size(), 1000u);
    EXPECT_EQ(draw->morphSource[300], draw->drawings[0][0]);
    EXPECT_EQ(draw->morphSource[999], draw->drawings[0][699 % 300]);
    EXPECT_EQ(draw->correspondence[700], 700);

    // nearest free point: every target point takes a different source point
    draw->matchMode = 1;
    // Mode 1 pairs each target point with its nearest source point not yet taken; preparePoints(0)
    // now targets the 300-point drawing, so 300 distinct indices are expected.
    draw->preparePoints(0);
    ASSERT_EQ(draw->correspondence.size(), 300u);
    std::vector<bool> taken(draw->morphSource.size(), false);
    for (int c : draw->correspondence) {
        EXPECT_FALSE(taken[c]);
        taken[c] = true;
    }
    // a drawing that does not exist changes nothing
    draw->preparePoints(7);
    // Only drawings 0 and 1 exist, so index 7 is out of range and the target stays at 0.
    EXPECT_EQ(draw->targetDrawing, 0);
}

TEST_F(DrawTest, StrokesAreRecordedAndSavedUnderTheirOwnNumbers) {
    std::ofstream(data.file("draw/testDB/1.csv")) << "5,5,5\n";  // a stroke of an earlier run
    auto draw = makeScene();
    // With an interval of 7, and screen positions shifted by the centre (640, 360), the kept
    // points are (0, 0) and (20, 20), about 28.3 apart. (644, 360) maps to (4, 0), only 4 from the
    // last kept point.
    value(P::draw_recInterval) = 7;
    draw->recordPoint(640, 360, 0, ofColor(255));
    draw->recordPoint(644, 360, 0, ofColor(255));  // closer than draw_recInterval: dropped
    draw->recordPoint(660, 380, 0, ofColor(255));
    EXPECT_EQ(draw->liveStroke.size(), 2u);
    EXPECT_EQ(draw->pointCount, 2);
    // The first kept point switches recording on in the target and numbers the stroke after the
    // files already in testDB.
    EXPECT_EQ(target(P::draw_recording), 1);
    EXPECT_EQ(value(P::draw_currentDrawing), 2) << "1.csv belongs to an earlier run";
    // flushFiles writes the live stroke as 2.csv and leaves 1.csv as it was.
    draw->flushFiles();
    EXPECT_EQ(readText(data.file("draw/testDB/1.csv")), "5,5,5\n");
    EXPECT_EQ(readText(data.file("draw/testDB/2.csv")), "0,0,0\n20,20,0\n");

    // the stroke ends and is kept as a drawing; the next point starts stroke 3
    const size_t before = draw->drawings.size();
    // destruction(0) moves the stroke into the drawing list and requests a destroy through the
    // target. settle() then applies the targets as a frame would, and the next point opens stroke
    // 3, clears the destroy target and maps (100, 100) to (-540, -260).
    draw->destruction(0);
    EXPECT_EQ(draw->drawings.size(), before + 1);
    EXPECT_EQ(target(P::draw_destroy), 1);
    settle();
    draw->recordPoint(100, 100, 0, ofColor(255));
    EXPECT_EQ(value(P::draw_currentDrawing), 3);
    EXPECT_EQ(draw->liveStroke.size(), 1u);
    EXPECT_EQ(target(P::draw_destroy), 0);
    draw->flushFiles();
    EXPECT_EQ(readText(data.file("draw/testDB/3.csv")), "-540,-260,0\n");
    // No temporary file may remain in testDB after the flushes.
    EXPECT_TRUE(temporariesIn(data.file("draw/testDB/")).empty());
}

TEST_F(DrawTest, DraggingMovesThePenAndKeyRStartsANewStroke) {
    auto draw = makeScene();
    value(P::draw_recInterval) = 7;
    // The first drag records (100, 100) and settle() applies the targets it set; the second drag
    // lands about 2.2 away, under the interval, so the stroke keeps one point.
    draw->mouseDragged(100, 100, 0);
    settle();
    draw->mouseDragged(102, 101, 0);
    EXPECT_EQ(draw->liveStroke.size(), 1u);
    // 'r' switches recording off in the value at once, and the next drag opens stroke 2.
    draw->keyPressed('r');
    EXPECT_EQ(value(P::draw_recording), 0);
    draw->mouseDragged(300, 300, 0);
    EXPECT_EQ(value(P::draw_currentDrawing), 2);
}

// A command-click 300 pixels from the last point fills the gap with points within connection range.
TEST_F(DrawTest, GapFillingClosesTheGapInConnectionRangeSteps) {
    auto draw = makeScene();
    value(P::draw_recInterval) = 7;
    // The first point sits at (-300, 0), 300 from the click at the centre, far beyond the 80
    // maximum.
    value(P::draw_minConnectionLength) = 5;
    value(P::draw_maxConnectionLength) = 80;
    draw->recordPoint(340, 360, 0, ofColor(255));
    settle();
    application->keyStates[OF_KEY_COMMAND] = true;
    // Holding command while pressing appends the click to the stroke and starts filling; the key
    // is released before the updates, so they run as plain frames.
    draw->mousePressed(640, 360, 0);
    application->keyStates[OF_KEY_COMMAND] = false;
    ASSERT_TRUE(draw->interpolating);
    const ofVec3f click = draw->liveStroke.back();
    // Up to 200 updates, stopping as soon as filling ends.
    for (int i = 0; i < 200 && draw->interpolating; i++) draw->update();
    EXPECT_FALSE(draw->interpolating);
    ASSERT_GT(draw->liveStroke.size(), 3u);
    // the filled points run from the first point toward the click
    for (size_t i = 3; i < draw->liveStroke.size(); i++) {
        // Checks start at index 3 because indices 0 and 1 are the first point and the click, and
        // the jump from the click to the first filled point is not a filling step; each filling
        // step must exceed the interval of 7 and stay below the maximum.
        const float step = (draw->liveStroke[i] - draw->liveStroke[i - 1]).length();
        EXPECT_GT(step, 7);
        EXPECT_LT(step, 79);
    }
    // The last filled point must land within connection range of the click, so the gap is closed.
    EXPECT_LT((draw->liveStroke.back() - click).length(), 80);
}

TEST_F(DrawTest, GapFillingThatCannotCloseStops) {
    auto draw = makeScene();
    // a one-point stroke: nothing to fill from
    application->keyStates[OF_KEY_COMMAND] = true;
    // The point is recorded with command already held, so the press has only one point to fill
    // from.
    draw->recordPoint(100, 100, 0, ofColor(255));
    draw->mousePressed(600, 100, 0);
    // Filling may have started only if the stroke holds at least two points.
    EXPECT_FALSE(draw->interpolating && draw->liveStroke.size() < 2);
    application->keyStates[OF_KEY_COMMAND] = false;

    // steps of zero or negative length, or no connection range at all
    for (float minLength : {-50.0f, 0.0f}) {
        for (float maxLength : {-10.0f, 0.0f, 1.0f}) {
            auto scene = makeScene();
            value(P::draw_recording) = target(P::draw_recording) = 0;
            value(P::draw_minConnectionLength) = minLength;
            value(P::draw_maxConnectionLength) = maxLength;
            scene->recordPoint(100, 100, 0, ofColor(255));
            settle();
            scene->recordPoint(400, 100, 0, ofColor(255));
            // Filling is started directly from point 0 to point 1, 300 apart, bypassing the
            // command-click path.
            scene->interpolating = true;
            scene->interpolateFrom = 0;
            scene->interpolateTo = 1;
            // The update count is capped at 1000, so the check fails instead of hanging if filling
            // never ends.
            int updates = 0;
            while (scene->interpolating && updates < 1000) scene->update(), updates++;
            EXPECT_FALSE(scene->interpolating) << minLength << " " << maxLength;
            EXPECT_LT(scene->liveStroke.size(), 400u);
        }
    }
}

TEST_F(DrawTest, ErodeRemovesATenthAtLeastFivePerUpdate) {
    std::vector<ofVec3f> points;
    // 120 points in a row, all loaded and shown by preparePoints(0).
    for (int i = 0; i < 120; i++) points.emplace_back(static_cast<float>(i), 0, 0);
    writeDrawing("a.csv", points);
    auto draw = makeScene();
    draw->preparePoints(0);
    ASSERT_EQ(draw->pointCount, 120);
    // Mode 0 erodes a tenth per update, rounded down, but never fewer than five: 120 loses 12 to
    // 108, 108 loses 10 to 98, 98 loses 9 to 89, and 89 loses 8 to 81.
    value(P::draw_destroy) = 1;
    value(P::draw_destroyMode) = 0;
    std::vector<int> left;
    for (int i = 0; i < 4; i++) {
        draw->update();
        left.push_back(draw->pointCount);
    }
    EXPECT_EQ(left, (std::vector<int>{108, 98, 89, 81}));
    while (draw->pointCount >= 60) draw->update();
    // Below 60 a tenth rounds down to five or less, so the floor of five decides the next removal.
    const int at = draw->pointCount;
    draw->update();
    EXPECT_EQ(draw->pointCount, at - 5);
    // an emptied set ends the destroy
    for (int i = 0; i < 30; i++) draw->update();
    // Thirty updates remove at least 150 points, more than the fewer than 55 left.
    EXPECT_EQ(target(P::draw_destroy), 0);
    EXPECT_EQ(draw->pointCount, 0);
}

TEST_F(DrawTest, ImplodeShrinksExplodeReachesTheCull) {
    writeDrawing("a.csv", {{100, 0, 0}, {0, 200, 0}});
    auto draw = makeScene();
    // The two-point drawing is shown; ten updates of mode 2 must keep both points.
    draw->preparePoints(0);
    value(P::draw_destroy) = 1;
    value(P::draw_destroyMode) = 2;
    for (int i = 0; i < 10; i++) draw->update();
    EXPECT_EQ(draw->targetSet()->size(), 2u);
    EXPECT_LT((*draw->targetSet())[1].y, 200 * 0.35f);
    // Mode 1 then runs 100 updates, after which every point must have been culled.
    value(P::draw_destroyMode) = 1;
    for (int i = 0; i < 100; i++) draw->update();
    EXPECT_TRUE(draw->targetSet()->empty()) << "pushed beyond 1.5 H and culled";
}

TEST_F(DrawTest, MirrorFlipsTheShownSetAndDoesNothingWithoutOne) {
    auto empty = makeScene();
    // With no drawing and no stroke there is nothing to mirror, so the target kind and morph
    // progress keep their initial values.
    empty->vMirror();
    EXPECT_EQ(empty->targetKind, Draw::Target::None);
    EXPECT_EQ(empty->morphProgress, -1);

    writeDrawing("a.csv", {{10, 5, 3}});
    auto draw = makeScene();
    draw->preparePoints(0);
    // OF_KEY_DOWN mirrors the shown set: x is negated and z set to 0, so (10, 5, 3) becomes (-10,
    // 5, 0).
    draw->keyPressed(OF_KEY_DOWN);
    EXPECT_EQ(draw->targetKind, Draw::Target::Mirror);
    ASSERT_EQ(draw->mirrorPoints.size(), 1u);
    EXPECT_EQ(draw->mirrorPoints[0], ofVec3f(-10, 5, 0));
}

TEST_F(DrawTest, LightningEndsTheStrokeAndItsHeadsStayBounded) {
    auto draw = makeScene();
    value(P::user2) = 1;  // every head branches on every step
    // '+' starts a bolt with four heads and sets the destroy-mode target to 3.
    draw->keyPressed('+');
    EXPECT_EQ(draw->boltPoints.size(), 4u);
    EXPECT_EQ(target(P::draw_destroyMode), 3);
    // Every head branches on every step, and after each of the 30 updates the head count must stay
    // within kMaxBoltHeads; the bolt's points go into the live stroke, which must grow past its
    // first four.
    for (int i = 0; i < 30; i++) {
        draw->update();
        EXPECT_LE(draw->boltPoints.size(), static_cast<size_t>(Draw::kMaxBoltHeads));
    }
    // heads started at the top walk downward
    EXPECT_GT(draw->liveStroke.size(), 4u);
}

TEST_F(DrawTest, ArrowsStepThroughTheDrawingsAndTheBlockHoldsNoKey) {
    writeDrawing("a.csv", {{1, 0, 0}});
    writeDrawing("b.csv", {{2, 0, 0}});
    writeDrawing("c.csv", {{3, 0, 0}});
    auto draw = makeScene();
    // Three drawings, starting at 1: right steps forward and wraps from 2 to 0, left wraps from 0
    // back to 2.
    EXPECT_EQ(draw->currentDrawing, 1);
    draw->keyPressed(OF_KEY_RIGHT);
    EXPECT_EQ(draw->currentDrawing, 2);
    draw->keyPressed(OF_KEY_RIGHT);
    EXPECT_EQ(draw->currentDrawing, 0);
    draw->keyPressed(OF_KEY_LEFT);
    EXPECT_EQ(draw->currentDrawing, 2);
    std::stringstream block;
    // The scene writes an empty block: no key or value goes into the macro.
    draw->saveMacro(&block);
    EXPECT_EQ(block.str(), "<draw>\n</draw>\n");
}

// A drawing of 2000 points round a circle, stored by decreasing angle: the 1000 animated points
// must go all the way round, not stop after the first half of the angles.
TEST_F(DrawTest, LargeDrawingAnimatesAnEvenSubsampleOfTheWholeFigure) {
    std::vector<ofVec3f> circle;
    for (int i = 0; i < 2000; i++) {
        const double a = 6.283185307179586 * i / 2000;
        // Coordinates are rounded before writing because the file is read back as integers, so the
        // scene loads exactly these points.
        circle.emplace_back(static_cast<float>(std::round(300 * std::cos(a))),
                            static_cast<float>(std::round(300 * std::sin(a))), 0);
    }
    writeDrawing("circle.csv", circle);
    auto draw = makeScene();
    // With pace 1, three updates finish the morph.
    draw->preparePoints(0);
    ASSERT_EQ(draw->pointCount, 2000);
    value(P::draw_pace) = 1;
    for (int i = 0; i < 3; i++) draw->update();
    ASSERT_EQ(draw->morphProgress, 1);

    std::vector<double> angles;
    // Angles of the kMaxConnectedPoints animated vertices, shifted by pi from atan2's range into 0
    // to 2 pi.
    for (int j = 0; j < Draw::kMaxConnectedPoints; j++) {
        const ofVec3f p = draw->pointMesh.getVertex(j);
        angles.push_back(std::atan2(p.y, p.x) + 3.141592653589793);
    }
    std::sort(angles.begin(), angles.end());
    // The widest gap includes the wrap from the last angle round to the first. An even subsample
    // of 2000 points spaces angles about 2 * 2 pi / 2000, about 0.0126, apart, while stopping
    // after half the angles leaves a gap near pi.
    double widestGap = angles.front() + 6.283185307179586 - angles.back();
    for (size_t i = 1; i < angles.size(); i++) widestGap = std::max(widestGap, angles[i] - angles[i - 1]);
    EXPECT_LT(widestGap, 0.05) << "the animated points leave a gap of " << widestGap << " radians";
    // Taking every second point makes vertex 1 the stored point 2.
    EXPECT_EQ(draw->pointMesh.getVertex(1), draw->drawings[0][2]) << "every second point";
}

// A stroke (or a bolt) past the point limit keeps growing on screen: its newest points are animated.
TEST_F(DrawTest, LongStrokeAnimatesItsNewestPoints) {
    auto draw = makeScene();
    // An interval of 0.5 under the 1-pixel spacing keeps all 1500 points; value and target are
    // both set so settle() leaves it in place.
    value(P::draw_recInterval) = target(P::draw_recInterval) = 0.5f;
    for (int i = 0; i < 1500; i++) draw->recordPoint(i, 360, 0, ofColor(255));
    ASSERT_EQ(draw->liveStroke.size(), 1500u);
    settle();
    draw->update();
    // The newest kMaxConnectedPoints points are animated: with 1500 points the window runs from
    // 1500 - 1000 = 500 to 1499.
    EXPECT_EQ(draw->pointMesh.getVertex(Draw::kMaxConnectedPoints - 1), draw->liveStroke[1499]);
    EXPECT_EQ(draw->pointMesh.getVertex(0), draw->liveStroke[500]);
    // One more point slides the window, so the last vertex is again the newest point.
    draw->recordPoint(1500, 360, 0, ofColor(255));
    ASSERT_EQ(draw->liveStroke.size(), 1501u);
    draw->update();
    EXPECT_EQ(draw->pointMesh.getVertex(Draw::kMaxConnectedPoints - 1), draw->liveStroke[1500]);
}

}  // namespace
