/*
 * Draws meshes and polylines by copying their vertex data, each draw, into flat float arrays
 * (three per position, four per colour, two per texture coordinate or extra pair) in the order the
 * indices give, then handing them to ofgl::drawArrays with the primitive mode. Meshes hold
 * parallel per-vertex vectors that need not be the same length; drawing fills the gaps with
 * defaults.
 */
#include "kit/ofMesh.h"

#include <GL/glew.h>

#include "kit/ofColor.h"
#include "kit/ofGraphics.h"

namespace {
// The order matches the ofPrimitiveMode numbers, so a mode number indexes this table directly.
const GLenum kModes[7] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                          GL_LINE_STRIP, GL_LINE_LOOP, GL_POINTS};
}

void ofMesh::setMode(int m) {
    mode = (m >= 0 && m <= 6) ? static_cast<ofPrimitiveMode>(m) : OF_PRIMITIVE_TRIANGLES;
}

// Components of 0..255 become 0..1; 128, for example, gives about 0.502.
void ofMesh::addColor(const ofColor& c) { colors.push_back(ofVec4f(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f)); }
void ofMesh::addColor(const ofFloatColor& c) { colors.push_back(ofVec4f(c.r, c.g, c.b, c.a)); }
void ofMesh::addColor(float r, float g, float b, float a) { colors.push_back(ofVec4f(r, g, b, a)); }

ofVec3f ofMesh::getVertex(int i) const {
    return (i >= 0 && i < getNumVertices()) ? vertices[static_cast<size_t>(i)] : ofVec3f();
}

void ofMesh::setVertex(int i, const ofVec3f& v) {
    if (i >= 0 && i < getNumVertices()) vertices[static_cast<size_t>(i)] = v;
}

ofVec4f ofMesh::getColorf(int i) const {
    return (i >= 0 && i < getNumColors()) ? colors[static_cast<size_t>(i)] : ofVec4f(1, 1, 1, 1);
}

void ofMesh::setColor(int i, const ofColor& c) {
    if (i >= 0 && i < getNumColors())
        colors[static_cast<size_t>(i)] = ofVec4f(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}

void ofMesh::clear() {
    vertices.clear();
    colors.clear();
    texCoords.clear();
    extras.clear();
    indices.clear();
}

void ofMesh::drawAs(int m) const {
    // A number outside 0..6 draws triangles, as setMode would store.
    const GLenum glMode = kModes[(m >= 0 && m <= 6) ? m : 0];
    std::vector<size_t> order;
    // Indexed draws repeat a vertex's data for each index naming it; with 3 vertices, indices {0,
    // 5, 2} give order {0, 2}, and 5 is dropped.
    if (!indices.empty()) {
        order.reserve(indices.size());
        for (unsigned int i : indices)
            if (i < vertices.size()) order.push_back(i);
    } else {
        order.resize(vertices.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    }
    if (order.empty()) {
        ofgl::drawArrays(glMode, nullptr, 0, nullptr, nullptr, 0, "mesh");
        return;
    }
    std::vector<float> xyz, st, rgba, extra;
    xyz.reserve(order.size() * 3);
    const bool useColors = !colors.empty();
    const bool useTex = !texCoords.empty();
    const bool useExtras = !extras.empty();
    for (size_t i : order) {
        const ofVec3f& v = vertices[i];
        xyz.insert(xyz.end(), {v.x, v.y, v.z});
        if (useColors) {
            // Colours are picked by vertex number, not by draw position, so index order reorders
            // them with the positions.
            const ofVec4f c = i < colors.size() ? colors[i] : ofVec4f(1, 1, 1, 1);
            rgba.insert(rgba.end(), {c.x, c.y, c.z, c.w});
        }
        if (useTex) {
            const ofVec2f t = i < texCoords.size() ? texCoords[i] : ofVec2f();
            st.insert(st.end(), {t.x, t.y});
        }
        if (useExtras) {
            const ofVec2f e = i < extras.size() ? extras[i] : ofVec2f();
            extra.insert(extra.end(), {e.x, e.y});
        }
    }
    // An attribute stream is passed only when its vector has any entries; otherwise null tells
    // drawArrays to leave it out.
    ofgl::drawArrays(glMode, xyz.data(), static_cast<int>(order.size()), useTex ? st.data() : nullptr,
                     useColors ? rgba.data() : nullptr, 0, "mesh", useExtras ? extra.data() : nullptr);
}

void ofMesh::draw() const { drawAs(mode); }
// A line strip joins the vertices in order, not along triangle edges.
void ofMesh::drawWireframe() const { drawAs(OF_PRIMITIVE_LINE_STRIP); }
void ofMesh::drawVertices() const { drawAs(OF_PRIMITIVE_POINTS); }

float ofPolyline::getPerimeter() const {
    float total = 0;
    // Points (0,0), (1,0), (1,1), (0,1) give 3 open and 4 closed; fewer than two points give 0.
    for (size_t i = 1; i < points.size(); ++i) total += points[i].distance(points[i - 1]);
    if (closed && points.size() > 1) total += points.back().distance(points.front());
    return total;
}

void ofPolyline::draw() const {
    std::vector<float> xyz;
    xyz.reserve(points.size() * 3);
    for (const auto& p : points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    ofgl::drawArrays(closed ? GL_LINE_LOOP : GL_LINE_STRIP, xyz.data(), static_cast<int>(points.size()), nullptr,
                     nullptr, 0, "polyline");
}
