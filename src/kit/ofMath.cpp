/*
 * Provides random numbers, noise and scalar helpers. One mt19937, seeded with 0 until ofSeedRandom
 * is called, is shared under a mutex. Each ofRandom overload draws once before it checks its
 * arguments, so later values do not depend on whether an earlier call returned early. Noise uses a
 * fixed permutation table shuffled on first use by its own generator. The 1D, 2D and 3D simplex
 * functions reduce the coordinates, sum the corner contributions and scale the sum, and the public
 * wrappers clamp it to [-1, 1] or map it to [0, 1].
 */
#include "kit/ofMath.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>

// ---- random ---------------------------------------------------------------
namespace {
std::mutex g_randomMutex;
std::mt19937& engine() {
    // The fixed seed 0 makes every run repeat the same sequence until ofSeedRandom is called.
    static std::mt19937 e(0u);
    return e;
}

// One draw: uniform in [0, 1) with 32 bits of resolution.
double draw01() {
    std::lock_guard<std::mutex> lock(g_randomMutex);
    // Divides a 32-bit output by 2^32, e.g. output 2147483648 gives exactly 0.5, and the largest
    // output stays just below 1.
    return static_cast<double>(engine()()) * (1.0 / 4294967296.0);
}

// lo + u * (hi - lo), kept strictly below hi after rounding to float.
float uniformBelow(float lo, float hi, double u) {
    double v = static_cast<double>(lo) + u * (static_cast<double>(hi) - static_cast<double>(lo));
    float f = static_cast<float>(v);
    // Rounding the double to float can land on hi. For example, lo 0, hi 1 and u just below 1
    // round to 1.0f, which is pulled down to the largest float below hi. The lower clamp covers
    // rounding below lo.
    if (f >= hi) f = std::nextafter(hi, lo);
    if (f < lo) f = lo;
    return f;
}
}  // namespace

void ofSeedRandom(unsigned int seed) {
    std::lock_guard<std::mutex> lock(g_randomMutex);
    engine().seed(seed);
}

void ofSeedRandom() {
    // Folds the upper half of the tick count into the lower half before narrowing to unsigned int.
    auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    ofSeedRandom(static_cast<unsigned int>(t ^ (t >> 32)));
}

float ofRandom(float max) {
    double u = draw01();
    // The draw above happens even on these early returns, which keeps the count at one draw per
    // call.
    if (!std::isfinite(max) || max == 0.f) return 0.f;
    // For example, max -4 draws in [0, 4) and negates the result, giving (-4, 0].
    if (max > 0.f) return uniformBelow(0.f, max, u);
    // (max, 0]: mirror of [0, -max).
    return -uniformBelow(0.f, -max, u);
}

float ofRandom(float a, float b) {
    double u = draw01();
    if (!std::isfinite(a) || !std::isfinite(b)) return 0.f;
    if (a == b) return a;
    // The bounds may come in either order, e.g. ofRandom(5, 2) draws in [2, 5).
    float lo = a < b ? a : b;
    float hi = a < b ? b : a;
    // For example, lo -3e38 and hi 3e38: hi - lo overflows float to infinity but still fits in a
    // double.
    if (!std::isfinite(hi - lo)) {
        // The span overflows a float: work in double all the way.
        double v = static_cast<double>(lo) + u * (static_cast<double>(hi) - static_cast<double>(lo));
        float f = static_cast<float>(v);
        if (f >= hi) f = std::nextafter(hi, lo);
        return f;
    }
    return uniformBelow(lo, hi, u);
}

float ofRandomf() { return ofRandom(-1.f, 1.f); }
float ofRandomuf() { return ofRandom(0.f, 1.f); }

// ---- simplex noise ------------------------------------------------------------
namespace {
struct PermTable {
    unsigned char p[512];
    PermTable() {
        unsigned char base[256];
        for (int i = 0; i < 256; ++i) base[i] = static_cast<unsigned char>(i);
        // Fixed shuffle with a private generator (never the program's one).
        uint32_t s = 0x9E3779B9u;
        // A Fisher–Yates shuffle from the top down. The table is the same on every run, so noise
        // never depends on the program's seed.
        for (int i = 255; i > 0; --i) {
            s = s * 1664525u + 1013904223u;
            int j = static_cast<int>((s >> 8) % static_cast<uint32_t>(i + 1));
            unsigned char t = base[i];
            base[i] = base[j];
            base[j] = t;
        }
        // The 256-entry permutation is stored twice, so nested lookups such as ii + 1 + p[jj + 1]
        // (at most 511) read without wrapping.
        for (int i = 0; i < 512; ++i) p[i] = base[i & 255];
    }
};
const PermTable& perm() {
    static const PermTable t;
    return t;
}

int fastFloor(double x) {
    // Very large inputs: keep the lattice index in range (noise stays bounded).
    if (!(x > -1e9 && x < 1e9)) return 0;
    // The cast truncates toward zero, so negative inputs need one less, e.g. -2.5 casts to -2, and
    // -2.5 < -2 gives -3.
    int i = static_cast<int>(x);
    return x < i ? i - 1 : i;
}

double reduce(double x) {
    // Map far-away coordinates into a bounded window so the fractional parts
    // keep precision and the index arithmetic never overflows.
    if (!std::isfinite(x)) return 0.0;
    // Coordinates beyond ±262144 are taken modulo that period, e.g. 300000 becomes 37856, so noise
    // repeats with that period out there.
    const double period = 256.0 * 1024.0;
    if (x > period || x < -period) x = std::fmod(x, period);
    return x;
}

// The low three bits give a magnitude from 1 to 8 and bit 3 gives the sign. For example, hash 10
// gives g = 1 + 2 = 3, negated to -3.
double grad1(int hash, double x) {
    int h = hash & 15;
    double g = 1.0 + (h & 7);
    if (h & 8) g = -g;
    return g * x;
}

const double kGrad3[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                              {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

double simplex1(double x) {
    x = reduce(x);
    const unsigned char* p = perm().p;
    int i0 = fastFloor(x);
    double x0 = x - i0;
    double x1 = x0 - 1.0;
    // Each of the two neighbouring lattice points contributes (1 - d²)^4 times its gradient, which
    // falls to zero at distance 1.
    double t0 = 1.0 - x0 * x0;
    t0 *= t0;
    double t1 = 1.0 - x1 * x1;
    t1 *= t1;
    double n = t0 * t0 * grad1(p[i0 & 255], x0) + t1 * t1 * grad1(p[(i0 + 1) & 255], x1);
    return 0.395 * n;   // roughly [-1, 1]
}

double simplex2(double xin, double yin) {
    xin = reduce(xin);
    yin = reduce(yin);
    const unsigned char* p = perm().p;
    const double F2 = 0.5 * (std::sqrt(3.0) - 1.0);
    const double G2 = (3.0 - std::sqrt(3.0)) / 6.0;
    // Skews the input so that floors find the simplex cell, then unskews the cell origin to get
    // the offsets x0 and y0.
    double s = (xin + yin) * F2;
    int i = fastFloor(xin + s);
    int j = fastFloor(yin + s);
    double t = (i + j) * G2;
    double x0 = xin - (i - t);
    double y0 = yin - (j - t);
    // The larger offset picks the triangle and so the middle corner, e.g. x0 0.6 and y0 0.2 give
    // (1, 0).
    int i1 = x0 > y0 ? 1 : 0;
    int j1 = x0 > y0 ? 0 : 1;
    double x1 = x0 - i1 + G2, y1 = y0 - j1 + G2;
    double x2 = x0 - 1.0 + 2.0 * G2, y2 = y0 - 1.0 + 2.0 * G2;
    int ii = i & 255, jj = j & 255;
    int g0 = p[ii + p[jj]] % 12;
    int g1 = p[ii + i1 + p[jj + j1]] % 12;
    int g2 = p[ii + 1 + p[jj + 1]] % 12;
    double n = 0;
    // A corner contributes only within a squared distance of 0.5. Its weight is (0.5 - d²)^4 times
    // the dot product with one of the 12 gradients, whose z part is unused here.
    double t0 = 0.5 - x0 * x0 - y0 * y0;
    if (t0 > 0) { t0 *= t0; n += t0 * t0 * (kGrad3[g0][0] * x0 + kGrad3[g0][1] * y0); }
    double t1 = 0.5 - x1 * x1 - y1 * y1;
    if (t1 > 0) { t1 *= t1; n += t1 * t1 * (kGrad3[g1][0] * x1 + kGrad3[g1][1] * y1); }
    double t2 = 0.5 - x2 * x2 - y2 * y2;
    if (t2 > 0) { t2 *= t2; n += t2 * t2 * (kGrad3[g2][0] * x2 + kGrad3[g2][1] * y2); }
    return 70.0 * n;
}

double simplex3(double xin, double yin, double zin) {
    xin = reduce(xin);
    yin = reduce(yin);
    zin = reduce(zin);
    const unsigned char* p = perm().p;
    const double F3 = 1.0 / 3.0, G3 = 1.0 / 6.0;
    double s = (xin + yin + zin) * F3;
    int i = fastFloor(xin + s), j = fastFloor(yin + s), k = fastFloor(zin + s);
    double t = (i + j + k) * G3;
    double x0 = xin - (i - t), y0 = yin - (j - t), z0 = zin - (k - t);
    int i1, j1, k1, i2, j2, k2;
    // The order of x0, y0 and z0 picks the tetrahedron. The second corner steps along the largest
    // offset and the third along the two largest, e.g. x0 ≥ y0 ≥ z0 gives (1,0,0) and then
    // (1,1,0).
    if (x0 >= y0) {
        if (y0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
        else if (x0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1; }
        else { i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1; }
    } else {
        if (y0 < z0) { i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1; }
        else if (x0 < z0) { i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1; }
        else { i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
    }
    double x1 = x0 - i1 + G3, y1 = y0 - j1 + G3, z1 = z0 - k1 + G3;
    double x2 = x0 - i2 + 2 * G3, y2 = y0 - j2 + 2 * G3, z2 = z0 - k2 + 2 * G3;
    double x3 = x0 - 1 + 3 * G3, y3 = y0 - 1 + 3 * G3, z3 = z0 - 1 + 3 * G3;
    int ii = i & 255, jj = j & 255, kk = k & 255;
    int g[4] = {p[ii + p[jj + p[kk]]] % 12, p[ii + i1 + p[jj + j1 + p[kk + k1]]] % 12,
                p[ii + i2 + p[jj + j2 + p[kk + k2]]] % 12, p[ii + 1 + p[jj + 1 + p[kk + 1]]] % 12};
    double xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3}, zs[4] = {z0, z1, z2, z3};
    double n = 0;
    for (int c = 0; c < 4; ++c) {
        // Same falloff as in 2D, but with a squared radius of 0.6 and all three gradient
        // components used.
        double tc = 0.6 - xs[c] * xs[c] - ys[c] * ys[c] - zs[c] * zs[c];
        if (tc > 0) {
            tc *= tc;
            n += tc * tc * (kGrad3[g[c]][0] * xs[c] + kGrad3[g[c]][1] * ys[c] + kGrad3[g[c]][2] * zs[c]);
        }
    }
    return 32.0 * n;
}

float clampSigned(double v) {
    if (!(v >= -1.0)) return -1.f;   // also NaN
    if (v > 1.0) return 1.f;
    return static_cast<float>(v);
}
// Maps -1 to 0, 0 to 0.5 and 1 to 1.
float toUnit(double v) { return (clampSigned(v) + 1.f) * 0.5f; }
}  // namespace

float ofSignedNoise(float x) { return clampSigned(simplex1(x)); }
float ofSignedNoise(float x, float y) { return clampSigned(simplex2(x, y)); }
float ofSignedNoise(float x, float y, float z) { return clampSigned(simplex3(x, y, z)); }
float ofNoise(float x) { return toUnit(simplex1(x)); }
float ofNoise(float x, float y) { return toUnit(simplex2(x, y)); }
float ofNoise(float x, float y, float z) { return toUnit(simplex3(x, y, z)); }

// ---- helpers --------------------------------------------------------------------
float ofClamp(float value, float min, float max) {
    // The bounds may come in either order, e.g. ofClamp(5, 10, 0) returns 5 and ofClamp(-1, 10, 0)
    // returns 0.
    if (min > max) std::swap(min, max);
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp) {
    // An input range narrower than this tiny threshold would mean dividing by almost zero, so
    // outputMin is returned instead.
    if (std::fabs(inputMin - inputMax) < 1.1920929e-7f) return outputMin;
    float out = (value - inputMin) / (inputMax - inputMin) * (outputMax - outputMin) + outputMin;
    // ofClamp swaps reversed bounds, so clamping still works when outputMin > outputMax.
    if (clamp) out = ofClamp(out, outputMin, outputMax);
    return out;
}

float ofLerp(float start, float stop, float amt) { return start + (stop - start) * amt; }

// For example, value 15 in [10, 20] gives 0.5, and values outside the range end at 0 or 1.
float ofNormalize(float value, float min, float max) { return ofClamp(ofMap(value, min, max, 0.f, 1.f), 0.f, 1.f); }

bool ofInRange(float t, float min, float max) { return t >= min && t <= max; }

float ofDist(float x1, float y1, float x2, float y2) { return std::sqrt(ofDistSquared(x1, y1, x2, y2)); }
float ofDistSquared(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy;
}

float ofRadToDeg(float radians) { return static_cast<float>(radians * RAD_TO_DEG); }
float ofDegToRad(float degrees) { return static_cast<float>(degrees * DEG_TO_RAD); }

float ofWrap(float value, float from, float to) {
    if (from > to) std::swap(from, to);
    float range = to - from;
    // A zero, negative or non-finite range, or a non-finite value, returns from.
    if (!(range > 0.f) || !std::isfinite(value) || !std::isfinite(range)) return from;
    float v = std::fmod(value - from, range);
    // fmod keeps the sign of its first argument, so negative results are shifted up. For example,
    // -190 in [-180, 180): fmod(-10, 360) is -10, plus 360 gives 350, and the result is 170.
    if (v < 0) v += range;
    float out = from + v;
    // Rounding in from + v can reach to, so it is mapped back to from to keep the range half-open.
    if (out >= to) out = from;
    return out;
}

float ofWrapDegrees(float angle, float from, float to) { return ofWrap(angle, from, to); }
float ofWrapRadians(float angle, float from, float to) { return ofWrap(angle, from, to); }

int ofSign(float n) { return n > 0 ? 1 : (n < 0 ? -1 : 0); }

int ofNextPow2(int input) {
    if (input <= 1) return 1;
    // Doubling past 2^30 would overflow int, so larger inputs return 2^30. Smaller inputs double
    // up from 1, e.g. 100 gives 128.
    if (input > (1 << 30)) return 1 << 30;
    int v = 1;
    while (v < input) v <<= 1;
    return v;
}
