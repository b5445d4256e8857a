// The Lines, Agents, Glitch and Fractal scenes without a display: line spacing and attractor drift,
// agent groups and the evolution cycle, controller input, bad parameter values (no hang, no runaway
// allocation), and the macro blocks of the scenes without keys.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/agents.h"
#include "scenes/fractal.h"
#include "scenes/glitch.h"
#include "scenes/lines.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "timeLimit.h"

namespace {

// NaN and infinity are fed to the scenes as parameter values to check that draw and update return
// and keep their sizes bounded.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Builds a bare app at 1280 x 720 with its parameter map and defaults, with no display and no
// KeysApp.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.reset(new tarvionex());
        a->renderWidth = a->canvasWidth = 1280;
        a->renderHeight = a->canvasHeight = 720;
        a->initParameterMap();
        a->initParameters();
        // Targets start equal to values, so nothing is easing when a test begins and any change to
        // a target comes from the code under test.
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterTargets[i] = a->parameterValues[i];
        // A fixed seed makes the random attractor and agent placement the same on every run.
        ofSeedRandom(3);
        // Elapsed time is pinned to 0; TearDown passes -1 to end the override. A test can move
        // time on by setting it again, in microseconds.
        ofSetElapsedTimeOverride(0);
    }
    void TearDown() override { ofSetElapsedTimeOverride(-1); }
    // v and t return references, so a test can write a value or a target directly; setBoth writes
    // both so no easing is pending.
    float& v(int slot) { return a->parameterValues[slot]; }
    float& t(int slot) { return a->parameterTargets[slot]; }
    void setBoth(int slot, float x) { v(slot) = t(slot) = x; }

    std::unique_ptr<tarvionex> a;
};

// -------------------------------------------------------------------------------------------- Lines

TEST_F(SceneTest, LineSpacingAndSteps) {
    // H is the height, and ySquare and yres are the block and spacing inputs. q, d and e are the
    // expected fields of Lines::Steps.
    struct Case {
        const char* name;
        int H;
        float ySquare, yres;
        int q, d, e;
    } cases[] = {
        {"defaults", 720, 0, 0.1f, 1, 8, 20},
        {"ySquare 1 doubles the block", 720, 1, 0.1f, 2, 8, 20},
        {"ySquare 1 with a fine spacing rounds it to 0", 720, 1, 0.0138f, 2, 0, 20},
        {"ySquare 2: q 3, e 18", 720, 2, 0.1f, 3, 6, 18},
        {"ySquare 24: q 25 > 20, e would be 0", 720, 24, 0.1f, 25, 0, 1},
        {"ySquare -1: q 0 counts as 1", 720, -1, 0.1f, 1, 8, 20},
        {"negative spacing: no lines", 720, 0, -1, 1, 0, 20},
        {"NaN spacing", 720, 0, kNaN, 1, 0, 20},
        {"NaN block", 720, kNaN, 0.1f, 1, 8, 20},
    };
    // Each case is one independent call to the static steps(). For example, with 720, ySquare 2
    // and yres 0.1 the test expects q 3, d 6 and e 18, and with ySquare 24 it expects q 25, d 0
    // and e 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines::Steps s = Lines::steps(c.H, c.ySquare, c.yres);
        EXPECT_EQ(s.q, c.q);
        EXPECT_EQ(s.d, c.d);
        EXPECT_EQ(s.e, c.e);
    }
    // a huge block times a huge quotient does not wrap around into a small spacing
    Lines::Steps huge = Lines::steps(720, 1e6f, 1e12f);
    EXPECT_GT(huge.d, 720);
}

// Each case sets block, spacing, depth block and line weight together, and draw must return within
// 60 seconds. Extreme or non-finite values must neither loop for ever nor allocate without bound.
TEST_F(SceneTest, LinesDrawReturnsForAnySpacing) {
    Lines lines(a.get());
    struct Case {
        float ySquare, yres, zSquare, weight;
    } cases[] = {{1, 0.01f, 0, 1},  {0, -5, 0, 1},        {0, kNaN, kNaN, kNaN}, {0, kInf, 0, 1},
                 {1e9f, 1e9f, 1e9f, 1e9f}, {-1e9f, 0.1f, -1e9f, -1e9f}, {0, 0.1f, 0, kInf}};
    for (const Case& c : cases) {
        setBoth(P::lines_ySquare, c.ySquare);
        setBoth(P::lines_yres, c.yres);
        setBoth(P::lines_zSquare, c.zSquare);
        setBoth(P::shapeWeight, c.weight);
        withinSeconds(60, [&] { lines.draw(); }, "Lines::draw with ySquare " + std::to_string(c.ySquare) +
                                                     ", yres " + std::to_string(c.yres));
    }
}

// Construction places 50 attractors with x in [0, 1280), y in [-200, 920) and z in [-1, 1).
TEST_F(SceneTest, AttractorsDriftAndComeBackAtTheOtherEnd) {
    Lines lines(a.get());
    ASSERT_EQ(lines.attractors.size(), 50u);
    for (const ofVec4f& at : lines.attractors) {
        EXPECT_GE(at.x, 0);
        EXPECT_LT(at.x, 1280);
        EXPECT_GE(at.y, -200);
        EXPECT_LT(at.y, 720 + 200);
        EXPECT_GE(at.z, -1);
        EXPECT_LT(at.z, 1);
    }
    // Two attractors sit just past the vertical band at each end, and a third sits exactly on the
    // lower edge, to check that wrapping is strict.
    lines.attractors[0] = ofVec4f(10, 720 + 200.5f, 0.5f, 0.2f);  // left at the bottom
    lines.attractors[1] = ofVec4f(10, -201.5f, 0.5f, 0.2f);       // left at the top
    lines.attractors[2] = ofVec4f(10.5f, 720 + 200, 0.5f, 0.2f);  // on the edge: stays
    lines.update();
    const ofVec4f& bottom = lines.attractors[0];
    // With the default speed each update drifts y by +1: the bottom one restarts at -200 and moves
    // to -199, gets a whole-pixel x and has its w set to 1.
    EXPECT_EQ(bottom.y, -200 + 1);  // restarts above the frame, then drifts one pixel down
    EXPECT_EQ(bottom.x, std::floor(bottom.x));
    EXPECT_EQ(bottom.w, 1);
    // The one past the top restarts at the bottom, 920, and then drifts to 921.
    EXPECT_EQ(lines.attractors[1].y, 720 + 200 + 1);
    // y 920 is not past the band, so this attractor keeps its x of 10.5 and only drifts to 921.
    EXPECT_EQ(lines.attractors[2].x, 10.5f);
    EXPECT_EQ(lines.attractors[2].y, 720 + 201);
    // A speed of -3 reverses the drift: 500 becomes 497.
    setBoth(P::speed, -3);
    lines.attractors[1].y = 500;
    lines.update();
    EXPECT_EQ(lines.attractors[1].y, 497);

    // After setResolution every attractor's x lies inside the new 100-pixel width, and there are
    // still 50.
    a->renderWidth = 100;
    a->renderHeight = 50;
    lines.setResolution();
    ASSERT_EQ(lines.attractors.size(), 50u);
    for (const ofVec4f& at : lines.attractors) EXPECT_LT(at.x, 100);
}

// Status 176 is a MIDI control change and 144 a note-on. The cases run in order on one scene, so
// the ignored messages must leave shapeWeight at the 20 written by the first controller-9 case.
TEST_F(SceneTest, LinesControllersWriteTargets) {
    Lines lines(a.get());
    struct Case {
        int status, channel, control, value, slot;
        float want;
    } cases[] = {
        {176, 2, 2, 127, P::lines_yWeight, 1},
        {176, 2, 4, 0, P::lines_zWeight, 0},
        {176, 2, 6, 127, P::speed, 63.0f / 127 * 100},
        {176, 16, 7, 127, P::lines_zSquare, 1},
        {176, 2, 8, 112, P::lines_yres, 1},
        {176, 2, 9, 127, P::shapeWeight, 20},
        {176, 1, 9, 0, P::shapeWeight, 20},   // channel 1 ignored
        {176, 3, 9, 0, P::shapeWeight, 20},   // channel 3 ignored
        {144, 2, 9, 0, P::shapeWeight, 20},   // not a control change
        {176, 2, 75, 3, P::speed, 0},
    };
    for (const Case& c : cases) {
        ofxMidiMessage m;
        m.status = c.status;
        m.channel = c.channel;
        m.control = c.control;
        m.value = c.value;
        lines.midiEvent(m);
        EXPECT_FLOAT_EQ(t(c.slot), c.want) << "controller " << c.control << " channel " << c.channel;
    }
}


// ------------------------------------------------------------------------------------------- Agents

TEST_F(SceneTest, AgentsStartAtEveryDepthAndFollowTheirCount) {
    // The default count gives 25 agents with z in [-25, 0). A spread above 10 between the nearest
    // and farthest shows that the first groups fill the depth, not a single plane.
    Agents agents(a.get());
    ASSERT_EQ(agents.agents.size(), 25u);
    float nearest = -25, farthest = 0;
    for (const Agent& ag : agents.agents) {
        EXPECT_GE(ag.position.z, -25);
        EXPECT_LT(ag.position.z, 0);
        nearest = std::max(nearest, ag.position.z);
        farthest = std::min(farthest, ag.position.z);
        EXPECT_EQ(ag.figures.size(), size_t(a->parameterValues[P::agentNbShapes]));
    }
    EXPECT_GT(nearest - farthest, 10) << "the first groups fill the whole way";

    struct Case {
        float agentNb;
        size_t count;
    } cases[] = {{3, 3}, {0, 0}, {2.5f, 2}, {1e9f, size_t(Agents::kMaxAgents)}, {kNaN, 0}, {-4, 0}, {kInf, 1000}};
    for (const Case& c : cases) {
        setBoth(P::agentNb, c.agentNb);
        agents.update();
        EXPECT_EQ(agents.agents.size(), c.count) << "agentNb " << c.agentNb;
    }
}

// One agent is placed at z 1.95 with speed 0.1, so the next update carries it past the end.
TEST_F(SceneTest, AgentPastTheViewerRestartsFarAwayWithNewFigures) {
    setBoth(P::agentNb, 1);
    setBoth(P::agentNbShapes, 3);
    setBoth(P::agentShapeNb, 4);
    setBoth(P::agentShapeNbRand, 0);
    Agents agents(a.get());
    ASSERT_EQ(agents.agents.size(), 1u);
    Agent& ag = agents.agents[0];
    ag.position = ofVec3f(0.3f, 0.3f, 1.95f);
    ag.groupScale = 0.7f;
    setBoth(P::agentSpeed, 0.1f);
    setBoth(P::agentNbShapes, 5);
    setBoth(P::agentShapeNb, 6);
    setBoth(P::agentAngleFreq, 0.25f);
    // One second at an angle frequency of 0.25 gives a quarter turn, so the restarted direction is
    // (1, 0).
    ofSetElapsedTimeOverride(1000 * 1000);  // one second: the direction has turned a quarter
    agents.update();
    // On restart the agent goes back to z -25 with groupScale 0.05 and rebuilds its figures from
    // the current values: 5 figures of 6 sides, phases 0, 0.2, 0.4, 0.6 and 0.8.
    EXPECT_FLOAT_EQ(ag.position.z, -25);
    EXPECT_NEAR(ag.position.x, 1, 1e-5);
    EXPECT_NEAR(ag.position.y, 0, 1e-5);
    EXPECT_EQ(ag.groupScale, 0.05f);
    ASSERT_EQ(ag.figures.size(), 5u);
    EXPECT_EQ(ag.figures[0].sides, 6);
    // the figures sit evenly around the group's centre
    for (size_t i = 0; i < 5; i++) EXPECT_FLOAT_EQ(ag.figures[i].phase, float(i) / 5);
    // below the end it only moves
    agents.update();
    // The next update only moves it by its speed: -25 + 0.1.
    EXPECT_FLOAT_EQ(ag.position.z, -24.9f);
}

// The vertex count follows agentShapeNb plus a share of the evolution. 4 with 0.1 gives 5
// vertices, a square with a shorter last side. -2 with 0.5 gives 1 vertex, and -2 with 0.2 gives
// none. Every vertex lies on the unit circle.
TEST_F(SceneTest, FiguresFollowTheEvolutionCycle) {
    setBoth(P::agentNb, 1);
    setBoth(P::agentNbShapes, 2);
    setBoth(P::agentShapeNbRand, 0);
    struct Case {
        float shapeNb, evolution;
        int vertices;
    } cases[] = {
        {4, 0, 4},       // a square
        {4, 0.1f, 5},    // 4.5 corners: a shorter last side
        {0, 0, 0},       // no corners yet
        {-2, 0.5f, 1},   // v = 0.5: one vertex
        {-2, 0.2f, 0},   // v = -1: none
        {3, 1e9f, Agents::kMaxCorners},  // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("agentShapeNb " + std::to_string(c.shapeNb) + " evolution " + std::to_string(c.evolution));
        setBoth(P::agentShapeNb, c.shapeNb);
        // A fresh Agents object per case builds its figures from that case's agentShapeNb.
        Agents agents(a.get());
        ASSERT_EQ(agents.agents.size(), 1u);
        // Only the value is set: the figure update reads parameterValues, not the target.
        v(P::evolution) = c.evolution;
        agents.agents[0].update();
        for (const Figure& f : agents.agents[0].figures) {
            EXPECT_EQ(f.mesh.getNumVertices(), c.vertices);
            for (const ofVec3f& p : f.mesh.getVertices()) EXPECT_NEAR(p.length(), 1, 1e-5);
        }
    }
    // a square's corners, first at the top of the unit circle (y of 1)
    setBoth(P::agentShapeNb, 4);
    Agents agents(a.get());
    v(P::evolution) = 0;
    agents.agents[0].update();
    const ofMesh& m = agents.agents[0].figures[0].mesh;
    // The first corner sits at (0, 1) and the second at (1, 0).
    EXPECT_NEAR(m.getVertex(0).y, 1, 1e-6);
    EXPECT_NEAR(m.getVertex(1).x, 1, 1e-6);
    // the figures circle the centre once per cycle: at e = 0.25 the first sits at (1, 0)
    v(P::evolution) = 0.25f;
    agents.agents[0].update();
    EXPECT_NEAR(agents.agents[0].figures[0].position.x, 1, 1e-5);
    EXPECT_NEAR(agents.agents[0].figures[0].position.y, 0, 1e-5);
}

// Each update advances the evolution target by 0.01: 0.5 becomes 0.51, and 0.99 reaches 1 and
// wraps to about 0. A NaN target becomes a finite value again.
TEST_F(SceneTest, EvolutionTargetWrapsToZero) {
    Agents agents(a.get());
    t(P::evolution) = 0.99f;
    agents.update();
    EXPECT_NEAR(t(P::evolution), 0, 1e-5);
    EXPECT_LT(t(P::evolution), 0.5f);
    t(P::evolution) = 0.5f;
    agents.update();
    EXPECT_FLOAT_EQ(t(P::evolution), 0.51f);
    t(P::evolution) = kNaN;
    agents.update();
    EXPECT_TRUE(std::isfinite(t(P::evolution)));
}

// With counts of 1e9, infinity and 1e30, building, updating and drawing three agents must finish
// within 60 seconds with at most kMaxFigures figures per agent.
TEST_F(SceneTest, AgentsSurviveHugeCounts) {
    setBoth(P::agentNbShapes, 1e9f);
    setBoth(P::agentShapeNb, kInf);
    setBoth(P::agentShapeNbRand, 1e30f);
    setBoth(P::agentNb, 3);
    withinSeconds(60, [&] {
        Agents agents(a.get());
        agents.update();
        agents.draw();
        for (const Agent& ag : agents.agents) EXPECT_LE(ag.figures.size(), size_t(Agents::kMaxFigures));
    }, "agents with huge counts");
}

// ----------------------------------------------------------------------------------- macro blocks

TEST_F(SceneTest, ScenesWithoutKeysWriteTwoLinesAndReadThemBack) {
    // These four scenes save an empty element named after the scene. Loading it back must leave
    // every parameter target unchanged, and their info text is empty.
    std::vector<std::unique_ptr<Scene>> scenes;
    scenes.emplace_back(new Lines(a.get()));
    scenes.emplace_back(new Agents(a.get()));
    scenes.emplace_back(new Glitch(a.get()));
    scenes.emplace_back(new Fractal(a.get()));
    const char* names[] = {"lines", "agents", "glitch", "fractal"};
    for (size_t i = 0; i < scenes.size(); i++) {
        Scene& scene = *scenes[i];
        EXPECT_EQ(scene.name, names[i]);
        std::stringstream out;
        scene.saveMacro(&out);
        EXPECT_EQ(out.str(), "<" + scene.name + ">\n</" + scene.name + ">\n");
        TiXmlDocument doc;
        doc.Parse(out.str().c_str());
        ASSERT_FALSE(doc.Error()) << scene.name;
        // The handle points at the element named after the scene, the same one that loadMacro
        // receives from a full macro file.
        TiXmlHandle h(doc.FirstChildElement(scene.name.c_str()));
        // A copy of all targets is taken before loading, so that any write by loadMacro shows up
        // in the comparison.
        float before[NB_PARAMETERS];
        std::copy(a->parameterTargets, a->parameterTargets + NB_PARAMETERS, before);
        scene.loadMacro(&h);
        EXPECT_TRUE(std::equal(before, before + NB_PARAMETERS, a->parameterTargets)) << scene.name;
        EXPECT_EQ(scene.getInfo(), "");
    }
}

}  // namespace
