#pragma once
// The plane logic of the 3D tunnel of frame copies, apart from any drawing: how many planes, how
// they are laid out, how they fly, which one is in front and in which order they are drawn. A
// plane is (x, y, z, w): horizontal and vertical spread in [-W/4, W/4) (W the picture's width), depth
// in 0..1 (0 far, 1 near) and a depth jitter in [0, 0.5). Random numbers come from the program's
// generator, drawn in the order the functions state.

#include <vector>

#include "kit/ofVectorMath.h"

// Planes at most, whatever `omg3D2Nb` says (one frame-copy buffer each).
constexpr int kMaxTunnelPlanes = 100;

// N: the integer part of min(nb, 100), halved first when `doubled` (each plane is then drawn twice);
// never below 0 (NaN counts as 0).
int tunnelPlaneCount(float nb, bool doubled);

// A new horizontal spread: left of the centre for the first plane or after a plane on the right,
// else right of it (so the planes alternate sides).
float tunnelSpreadX(bool first, float previousX, float width);

// Empties the list and the flags and lays out n planes, plane k at depth k / n, each drawing x, y,
// w in that order; one false flag per plane.
void buildTunnelPlanes(std::vector<ofVec4f>& planes, std::vector<bool>& copied, int n, float width);

// One frame of flight: every plane moves by `speed` (4 times as fast below depth 0.33 while
// `accelerate`); one that leaves 0..1 re-spawns at the other end with new x, y, w (in that order)
// and is listed in `respawned` (when given). Returns the front plane: the one with the largest
// depth, the later one among equals (0 for an empty list).
int advanceTunnelPlanes(std::vector<ofVec4f>& planes, float speed, bool accelerate, float width,
                        std::vector<int>* respawned);

// Plane drawn at position i of pass p (0, or 1 for the second pass of the doubled mode): the front
// plane last while zScale >= 0, first otherwise (a NaN zScale counts as negative). n must be > 0.
int tunnelDrawIndex(int i, int pass, int n, int front, float zScale);

// The spread pushed away from the centre: with A > 0 a non-zero offset below H x A grows to H x A,
// with A < 0 every non-zero offset becomes H x |A|; the sign stays, 0 stays 0.
float tunnelAvoidCentre(float offset, float height, float avoid);

// Opacity of a plane at depth z: fades out between z 0.85 and 0.92 + 0.08 (1 - depth) toward the
// opacity 1 - alpha0 (while alpha0 is non-zero), and fades in from the opacity 1 - alphaZ at z 0 to
// full at z 0.8 (while alphaZ is above 0).
float tunnelPlaneAlpha(float z, float alpha0, float alphaZ, float depth);
