#pragma once
// Camera input. Device N is /dev/videoN. initGrabber must never block the
// main thread: with no device it fails at once (logged once per device).
// A test setting selects a generated picture source instead of a device.

#include <memory>
#include <string>

#include "ofPixels.h"
#include "ofTexture.h"

class ofVideoGrabber {
public:
    ofVideoGrabber();
    ~ofVideoGrabber();
    ofVideoGrabber(const ofVideoGrabber&) = delete;
    ofVideoGrabber& operator=(const ofVideoGrabber&) = delete;

    void setVerbose(bool verbose) { verbose_ = verbose; }
    void setDeviceID(int id) { deviceId_ = id; }
    int getDeviceID() const { return deviceId_; }
    void setDesiredFrameRate(int fps) { desiredFps_ = fps; }
    void listDevices();

    bool initGrabber(int w, int h, bool useTexture = true);
    bool setup(int w, int h, bool useTexture = true) { return initGrabber(w, h, useTexture); }
    bool isInitialized() const { return initialized_; }
    void close();

    // Takes the newest frame, if any, and uploads it.
    void update();
    bool isFrameNew() const { return frameNew_; }

    // Negative sizes mirror; draws nothing before the first frame.
    void draw(float x, float y);
    void draw(float x, float y, float w, float h);

    ofTexture& getTextureReference() { return texture_; }
    ofTexture& getTexture() { return texture_; }
    ofPixels& getPixelsRef() { return pixels_; }
    unsigned char* getPixels() { return pixels_.getData(); }
    float getWidth() const { return static_cast<float>(width_); }
    float getHeight() const { return static_cast<float>(height_); }

    // Test hook: "" = the camera device; "testsrc" = a generated moving
    // picture at the asked size (no device needed).
    static void setSourceOverride(const std::string& source);
    static std::string getSourceOverride();

private:
    ofPixels pixels_;
    ofTexture texture_;
    int deviceId_ = 0;
    int desiredFps_ = 30;
    int width_ = 0, height_ = 0;
    bool verbose_ = false;
    bool initialized_ = false;
    bool frameNew_ = false;
    bool useTexture_ = true;
    bool failureLogged_ = false;
};
