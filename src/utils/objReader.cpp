/*
 * Parses .obj text line by line into a triangle mesh, then offers two passes over the finished
 * vertex list: one for the bounding-box centre and radius, one for flat texture coordinates.
 * Positions are kept in a local list and copied into the mesh once per face corner. The mesh
 * therefore holds no index buffer, and a shared position appears as many times as corners name it.
 * Both later passes find extremes in double and read only mesh.getVertices(), so they reflect only
 * what readObjMesh has already added.
 */
#include "utils/objReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/ofUtils.h"

namespace {

float coordinate(const std::string& field) {
    const float value = ofToFloat(field);
    return std::isfinite(value) ? value : 0.0f;
}

// The position number of a corner ("12/3" -> 12); 0 or less when it names none.
int64_t cornerIndex(const std::vector<std::string>& parts) { return parts.empty() ? 0 : ofToInt64(parts[0]); }

}  // namespace

void readObjMesh(const std::string& text, ofMesh& mesh) {
    mesh.setMode(OF_PRIMITIVE_TRIANGLES);
    std::vector<ofVec3f> positions;
    size_t start = 0;
    // The "<=" lets the empty text, and a last line without "\n", go through the body once; the
    // check at the end of the body then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // end + 1 passes the size only after the last line, and the break below stops the loop
        // before that value is used.
        start = end + 1;
        // Compares the first two characters only, so "vt" and "vn" lines do not match, and a line
        // shorter than two characters never matches.
        if (line.compare(0, 2, "v ") == 0) {
            const std::vector<std::string> fields = ofSplitString(line, " ");
            // Fields after the fourth are ignored.
            if (fields.size() >= 4)
                positions.emplace_back(coordinate(fields[1]), coordinate(fields[2]), coordinate(fields[3]));
        } else if (line.compare(0, 2, "f ") == 0) {
            const std::vector<std::string> fields = ofSplitString(line, " ");
            if (fields.size() < 4) continue;
            const std::vector<std::string> corners[3] = {ofSplitString(fields[1], "/"), ofSplitString(fields[2], "/"),
                                                         ofSplitString(fields[3], "/")};
            if (corners[0].size() != 2 || corners[1].size() != 2 || corners[2].empty()) continue;
            int64_t index[3];
            bool known = true;
            for (int c = 0; c < 3; c++) {
                index[c] = cornerIndex(corners[c]);
                // Indices are counted against the positions read so far; for example, with 3
                // positions read, a face naming 4 is dropped whole.
                known = known && index[c] >= 1 && index[c] <= static_cast<int64_t>(positions.size());
            }
            if (!known) continue;
            // Indices count from 1, hence the - 1; the corners are added in file order, so the
            // winding is kept.
            for (int c = 0; c < 3; c++) mesh.addVertex(positions[index[c] - 1]);
        }
        if (end == text.size()) break;
    }
}

void meshBounds(const ofMesh& mesh, ofVec3f& centre, float& radius) {
    centre = ofVec3f(0, 0, 0);
    radius = 0;
    const std::vector<ofVec3f>& vertices = mesh.getVertices();
    if (vertices.empty()) return;
    // in double, so that coordinates near the float limits give a finite centre
    double low[3] = {vertices[0].x, vertices[0].y, vertices[0].z}, high[3] = {low[0], low[1], low[2]};
    for (const ofVec3f& p : vertices) {
        const double q[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++) low[k] = std::min(low[k], q[k]), high[k] = std::max(high[k], q[k]);
    }
    const double c[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    double largest = 0;
    for (const ofVec3f& p : vertices) {
        const double dx = p.x - c[0], dy = p.y - c[1], dz = p.z - c[2];
        largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    centre = ofVec3f(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
    // In double, a distance can still exceed FLT_MAX when vertices lie near opposite float limits,
    // so it is capped before the cast to float.
    radius = static_cast<float>(std::min(largest, static_cast<double>(FLT_MAX)));
}

void addPlanarTexCoords(ofMesh& mesh, float textureWidth, float textureHeight) {
    mesh.getTexCoords().clear();
    const std::vector<ofVec3f>& vertices = mesh.getVertices();
    if (vertices.empty()) return;
    double lowX = vertices[0].x, highX = lowX, lowY = vertices[0].y, highY = lowY;
    for (const ofVec3f& p : vertices) {
        lowX = std::min(lowX, static_cast<double>(p.x)), highX = std::max(highX, static_cast<double>(p.x));
        lowY = std::min(lowY, static_cast<double>(p.y)), highY = std::max(highY, static_cast<double>(p.y));
    }
    // A mesh that is flat along an axis would divide by zero; a span of 1 gives every vertex 0 on
    // that axis. With y flipped, the top vertex (p.y == highY) gets 0 and the bottom one gets
    // textureHeight.
    const double spanX = highX > lowX ? highX - lowX : 1.0, spanY = highY > lowY ? highY - lowY : 1.0;
    // model space has y up, pictures have their first row on top
    for (const ofVec3f& p : vertices)
        mesh.addTexCoord(static_cast<float>((p.x - lowX) / spanX * textureWidth),
                         static_cast<float>((highY - p.y) / spanY * textureHeight));
}
