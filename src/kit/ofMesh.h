#pragma once
// Vertex lists drawn with the current colour or with per-vertex colours (multiplied by the draw
// colour), and outlines (ofPolyline).

#include <vector>

#include "kit/ofVectorMath.h"

class ofColor;
class ofFloatColor;

// Mode numbers as stored in settings: 0 triangles, 1 triangle strip, 2 triangle fan, 3 lines,
// 4 line strip, 5 line loop, 6 points.
enum ofPrimitiveMode {
    OF_PRIMITIVE_TRIANGLES = 0,
    OF_PRIMITIVE_TRIANGLE_STRIP = 1,
    OF_PRIMITIVE_TRIANGLE_FAN = 2,
    OF_PRIMITIVE_LINES = 3,
    OF_PRIMITIVE_LINE_STRIP = 4,
    OF_PRIMITIVE_LINE_LOOP = 5,
    OF_PRIMITIVE_POINTS = 6,
};

class ofMesh {
public:
    ofMesh() = default;

    // A number outside 0..6 selects triangles (the default mode).
    void setMode(int mode);
    ofPrimitiveMode getMode() const { return mode; }

    void addVertex(const ofVec3f& v) { vertices.push_back(v); }
    void addVertex(float x, float y, float z = 0) { vertices.push_back(ofVec3f(x, y, z)); }
    void addVertices(const std::vector<ofVec3f>& v) { vertices.insert(vertices.end(), v.begin(), v.end()); }
    void addColor(const ofColor& c);
    void addColor(const ofFloatColor& c);
    void addColor(float r, float g, float b, float a = 1);  // 0..1
    void addTexCoord(const ofVec2f& t) { texCoords.push_back(t); }
    void addTexCoord(float s, float t) { texCoords.push_back(ofVec2f(s, t)); }
    void addIndex(unsigned int i) { indices.push_back(i); }
    // A pair of values per vertex for the bound program's own use (its `in vec2 extra`), such as
    // data that differs from one quad of a batch to the next.
    void addExtra(float a, float b) { extras.push_back(ofVec2f(a, b)); }

    int getNumVertices() const { return static_cast<int>(vertices.size()); }
    int getNumColors() const { return static_cast<int>(colors.size()); }
    int getNumTexCoords() const { return static_cast<int>(texCoords.size()); }
    int getNumIndices() const { return static_cast<int>(indices.size()); }
    int getNumExtras() const { return static_cast<int>(extras.size()); }
    // Out-of-range indices read / write nothing (getVertex returns a zero vector).
    ofVec3f getVertex(int i) const;
    void setVertex(int i, const ofVec3f& v);
    ofVec4f getColorf(int i) const;  // 0..1
    void setColor(int i, const ofColor& c);
    std::vector<ofVec3f>& getVertices() { return vertices; }
    const std::vector<ofVec3f>& getVertices() const { return vertices; }
    std::vector<ofVec4f>& getColorsf() { return colors; }
    std::vector<ofVec2f>& getTexCoords() { return texCoords; }
    std::vector<unsigned int>& getIndices() { return indices; }
    bool hasColors() const { return !colors.empty(); }

    void clear();
    void clearColors() { colors.clear(); }

    // Per-vertex colours are used when there are any (vertices beyond the last colour get white);
    // texture coordinates (pixels) sample the texture bound with ofTexture::bind(); extra pairs
    // reach the program when there are any (vertices beyond the last get (0, 0)). Indices, when
    // present, select the vertices (out-of-range indices are skipped).
    void draw() const;
    void drawWireframe() const;
    void drawVertices() const;

private:
    void drawAs(int mode) const;
    ofPrimitiveMode mode = OF_PRIMITIVE_TRIANGLES;
    std::vector<ofVec3f> vertices;
    std::vector<ofVec4f> colors;
    std::vector<ofVec2f> texCoords;
    std::vector<ofVec2f> extras;
    std::vector<unsigned int> indices;
};

class ofPolyline {
public:
    ofPolyline() = default;
    explicit ofPolyline(const std::vector<ofPoint>& pts) : points(pts) {}

    void addVertex(float x, float y, float z = 0) { points.push_back(ofPoint(x, y, z)); }
    void addVertex(const ofPoint& p) { points.push_back(p); }
    void addVertices(const std::vector<ofPoint>& pts) { points.insert(points.end(), pts.begin(), pts.end()); }
    void lineTo(float x, float y, float z = 0) { addVertex(x, y, z); }
    void close() { closed = true; }
    void setClosed(bool c) { closed = c; }
    bool isClosed() const { return closed; }
    void clear() { points.clear(); closed = false; }
    size_t size() const { return points.size(); }
    ofPoint& operator[](size_t i) { return points[i]; }
    const ofPoint& operator[](size_t i) const { return points[i]; }
    std::vector<ofPoint>& getVertices() { return points; }
    const std::vector<ofPoint>& getVertices() const { return points; }
    float getPerimeter() const;

    // Line strip (line loop when closed) in the current colour.
    void draw() const;

private:
    std::vector<ofPoint> points;
    bool closed = false;
};
