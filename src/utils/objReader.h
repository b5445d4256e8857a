#pragma once
// The subset of the Wavefront ".obj" text that the image banks use: "v x y z" positions and
// "f a/ta b/tb c/tc ..." faces. A face adds one triangle from its first three corners, and only
// when its first two corners hold exactly two parts ("v/vt") and the third at least one; a corner
// names a position by its number among the positions read so far, counted from 1. Faces that name
// a position not read yet add nothing, and every other line is ignored. Lines end with "\n" and
// fields are split on single spaces (empty fields count). A coordinate that is not a finite number
// reads as 0, so a damaged file can never make the mesh unbounded.

#include <string>

#include "kit/ofMesh.h"

// Appends the triangles of `text` to `mesh` (vertices only, triangle mode).
void readObjMesh(const std::string& text, ofMesh& mesh);

// Centre of the bounding box of the vertices and the largest distance of a vertex from it
// (0 and 0 for an empty mesh).
void meshBounds(const ofMesh& mesh, ofVec3f& centre, float& radius);

// Texture coordinates (in texture pixels, as the kit's textures take them) projected flat along the
// view axis over the mesh's bounding box, one per vertex; replaces any the mesh had.
void addPlanarTexCoords(ofMesh& mesh, float textureWidth, float textureHeight);
