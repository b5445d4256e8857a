#pragma once
// Stream-style logging: `ofLog(OF_LOG_NOTICE) << "text";` prints one line when
// the statement ends. Errors go to std::cerr (which the program captures),
// everything else to std::cout. Lines below the current level are dropped.

#include <ostream>
#include <sstream>
#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
    OF_LOG_SILENT
};

void ofSetLogLevel(ofLogLevel level);

// A line that repeats by design (a step that fails on purpose now and then, like decoding pictures
// damaged on purpose): the first of each text is written as any line of its level; the later ones are
// only counted, and when the process ends each text seen more than once is written once more, as
// "text: N times in all". Lines below the log level are neither written nor counted.
void ofLogRepeating(ofLogLevel level, const std::string& line);
ofLogLevel ofGetLogLevel();
std::string ofGetLogLevelName(ofLogLevel level);

class ofLog {
public:
    ofLog();                                           // notice
    explicit ofLog(ofLogLevel level);
    ofLog(ofLogLevel level, const std::string& message);
    virtual ~ofLog();

    ofLog(const ofLog&) = delete;
    ofLog& operator=(const ofLog&) = delete;

    template <class T>
    ofLog& operator<<(const T& value) {
        if (enabled_) stream_ << value;
        return *this;
    }
    ofLog& operator<<(std::ostream& (*manip)(std::ostream&)) {
        if (enabled_) manip(stream_);
        return *this;
    }

protected:
    ofLog(ofLogLevel level, const std::string& module, bool withModule);

private:
    ofLogLevel level_;
    bool enabled_;
    std::ostringstream stream_;
};

// The optional argument names the sender; the line then starts "module: ".
class ofLogVerbose : public ofLog {
public:
    explicit ofLogVerbose(const std::string& module = "") : ofLog(OF_LOG_VERBOSE, module, true) {}
};
class ofLogNotice : public ofLog {
public:
    explicit ofLogNotice(const std::string& module = "") : ofLog(OF_LOG_NOTICE, module, true) {}
};
class ofLogWarning : public ofLog {
public:
    explicit ofLogWarning(const std::string& module = "") : ofLog(OF_LOG_WARNING, module, true) {}
};
class ofLogError : public ofLog {
public:
    explicit ofLogError(const std::string& module = "") : ofLog(OF_LOG_ERROR, module, true) {}
};
class ofLogFatalError : public ofLog {
public:
    explicit ofLogFatalError(const std::string& module = "") : ofLog(OF_LOG_FATAL_ERROR, module, true) {}
};
