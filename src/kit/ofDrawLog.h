#pragma once
// Draw log: a test hook that records what the GL layer did (program binds, uniform sets with their
// types and values, render-target begin/end, draws, clears, swaps), so a test can check the routing of
// a pass without reading pixels. Recording costs one bool test while it is off.

#include <string>
#include <vector>

enum class ofDrawLogKind {
    ProgramBind,    // name = program name (last component of the loaded base path), "" = default program
    ProgramUnbind,  // name = program name
    Uniform,        // program = program name, name = uniform, type = "1f" "1i" "2f" "3f" "4f" "1fv" "tex"
    TargetBegin,    // target = frame buffer id (ofFbo::getId()), width/height = its size
    TargetEnd,      // target = the frame buffer that ended; the target after it is the enclosing one
    Draw,           // name = what ("texture", "rect", "mesh", "ellipse", "line", "shape", "text", ...)
    Clear,          // values = r, g, b, a on 0..1
    Swap,           // window buffer swap
};

struct ofDrawLogEntry {
    ofDrawLogKind kind;
    std::string name;           // program, uniform or draw name
    std::string program;        // the program bound when the entry was made ("" = default program)
    std::string type;           // uniform type
    std::vector<float> values;  // uniform values (ints stored as floats; "tex": texture id, unit)
    int target = 0;             // current target: 0 = window, else ofFbo::getId()
    int width = 0, height = 0;  // target size for TargetBegin
};

namespace ofDrawLogDetail {
extern bool enabled;
void add(ofDrawLogEntry&& e);
}

inline bool ofDrawLogIsEnabled() { return ofDrawLogDetail::enabled; }
void ofDrawLogEnable(bool on);  // also clears the log when switched on
void ofDrawLogClear();
const std::vector<ofDrawLogEntry>& ofDrawLogGetEntries();
// Entries of one kind only, in order.
std::vector<ofDrawLogEntry> ofDrawLogFilter(ofDrawLogKind kind);
// Short text of an entry, e.g. "uniform blend.mode 1i 2" or "draw texture -> fbo 3"; for test output.
std::string ofDrawLogToString(const ofDrawLogEntry& e);
