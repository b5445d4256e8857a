#pragma once
// Camera input over FFmpeg's device layer. Device N is /dev/videoN (video4linux2), opened at the size
// asked for (the picture is scaled to it whatever size the device delivers).
//
// initGrabber never blocks the main thread: a missing device fails at once; an existing one is opened
// and decoded on a thread of its own, so initGrabber returns false while the opening is under way and
// isInitialized() becomes true once pictures flow (a caller that retries on every frame, as the
// feedback scene does, sees it on a later frame). A failure is logged once per grabber. When the
// source ends or fails later, isInitialized() goes back to false and a new initGrabber opens it again
// (an opening that failed on its thread is tried again at most once a second). The libraries load on
// the opening's thread, never in initGrabber: the movie libraries when no load has brought them in
// (held while the start-up holds them, kit/ofMovieLibraries.h), then FFmpeg's device layer; without
// them the opening fails with its one line.
//
// update() (main thread) takes the newest decoded picture, if any, into the pixels and the texture.
// The texture is stored top row first and carries no flip flag: a plain draw shows it upright.
//
// Test source: setSourceOverride("lavfi") (or "testsrc"), or the environment variable
// TVX_CAMERA_SOURCE=lavfi, opens FFmpeg's generated picture "testsrc2=size=WxH:rate=30" instead of a
// device; "none" makes every opening fail. The override set by the function wins over the variable.

#include <memory>
#include <string>

#include "kit/ofPixels.h"
#include "kit/ofTexture.h"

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
    bool isInitialized() const;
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

    // Number of initGrabber calls that started an opening (tests of the retry rule).
    int getOpenAttempts() const { return openAttempts_; }

    // Test hook: "" = the camera device; "lavfi" or "testsrc" = a generated moving picture at the asked
    // size (no device needed); "none" = no source at all.
    static void setSourceOverride(const std::string& source);
    static std::string getSourceOverride();

    struct Worker;

private:
    ofPixels pixels_;
    ofTexture texture_;
    std::shared_ptr<Worker> worker_;
    unsigned long long lastSerial_ = 0;
    long long lastFailureMs_ = -1000000;  // steady clock, of the last opening that failed on its thread
    int deviceId_ = 0;
    int desiredFps_ = 30;
    int width_ = 0, height_ = 0;
    int openAttempts_ = 0;
    bool verbose_ = false;
    bool frameNew_ = false;
    bool useTexture_ = true;
    bool failureLogged_ = false;
};
