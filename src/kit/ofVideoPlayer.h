#pragma once
// Movie player. ofVideoPlayer delegates to a backend made by a process-wide
// factory, so scene tests can run on a fake backend and the decoder is
// tested on its own. The default backend is the FFmpeg decoder
// (ofMovieDecoder.h). A failed load leaves the player empty (size 0,
// 0 frames; draw and seek do nothing). A load in the background returns at
// once: until its first frame shows the player is loading, remembers play,
// speed, volume and position, and draws nothing.

#include <functional>
#include <memory>
#include <string>

#include "kit/ofPixels.h"
#include "kit/ofTexture.h"

enum ofLoopType {
    OF_LOOP_NONE = 0x01,
    OF_LOOP_PALINDROME = 0x02,
    OF_LOOP_NORMAL = 0x03
};

class ofVideoBackend {
public:
    virtual ~ofVideoBackend() = default;

    // Absolute path. May throw std::exception.
    virtual bool load(const std::string& path) = 0;
    // Starts loading and returns without waiting for the file (false only when nothing started).
    virtual bool loadInBackground(const std::string& path) { return load(path); }
    // True from a background load until the first frame shows, or the clip turns out unplayable.
    virtual bool isLoading() const { return false; }
    virtual void close() = 0;
    virtual bool isLoaded() const = 0;

    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
    virtual void setLoopState(ofLoopType state) = 0;
    virtual ofLoopType getLoopState() const = 0;
    virtual bool getIsMovieDone() const = 0;

    virtual void update() = 0;
    virtual bool isFrameNew() const = 0;

    virtual void setPosition(float fraction) = 0;
    virtual float getPosition() const = 0;
    virtual void setFrame(int frame) = 0;
    virtual int getCurrentFrame() const = 0;
    virtual void nextFrame() = 0;
    virtual void previousFrame() = 0;
    virtual void firstFrame() = 0;
    virtual int getTotalNumFrames() const = 0;
    virtual float getDuration() const = 0;

    virtual void setVolume(float volume) = 0;

    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // May return null before the first frame.
    virtual ofTexture* getTexture() = 0;
    virtual const ofPixels* getPixels() const = 0;

    // Test hook: waits until the frame of the current position is shown
    // (false after timeoutMs, or when it cannot be decoded).
    virtual bool waitForFrame(int timeoutMs) { return true; }
};

using ofVideoBackendFactory = std::function<std::unique_ptr<ofVideoBackend>()>;
// Installs the factory used by every later loadMovie (an empty one restores
// the default decoder).
void ofSetVideoBackendFactory(ofVideoBackendFactory factory);

class ofVideoPlayer {
public:
    ofVideoPlayer();
    ~ofVideoPlayer();
    ofVideoPlayer(const ofVideoPlayer&) = delete;
    ofVideoPlayer& operator=(const ofVideoPlayer&) = delete;

    // Relative to the data folder or absolute. Failure leaves an empty player
    // and returns false; getMoviePath() still gives `path`. May throw
    // std::exception.
    bool loadMovie(const std::string& path);
    bool load(const std::string& path) { return loadMovie(path); }
    // The same without waiting: opening and the first decode happen off the calling thread; a
    // clip that does not open then leaves an empty player and one log line.
    bool loadMovieInBackground(const std::string& path);
    bool isLoading() const;
    void closeMovie();
    void close() { closeMovie(); }
    bool isLoaded() const;

    void play();
    void stop();
    // setPaused(false) also starts a loaded player that was never played.
    void setPaused(bool paused);
    bool isPaused() const;
    bool isPlaying() const;
    void setSpeed(float speed);
    float getSpeed() const;
    void setLoopState(ofLoopType state);
    ofLoopType getLoopState() const;
    bool getIsMovieDone() const;

    void update();
    bool isFrameNew() const;

    // Fraction of the duration, clamped to 0..1, NaN -> 0.
    void setPosition(float fraction);
    float getPosition() const;
    void setFrame(int frame);
    int getCurrentFrame() const;
    void nextFrame();
    void previousFrame();
    void firstFrame();
    int getTotalNumFrames() const;
    float getDuration() const;

    void setVolume(float volume);
    float getVolume() const { return volume_; }
    const std::string& getMoviePath() const { return path_; }

    float getWidth() const;
    float getHeight() const;
    // Negative sizes mirror; an empty player draws nothing.
    void draw(float x, float y);
    void draw(float x, float y, float w, float h);
    ofTexture& getTextureReference();
    ofTexture& getTexture() { return getTextureReference(); }
    const ofPixels& getPixelsRef() const;

    ofVideoBackend* getBackend() { return backend_.get(); }
    // Test hook: waits until the frame of the current position is shown.
    bool waitForFrame(int timeoutMs = 2000) { return backend_ && backend_->waitForFrame(timeoutMs); }

private:
    bool start(const std::string& path, bool inBackground);

    std::unique_ptr<ofVideoBackend> backend_;
    std::string path_;
    float volume_ = 1.f;
    ofTexture emptyTexture_;
    ofPixels emptyPixels_;
};
