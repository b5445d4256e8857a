/*
 * Implements the level filter and the line output behind the ofLog stream. Each ofLog object
 * decides at construction whether it is enabled, buffers everything streamed into it, and writes
 * the whole line from its destructor under one mutex. The global level is atomic, so a change
 * affects only loggers built afterwards. ofLogRepeating works on top of this: a counter per text
 * decides whether a line goes out now, and an exit handler registered on first use writes the
 * totals.
 */
#include "kit/ofLog.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

namespace {
std::atomic<int> g_level{OF_LOG_NOTICE};
std::mutex g_writeMutex;

struct Repeats {
    std::mutex mutex;
    std::map<std::string, std::pair<ofLogLevel, long long>> counts;   // text -> level, times seen
};
Repeats& repeats() {
    static Repeats* r = new Repeats;   // never destroyed: read at process exit
    return *r;
}
// The map is swapped out under the lock and written outside it, so the repeats lock is not held
// while logging. Texts seen only once are skipped.
void writeRepeatCounts() {
    std::map<std::string, std::pair<ofLogLevel, long long>> counts;
    {
        std::lock_guard<std::mutex> lock(repeats().mutex);
        counts.swap(repeats().counts);
    }
    for (const auto& c : counts)
        if (c.second.second > 1) ofLog(c.second.first) << c.first << ": " << c.second.second << " times in all";
}
}  // namespace

void ofLogRepeating(ofLogLevel level, const std::string& line) {
    // Uses the same filter as ofLog's constructor, so lines that are dropped are never counted.
    if (level == OF_LOG_SILENT || level < ofGetLogLevel()) return;
    {
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(writeRepeatCounts); });
        std::lock_guard<std::mutex> lock(repeats().mutex);
        // The stored level is the last one used for this text. For example, a text logged three
        // times ends with count 3, and only the first call reaches ofLog.
        auto& entry = repeats().counts[line];
        entry.first = level;
        if (++entry.second > 1) return;
    }
    ofLog(level) << line;
}

void ofSetLogLevel(ofLogLevel level) { g_level.store(level); }
ofLogLevel ofGetLogLevel() { return static_cast<ofLogLevel>(g_level.load()); }

std::string ofGetLogLevelName(ofLogLevel level) {
    switch (level) {
        case OF_LOG_VERBOSE: return "verbose";
        case OF_LOG_NOTICE: return "notice";
        case OF_LOG_WARNING: return "warning";
        case OF_LOG_ERROR: return "error";
        case OF_LOG_FATAL_ERROR: return "fatal";
        case OF_LOG_SILENT: return "silent";
    }
    return "";
}

ofLog::ofLog() : ofLog(OF_LOG_NOTICE) {}

// enabled_ is fixed here, so raising the level later does not silence a logger that is already
// being filled.
ofLog::ofLog(ofLogLevel level)
    : level_(level), enabled_(level != OF_LOG_SILENT && level >= ofGetLogLevel()) {}

ofLog::ofLog(ofLogLevel level, const std::string& message) : ofLog(level) {
    if (enabled_) stream_ << message;
}

ofLog::ofLog(ofLogLevel level, const std::string& module, bool withModule) : ofLog(level) {
    if (enabled_ && withModule && !module.empty()) stream_ << module << ": ";
}

ofLog::~ofLog() {
    if (!enabled_) return;
    std::string line = stream_.str();
    line += '\n';
    // The newline goes into the same string and the lock covers only the write, so lines from
    // different threads never interleave.
    std::lock_guard<std::mutex> lock(g_writeMutex);
    // Error and fatal lines go to cerr; all other levels go to cout.
    std::ostream& os = level_ >= OF_LOG_ERROR ? std::cerr : std::cout;
    os << line;
    os.flush();
}
