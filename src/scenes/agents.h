#pragma once
// The agents scene: groups of small rotating polygon outlines flying out of the depth toward the viewer
// on black. Each group (an Agent) starts far away on a direction that turns with time, approaches by
// `agentSpeed` per update and, once past the viewer, starts again far away with new figures. The
// polygons gain and lose corners as `evolution` cycles (the scene advances it). No files, an empty
// macro block. Counts from parameters are capped (agents, figures per group, corners).

#include <string>
#include <vector>

#include "scenes/scene.h"

// One polygon outline of radius 1, placed on the unit circle of its group.
class Figure {
public:
    // `sides` is truncated; the outline gets that many corners (none for 0 or less).
    Figure(AbstractApp* app, float sides, float phase);

    ofMesh mesh;
    ofVec3f position;  // x, y on the unit circle, z in -0.5..0.5
    float phase = 0;   // place on the circle in turns
    int sides = 0;     // corner count given at creation
    AbstractApp* application;
};

// A group of figures flying toward the viewer.
class Agent {
public:
    explicit Agent(AbstractApp* app) : application(app) {}

    // New figures (n of them, one corner count for all) and a new start far away on the direction of
    // this moment.
    void init(int n);
    // Corners and places of the figures for the current `evolution`.
    void update();

    std::vector<Figure> figures;
    ofVec3f position;        // x, y on a circle of radius 0.25..1; z from -25 (far) to 2; units of H/2
    float groupScale = 0.05f;
    float spinSpeed = 0.05f;  // turns per second
    AbstractApp* application;
};

class Agents : public Scene {
public:
    explicit Agents(AbstractApp* app);
    virtual ~Agents() = default;

    void draw() override;
    void update() override;

    // Appends one group, placed at a random depth so that the first groups fill the whole way.
    void initAgent();

    std::vector<Agent> agents;
    float spinSpeed = 0.1f;  // turns per second of the whole scene

    // Limits for counts that come from parameters (any value may arrive from outside).
    static constexpr int kMaxAgents = 1000;
    static constexpr int kMaxFigures = 256;
    static constexpr int kMaxCorners = 1024;

    // The value of `agentNb` as a count to compare with, capped (NaN counts as 0).
    static float agentCount(float value);
    // int(value of `agentNbShapes`), capped to 0..kMaxFigures.
    static int figureCount(float value);

private:
    void drawAgent(Agent& agent, double ms);
};
