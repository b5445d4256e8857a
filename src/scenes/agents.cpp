// Agents fly on the CPU (a few hundred small meshes per frame); the random draws happen in the order
// the groups and figures are made, which is part of the behaviour.

#include "scenes/agents.h"

#include <algorithm>
#include <cmath>

#include "parameterSlots.h"

namespace {
// Groups of polygon outlines fly from far depth toward the viewer, their outlines rebuilt on the
// CPU each update from `evolution`. Agents::update advances the evolution target and adds or drops
// groups to match the capped `agentNb`. It then moves each group forward by `agentSpeed`, re-inits
// any group past z 2, and lets Agent::update reshape its figures. Agents::draw centres and scales
// the view to half the render height, spins it and applies the media rotations, and drawAgent
// nests each group's and figure's transform inside that. Random draws come from the Figure
// constructor (z), Agent::init (corner jitter, then radius) and initAgent (start depth).
const double kTwoPi = 6.283185307179586;

// Degrees turned after `ms` milliseconds at `turnsPerSecond`, kept within one turn for precision.
float turnAngle(double turnsPerSecond, double ms) {
    // Turns per second times 360 times seconds, wrapped; for example 0.1 turns per second at 5000
    // ms gives 180 degrees, and at 20000 ms gives 720, which wraps to 0.
    return static_cast<float>(std::fmod(turnsPerSecond * 360.0 * ms / 1000.0, 360.0));
}

double elapsedMillis() { return static_cast<double>(ofGetElapsedTimeMillis()); }

// Corner count of a figure, capped; NaN counts as 0.
float cappedCorners(float v) { return std::isnan(v) ? 0.0f : std::min(v, static_cast<float>(Agents::kMaxCorners)); }

// Outline of radius 1 with `v` corners spread over a turn (a non-whole v leaves a shorter last side).
void polygon(ofMesh& mesh, float v) {
    mesh.clear();
    // Written as a negated comparison so that NaN also leaves the mesh empty.
    if (!(v > 0)) return;
    // The int-to-float test adds corners for every j below v; for v 5.5 that is j 0..5, six
    // corners at steps of 1/5.5 turn.
    for (int j = 0; j < v && j < Agents::kMaxCorners; j++) {
        const double a = j * kTwoPi / v;
        // Sine for x and cosine for y put the first corner at (0, 1), the top.
        mesh.addVertex(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0);
    }
}
}  // namespace

Figure::Figure(AbstractApp* app, float sidesIn, float phaseIn) : phase(phaseIn), application(app) {
    // A capped then truncated count; 3.7 gives 3 and NaN gives 0, which leaves the mesh empty.
    sides = truncToInt(cappedCorners(sidesIn));
    polygon(mesh, static_cast<float>(sides));
    const float z = ofRandom(-0.5f, 0.5f);
    // Phase i/n spaces the n figures evenly around the group's unit circle.
    position = ofVec3f(static_cast<float>(std::sin(kTwoPi * phase)), static_cast<float>(std::cos(kTwoPi * phase)), z);
}

void Agent::init(int n) {
    const float* v = application->parameterValues;
    figures.clear();
    const float r = v[P::agentShapeNbRand];
    // One jitter draw shared by every figure of the group; with agentShapeNb 5 and
    // agentShapeNbRand 1, the count lands between 4 and 6.
    const int corners = truncToInt(cappedCorners(v[P::agentShapeNb] + ofRandom(-r, r)));
    // After this clamp the loop runs only for n of 1 or more, so i/n never divides by zero.
    n = std::max(0, std::min(n, Agents::kMaxFigures));
    for (int i = 0; i < n; i++)
        figures.emplace_back(application, static_cast<float>(corners), static_cast<float>(i) / n);
    // agentAngleFreq is in turns per second; 0.5 at 3000 ms gives b = 3π, a start direction of (0,
    // -1).
    const double b = v[P::agentAngleFreq] * kTwoPi * elapsedMillis() / 1000.0;
    // The radius draw is taken only when agentRandDist is non-zero, so the count of draws depends
    // on that parameter.
    const float k = v[P::agentRandDist] != 0 ? ofRandom(0.25f, 1) : 1.0f;
    position = ofVec3f(static_cast<float>(std::sin(b)) * k, static_cast<float>(std::cos(b)) * k, -25);
}

void Agent::update() {
    const float e = application->parameterValues[P::evolution];
    for (Figure& f : figures) {
        // Corners grow with evolution; a 4-sided figure at e 0.5 gets v = 6.5, which gives 7
        // corners.
        polygon(f.mesh, e * 5 + f.sides);
        // Adding e to the phase carries every figure one full turn around the group per evolution
        // cycle.
        const double a = kTwoPi * (e + f.phase);
        f.position.x = static_cast<float>(std::sin(a));
        f.position.y = static_cast<float>(std::cos(a));
    }
}

Agents::Agents(AbstractApp* app) : Scene(app) {
    name = "agents";
    // The count is compared as a float, so 2.5 gives 3 agents, since the loop runs while the size
    // is below 2.5.
    const float count = agentCount(application->parameterValues[P::agentNb]);
    while (static_cast<float>(agents.size()) < count) initAgent();
}

float Agents::agentCount(float value) {
    if (std::isnan(value)) return 0;
    return std::max(0.0f, std::min(value, static_cast<float>(kMaxAgents)));
}

int Agents::figureCount(float value) { return std::max(0, std::min(truncToInt(value), kMaxFigures)); }

void Agents::initAgent() {
    Agent agent(application);
    agent.init(figureCount(application->parameterValues[P::agentNbShapes]));
    agent.groupScale = 0.05f;
    // Overrides the -25 set by init so that the first groups spread over the whole depth; re-inits
    // in update keep -25.
    agent.position.z = ofRandom(-25, 0);
    agents.push_back(agent);
}

void Agents::update() {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;

    // the evolution cycle: 0 to 1 in 100 updates, then from 0 again
    const float evolution = std::fmod(t[P::evolution] + 0.01f, 1.0f);
    // A NaN or infinite target would stay NaN through fmod, so it restarts the cycle at 0.
    t[P::evolution] = std::isfinite(evolution) ? evolution : 0.0f;

    const float count = agentCount(v[P::agentNb]);
    if (static_cast<float>(agents.size()) != count) {
        while (count > static_cast<float>(agents.size())) initAgent();
        while (static_cast<float>(agents.size()) > count) agents.pop_back();
    }

    const int figures = figureCount(v[P::agentNbShapes]);
    for (Agent& agent : agents) {
        // Groups restart once past z 2, the side of the viewer beyond z 0.
        agent.position.z += v[P::agentSpeed];
        if (agent.position.z > 2) {
            agent.init(figures);
            agent.groupScale = 0.05f;
        }
    }
    // Runs after the moves and re-inits, so new figures take their shape from the current
    // evolution in the same update.
    for (Agent& agent : agents) agent.update();
}

void Agents::draw() {
    const int W = application->renderWidth, H = application->renderHeight;
    const float* v = application->parameterValues;
    const double ms = elapsedMillis();
    // Integer halving: H 1081 gives 540.
    const float half = static_cast<float>(H / 2);

    ofClear(0, 0, 0, 255);
    ofPushMatrix();
    ofTranslate(static_cast<float>(W / 2), half, 0);
    // One unit becomes half the render height, so a unit-circle start position reaches the top
    // edge.
    ofScale(half, half, half);
    ofRotate(turnAngle(spinSpeed, ms));
    ofRotateX(v[P::mediaRotX]);
    ofRotateY(v[P::mediaRotY]);
    ofRotateZ(v[P::mediaRotZ]);
    for (Agent& agent : agents) drawAgent(agent, ms);
    ofPopMatrix();
    ofSetColor(255);
}

void Agents::drawAgent(Agent& agent, double ms) {
    // Filling happens only for a value of exactly 1.
    const bool fill = application->parameterValues[P::agentFill] == 1;
    ofPushMatrix();
    ofTranslate(agent.position);
    // Shrinks the radius-1 figures to 0.05 units in x and y, while leaving z unscaled.
    ofScale(agent.groupScale, agent.groupScale, 1);
    ofRotate(turnAngle(agent.spinSpeed, ms));
    // near is bright, far is dark
    ofSetColor(static_cast<float>(truncToInt(ofMap(agent.position.z, -25, 0, 0, 255, true))));
    for (Figure& f : agent.figures) {
        ofMesh& mesh = f.mesh;
        // The mode is set again on every draw, because filling leaves the mesh in triangle mode.
        mesh.setMode(OF_PRIMITIVE_LINE_LOOP);
        ofPushMatrix();
        ofTranslate(f.position);
        // Each figure spins one turn per second about its own centre.
        ofRotate(turnAngle(1, ms));
        mesh.draw();
        if (fill) {
            mesh.setMode(OF_PRIMITIVE_TRIANGLES);
            mesh.draw();
        }
        ofPopMatrix();
    }
    ofPopMatrix();
}
