/*
 * Keeps the draw log as one process-wide list of entries, filled through ofDrawLogDetail::add only
 * while the enabled flag is set, and offers reading, filtering and one-line text forms of entries
 * for tests. Switching the log from off to on empties it first, so each recording starts fresh;
 * switching it off keeps the entries for reading.
 */
#include "kit/ofDrawLog.h"

#include <sstream>

namespace ofDrawLogDetail {
bool enabled = false;
// Function-local static, so the list exists on first call whatever order static initialisers run
// in.
static std::vector<ofDrawLogEntry>& entries() {
    static std::vector<ofDrawLogEntry> list;
    return list;
}
void add(ofDrawLogEntry&& e) {
    // While off, the entry is not stored.
    if (enabled) entries().push_back(std::move(e));
}
}  // namespace ofDrawLogDetail

void ofDrawLogEnable(bool on) {
    // Only an off-to-on switch clears; enabling a log that is already on keeps its entries.
    if (on && !ofDrawLogDetail::enabled) ofDrawLogDetail::entries().clear();
    ofDrawLogDetail::enabled = on;
}

void ofDrawLogClear() { ofDrawLogDetail::entries().clear(); }

const std::vector<ofDrawLogEntry>& ofDrawLogGetEntries() { return ofDrawLogDetail::entries(); }

std::vector<ofDrawLogEntry> ofDrawLogFilter(ofDrawLogKind kind) {
    std::vector<ofDrawLogEntry> out;
    for (const auto& e : ofDrawLogDetail::entries())
        if (e.kind == kind) out.push_back(e);
    return out;
}

// Empty program names print as <default> and target 0 prints as window, matching the conventions
// of the entry fields.
std::string ofDrawLogToString(const ofDrawLogEntry& e) {
    std::ostringstream os;
    auto values = [&]() {
        for (float v : e.values) os << ' ' << v;
    };
    switch (e.kind) {
        case ofDrawLogKind::ProgramBind: os << "bind " << (e.name.empty() ? "<default>" : e.name); break;
        case ofDrawLogKind::ProgramUnbind: os << "unbind " << e.name; break;
        case ofDrawLogKind::Uniform:
            os << "uniform " << e.program << '.' << e.name << ' ' << e.type;
            values();
            break;
        case ofDrawLogKind::TargetBegin: os << "begin fbo " << e.target << ' ' << e.width << 'x' << e.height; break;
        case ofDrawLogKind::TargetEnd: os << "end fbo " << e.target; break;
        case ofDrawLogKind::Draw:
            os << "draw " << e.name << " with " << (e.program.empty() ? "<default>" : e.program) << " -> "
               << (e.target == 0 ? std::string("window") : "fbo " + std::to_string(e.target));
            break;
        case ofDrawLogKind::Clear:
            os << "clear";
            values();
            break;
        case ofDrawLogKind::Swap: os << "swap"; break;
    }
    return os.str();
}
