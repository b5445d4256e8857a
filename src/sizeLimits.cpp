/*
 * Estimates the memory that a render size and an output size need, measures how much memory the
 * process can still get, and turns both into a start-up reservation and a short reason for
 * refusing a size. The measure is the smallest of three sources: the system's available memory,
 * the room under the control-group limit and the room under the address-space limit. A source that
 * cannot be read yields kUnknown, so the other sources decide. A nonzero test value replaces all
 * three.
 */
#include "sizeLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "kit/ofGraphics.h"

namespace {

// Zero means measure; any other value is returned as is by availableMemoryBytes.
uint64_t availableForTest = 0;
// The largest value, so std::min in availableMemoryBytes passes over unknown sources and gives it
// back only when all three are unknown.
const uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// "MemAvailable:   21474836 kB" in /proc/meminfo
uint64_t systemAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit)
        if (key == "MemAvailable:") return kb * 1024;
    return kUnknown;
}

uint64_t readNumber(const char* path) {
    std::ifstream in(path);
    std::string text;
    // "max" is the file's word for no limit, treated as unknown.
    if (!(in >> text) || text == "max") return kUnknown;
    try {
        return std::stoull(text);
    } catch (...) {
        return kUnknown;
    }
}

// Room under the control group (version 2) limit of this process.
uint64_t groupAvailable() {
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line;
    while (std::getline(cgroup, line)) {
        if (line.compare(0, 4, "0::/") != 0) continue;
        // substr(3) keeps the leading slash, so "0::/user.slice" reads /sys/fs/cgroup/user.slice.
        const std::string dir = "/sys/fs/cgroup" + line.substr(3);
        const uint64_t max = readNumber((dir + "/memory.max").c_str());
        const uint64_t current = readNumber((dir + "/memory.current").c_str());
        if (max == kUnknown || current == kUnknown) return kUnknown;
        // A group at or over its limit gives 0 rather than wrapping below zero.
        return max > current ? max - current : 0;
    }
    return kUnknown;
}

// Room under the address-space limit (ulimit -v).
uint64_t addressSpaceAvailable() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            uint64_t kb = 0;
            status >> kb;
            const uint64_t used = kb * 1024;
            return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        }
        // Skips the rest of the line, so only the first word of each line is compared with
        // "VmSize:".
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return kUnknown;
}

std::string gigabytes(uint64_t bytes) {
    char text[32];
    const double gb = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    // One decimal below 10 GB, none above: 8589934592 bytes print as "8.0 GB", 21474836480 as "20
    // GB".
    std::snprintf(text, sizeof text, gb < 10 ? "%.1f GB" : "%.0f GB", gb);
    return text;
}

}  // namespace

uint64_t sizeMemoryBytes(int rw, int rh, int ow, int oh) {
    const auto pixels = [](int w, int h) {
        // Negative sides count as 0; the 64-bit product keeps 16384x16384x148, about 40 GB, from
        // overflowing.
        return static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0));
    };
    return pixels(rw, rh) * kBytesPerRenderPixel + pixels(ow, oh) * kBytesPerOutputPixel;
}

uint64_t startMemoryBytes(int rw, int rh, int ow, int oh) {
    const uint64_t wanted = kStartMemoryBesideBuffers + sizeMemoryBytes(rw, rh, ow, oh);
    const uint64_t available = availableMemoryBytes();
    // For example, 1920x1080 for both sizes needs 306892800 + 33177600 bytes plus 128 MB, but
    // never more than half of the memory available.
    return available == kUnknown ? wanted : std::min(wanted, available / 2);
}

uint64_t availableMemoryBytes() {
    if (availableForTest) return availableForTest;
    return std::min({systemAvailable(), groupAvailable(), addressSpaceAvailable()});
}

void setAvailableMemoryForTest(uint64_t bytes) { availableForTest = bytes; }

std::string sideRefusal(int width, int height) {
    const int maxSide = ofgl::maxTextureSize();
    if (width >= 1 && height >= 1 && width <= maxSide && height <= maxSide) return "";
    return "each side must lie in 1.." + std::to_string(maxSide);
}

std::string sizeRefusal(int rw, int rh, int ow, int oh, uint64_t heldBytes) {
    std::string why = sideRefusal(rw, rh);
    if (why.empty()) why = sideRefusal(ow, oh);
    if (!why.empty()) return why;
    const uint64_t needed = sizeMemoryBytes(rw, rh, ow, oh);
    if (needed <= heldBytes) return "";
    const uint64_t available = availableMemoryBytes();
    if (available == kUnknown) return "";
    // Only the growth beyond heldBytes is weighed; with 21 GB available, a size may add at most
    // 15.75 GB.
    if (needed - heldBytes <= available / 4 * 3) return "";
    return "it needs about " + gigabytes(needed) + " of memory, " + gigabytes(available) + " are free";
}
