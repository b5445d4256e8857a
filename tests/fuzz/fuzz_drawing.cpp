// Fuzz target for the drawing-file reader: any text reads into a bounded list of finite integer
// points, which write out and read back without error.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenes/draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<ofVec3f> points = Draw::parsePoints(text);
    if (points.size() > static_cast<size_t>(Draw::kMaxDrawingPoints)) abort();
    for (const ofVec3f& p : points)
        for (float c : {p.x, p.y, p.z})
            if (!std::isfinite(c) || c != std::trunc(c)) abort();
    const std::vector<ofVec3f> again = Draw::parsePoints(Draw::formatPoints(points));
    if (again.size() != points.size()) abort();
    return 0;
}
