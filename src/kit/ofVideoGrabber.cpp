#include "ofVideoGrabber.h"

#include <mutex>

#include "ofLog.h"

namespace {
std::mutex g_sourceMutex;
std::string g_source;
}  // namespace

void ofVideoGrabber::setSourceOverride(const std::string& source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = source;
}

std::string ofVideoGrabber::getSourceOverride() {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    return g_source;
}

ofVideoGrabber::ofVideoGrabber() = default;
ofVideoGrabber::~ofVideoGrabber() { close(); }

void ofVideoGrabber::listDevices() { ofLogNotice() << "camera: no capture devices available"; }

bool ofVideoGrabber::initGrabber(int w, int h, bool useTexture) {
    close();
    useTexture_ = useTexture;
    // Camera capture is not available yet: fail at once, and say so only
    // once per grabber (callers may retry every frame).
    if (!failureLogged_) {
        ofLogError() << "camera " << deviceId_ << ": could not open a " << w << "x" << h << " capture";
        failureLogged_ = true;
    }
    return false;
}

void ofVideoGrabber::close() {
    initialized_ = false;
    frameNew_ = false;
    width_ = height_ = 0;
    pixels_.clear();
    texture_.clear();
}

void ofVideoGrabber::update() { frameNew_ = false; }

void ofVideoGrabber::draw(float x, float y) { draw(x, y, static_cast<float>(width_), static_cast<float>(height_)); }

void ofVideoGrabber::draw(float x, float y, float w, float h) {
    if (!initialized_ || !texture_.isAllocated()) return;
    texture_.draw(x, y, w, h);
}
