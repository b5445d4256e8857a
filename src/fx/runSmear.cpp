/*
 * Smears RGBA pictures in runs that start from a centre line and work outward. The pixel address
 * helper, the brightness helper (largest of R, G, B) and the `Run` walker are shared by both
 * smears. Each row or column restarts `Run` at the centre pixel before each direction. Colours are
 * read from `picture` and written into `sorted` through the bounds-checked `put`.
 */
#include "fx/runSmear.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

inline unsigned char* at(const RgbaView& v, int x, int y) {
    // The offset is computed in size_t so that width x height x 4 cannot overflow int. Example:
    // width 10, (2, 1) gives (10 + 2) x 4 = byte 48.
    return v.data + (static_cast<size_t>(y) * static_cast<size_t>(v.width) + static_cast<size_t>(x)) * 4;
}

inline int brightness(const unsigned char* p) { return std::max({p[0], p[1], p[2]}); }

// One run walk: the pixel at (x, y) either continues the run (colour q, brightness r) or starts a
// new one; the run's colour is returned for writing.
struct Run {
    unsigned char q[4];
    int r;
    float threshold;
    void start(const unsigned char* p) {
        std::memcpy(q, p, 4);
        r = brightness(p);
    }
    const unsigned char* step(const unsigned char* p) {
        const int b = brightness(p);
        // The test compares against the run's first brightness, not the previous pixel's. With r
        // 100 and threshold 20, b 115 continues the run, while b 125 starts a new run with r 125.
        if (std::fabs(static_cast<float>(b - r)) > threshold) {
            std::memcpy(q, p, 4);
            r = b;
        }
        return q;
    }
};

inline void put(const RgbaView& v, int x, int y, const unsigned char* q) {
    if (x >= 0 && y >= 0 && x < v.width && y < v.height) std::memcpy(at(v, x, y), q, 4);
}

}  // namespace

void smearRows(RgbaView picture, RgbaView sorted, int phase, float threshold) {
    const int w = picture.width, h = picture.height;
    // `threshold == threshold` is false only for NaN, so a NaN threshold writes nothing.
    if (!picture.data || !sorted.data || w < 1 || h < 1 || !(threshold == threshold)) return;
    const int cx = w / 2;
    Run run{{0, 0, 0, 0}, 0, threshold};
    for (int y = std::max(0, phase); y < h; y += 3) {
        run.start(at(picture, cx, y));
        for (int x = cx; x < w; ++x) put(sorted, x, y, run.step(at(picture, x, y)));
        run.start(at(picture, cx, y));
        // This writes into the caller's `picture`, not into `sorted`.
        if (cx - 1 >= 0) std::memcpy(at(picture, cx - 1, y), run.q, 4);
        for (int x = cx; x > 0; --x) put(sorted, x, y, run.step(at(picture, x, y)));
    }
}

void smearColumns(RgbaView picture, RgbaView sorted, int phase, float threshold) {
    const int w = picture.width, h = picture.height;
    if (!picture.data || !sorted.data || w < 1 || h < 1 || !(threshold == threshold)) return;
    const int cy = h / 2;
    Run run{{0, 0, 0, 0}, 0, threshold};
    auto write3 = [&](int x, int y, const unsigned char* q) {
        for (int k = 0; k < 3 && y + k < h; ++k) put(sorted, x, y + k, q);
    };
    for (int x = std::max(0, phase); x < w; x += 2) {
        run.start(at(picture, x, cy));
        for (int y = cy; y < h; y += 3) write3(x, y, run.step(at(picture, x, y)));
        run.start(at(picture, x, cy));
        if (cy - 1 >= 0) std::memcpy(at(picture, x, cy - 1), run.q, 4);
        // Each test writes rows y to y + 2, so stopping at y > 2 keeps the walk from reaching rows
        // near the top.
        for (int y = cy; y > 2; y -= 3) write3(x, y, run.step(at(picture, x, y)));
    }
}
