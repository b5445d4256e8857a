/*
 * Defines 2-, 3- and 4-component float vectors with component-wise arithmetic, scalar scaling,
 * lengths and dot products; the 2D and 3D types add normalising, length limiting and
 * interpolation, the 2D type adds rotation and the 3D type a cross product. Each operation returns
 * a new value, and the mutating forms (normalize, limit, rotate) assign that result back, so the
 * two forms always agree. A 2D vector converts implicitly to 3D with z = 0, and ofPoint is the 3D
 * type. Stream output prints the components separated by ", ".
 */
#pragma once
// Plain float vectors used by the kit and the program (positions, directions, colours as floats).

#include <cmath>
#include <ostream>

struct ofVec2f {
    float x = 0, y = 0;

    ofVec2f() = default;
    ofVec2f(float x_, float y_) : x(x_), y(y_) {}
    explicit ofVec2f(float s) : x(s), y(s) {}

    void set(float x_, float y_) { x = x_; y = y_; }
    // Index 0 selects x, and every other index, including out-of-range ones, selects y.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    ofVec2f operator+(const ofVec2f& o) const { return {x + o.x, y + o.y}; }
    ofVec2f operator-(const ofVec2f& o) const { return {x - o.x, y - o.y}; }
    ofVec2f operator*(const ofVec2f& o) const { return {x * o.x, y * o.y}; }
    // Component-wise; a zero component in the divisor gives IEEE infinity or NaN in that
    // component.
    ofVec2f operator/(const ofVec2f& o) const { return {x / o.x, y / o.y}; }
    ofVec2f operator*(float s) const { return {x * s, y * s}; }
    ofVec2f operator/(float s) const { return {x / s, y / s}; }
    ofVec2f operator-() const { return {-x, -y}; }
    ofVec2f& operator+=(const ofVec2f& o) { x += o.x; y += o.y; return *this; }
    ofVec2f& operator-=(const ofVec2f& o) { x -= o.x; y -= o.y; return *this; }
    ofVec2f& operator*=(float s) { x *= s; y *= s; return *this; }
    ofVec2f& operator/=(float s) { x /= s; y /= s; return *this; }
    // Floats are compared exactly, so values that differ only by rounding are unequal.
    bool operator==(const ofVec2f& o) const { return x == o.x && y == o.y; }
    bool operator!=(const ofVec2f& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    float lengthSquared() const { return x * x + y * y; }
    float distance(const ofVec2f& o) const { return (*this - o).length(); }
    float squareDistance(const ofVec2f& o) const { return (*this - o).lengthSquared(); }
    float dot(const ofVec2f& o) const { return x * o.x + y * o.y; }
    // A zero vector stays zero.
    ofVec2f getNormalized() const { float l = length(); return l > 0 ? *this / l : ofVec2f(); }
    ofVec2f& normalize() { *this = getNormalized(); return *this; }
    ofVec2f getLimited(float maxLength) const {
        float l = length();
        // Only vectors longer than maxLength are scaled, and their direction is kept: (3, 4)
        // limited to 2.5 has length 5 and is multiplied by 0.5 to give (1.5, 2); shorter vectors
        // come back unchanged.
        return (l > maxLength && l > 0) ? *this * (maxLength / l) : *this;
    }
    ofVec2f& limit(float maxLength) { *this = getLimited(maxLength); return *this; }
    ofVec2f getRotated(float degrees) const {
        // The constant is pi / 180, converting degrees to radians. Positive angles turn
        // counter-clockwise in a y-up frame: (1, 0) rotated by 90 gives about (0, 1), with a tiny
        // rounding residue in x.
        float a = degrees * 0.017453292519943295f, c = std::cos(a), s = std::sin(a);
        return {x * c - y * s, x * s + y * c};
    }
    ofVec2f& rotate(float degrees) { *this = getRotated(degrees); return *this; }
    // p = 0 gives this vector, p = 1 gives o, and p outside [0, 1] extrapolates along the same
    // line; e.g. from (0, 0) to (10, 0) at p = 0.25 gives (2.5, 0).
    ofVec2f getInterpolated(const ofVec2f& o, float p) const { return *this * (1 - p) + o * p; }
};
// Lets the scalar stand on the left, as in 2 * v.
inline ofVec2f operator*(float s, const ofVec2f& v) { return v * s; }

struct ofVec3f {
    float x = 0, y = 0, z = 0;

    ofVec3f() = default;
    // z defaults to 0, so two-argument construction gives a point in the z = 0 plane.
    ofVec3f(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    explicit ofVec3f(float s) : x(s), y(s), z(s) {}
    // Not explicit: a 2D vector can be passed wherever a 3D one is expected, with z set to 0.
    ofVec3f(const ofVec2f& v) : x(v.x), y(v.y), z(0) {}

    void set(float x_, float y_, float z_ = 0) { x = x_; y = y_; z = z_; }
    // Index 0 gives x, 1 gives y, and every other index gives z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    ofVec3f operator+(const ofVec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ofVec3f operator-(const ofVec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ofVec3f operator*(const ofVec3f& o) const { return {x * o.x, y * o.y, z * o.z}; }
    ofVec3f operator/(const ofVec3f& o) const { return {x / o.x, y / o.y, z / o.z}; }
    ofVec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    ofVec3f operator/(float s) const { return {x / s, y / s, z / s}; }
    ofVec3f operator-() const { return {-x, -y, -z}; }
    ofVec3f& operator+=(const ofVec3f& o) { x += o.x; y += o.y; z += o.z; return *this; }
    ofVec3f& operator-=(const ofVec3f& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    // In-place component-wise product; ofVec2f has only the copying form.
    ofVec3f& operator*=(const ofVec3f& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    ofVec3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    ofVec3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const ofVec3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ofVec3f& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const ofVec3f& o) const { return (*this - o).length(); }
    float squareDistance(const ofVec3f& o) const { return (*this - o).lengthSquared(); }
    float dot(const ofVec3f& o) const { return x * o.x + y * o.y + z * o.z; }
    ofVec3f getCrossed(const ofVec3f& o) const {
        // Right-handed cross product: (1, 0, 0) x (0, 1, 0) = (0, 0, 1). The result is
        // perpendicular to both inputs and zero for parallel ones.
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    ofVec3f getNormalized() const { float l = length(); return l > 0 ? *this / l : ofVec3f(); }
    ofVec3f& normalize() { *this = getNormalized(); return *this; }
    ofVec3f getLimited(float maxLength) const {
        float l = length();
        return (l > maxLength && l > 0) ? *this * (maxLength / l) : *this;
    }
    ofVec3f& limit(float maxLength) { *this = getLimited(maxLength); return *this; }
    ofVec3f getInterpolated(const ofVec3f& o, float p) const { return *this * (1 - p) + o * p; }
};
inline ofVec3f operator*(float s, const ofVec3f& v) { return v * s; }

struct ofVec4f {
    float x = 0, y = 0, z = 0, w = 0;

    ofVec4f() = default;
    ofVec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit ofVec4f(float s) : x(s), y(s), z(s), w(s) {}

    void set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    // Indices other than 0, 1 and 2 select w.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    ofVec4f operator+(const ofVec4f& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    ofVec4f operator-(const ofVec4f& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    ofVec4f operator*(const ofVec4f& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    ofVec4f operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    ofVec4f operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    ofVec4f operator-() const { return {-x, -y, -z, -w}; }
    ofVec4f& operator+=(const ofVec4f& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    ofVec4f& operator-=(const ofVec4f& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    ofVec4f& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    ofVec4f& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    bool operator==(const ofVec4f& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const ofVec4f& o) const { return !(*this == o); }

    // Length over all four components; this type has no normalising or limiting helpers.
    float length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    float dot(const ofVec4f& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};
inline ofVec4f operator*(float s, const ofVec4f& v) { return v * s; }

// ofPoint is the 3D vector type itself, so points and 3D vectors mix freely.
typedef ofVec3f ofPoint;

// Uses the stream's current number formatting, e.g. "1, 2".
inline std::ostream& operator<<(std::ostream& os, const ofVec2f& v) { return os << v.x << ", " << v.y; }
inline std::ostream& operator<<(std::ostream& os, const ofVec3f& v) {
    return os << v.x << ", " << v.y << ", " << v.z;
}
inline std::ostream& operator<<(std::ostream& os, const ofVec4f& v) {
    return os << v.x << ", " << v.y << ", " << v.z << ", " << v.w;
}
