#include "kit/ofLog.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace {
std::atomic<int> g_level{OF_LOG_NOTICE};
std::mutex g_writeMutex;
}  // namespace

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
    std::lock_guard<std::mutex> lock(g_writeMutex);
    std::ostream& os = level_ >= OF_LOG_ERROR ? std::cerr : std::cout;
    os << line;
    os.flush();
}
