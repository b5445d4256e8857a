#pragma once
// A picture on the CPU (ofPixels, top row first) with a texture that mirrors
// it on the GPU. The texture is made, or brought up to date after a change,
// when the picture is drawn or its texture is asked for: a picture that is
// only read on the CPU, or not drawn yet, holds no GPU memory. The texture
// carries no flip flag, so a plain draw shows the picture upright. Without a
// GL context everything but the texture works (sizes are still reported).
// Copies duplicate the pixels and get their own texture.

#include <string>

#include "kit/ofPixels.h"
#include "kit/ofTexture.h"

class ofImage {
public:
    ofImage() = default;
    explicit ofImage(const std::string& path);
    ofImage(const ofImage& other);
    ofImage& operator=(const ofImage& other);
    ofImage(ofImage&& other) noexcept;
    ofImage& operator=(ofImage&& other) noexcept;
    ~ofImage() = default;

    // Relative paths resolve against the data folder. Failure leaves the
    // image empty (0 x 0), logs one line and returns false.
    bool loadImage(const std::string& path);
    bool loadImage(const ofBuffer& buffer);
    bool load(const std::string& path) { return loadImage(path); }

    // Format from the extension; the folder is created; written atomically.
    bool saveImage(const std::string& path, ofImageQualityType quality = OF_IMAGE_QUALITY_BEST) const;
    bool saveImage(ofBuffer& buffer, ofImageFormat format = OF_IMAGE_FORMAT_PNG,
                   ofImageQualityType quality = OF_IMAGE_QUALITY_BEST) const;
    bool save(const std::string& path, ofImageQualityType quality = OF_IMAGE_QUALITY_BEST) const {
        return saveImage(path, quality);
    }

    // Sizes outside 1..16384 give an empty image. New pixels are transparent black.
    void allocate(int w, int h, ofImageType type);
    void clear();
    bool isAllocated() const { return pixels_.isAllocated(); }

    void setFromPixels(const ofPixels& pixels);
    void setFromPixels(const unsigned char* data, int w, int h, ofImageType type, bool isOrderRGB = true);
    ofPixels& getPixelsRef() { return pixels_; }
    const ofPixels& getPixelsRef() const { return pixels_; }
    unsigned char* getPixels() { return pixels_.getData(); }
    const unsigned char* getPixels() const { return pixels_.getData(); }

    ofTexture& getTextureReference();
    ofTexture& getTexture() { return getTextureReference(); }
    void setUseTexture(bool use);
    bool isUsingTexture() const { return useTexture_; }

    // Nearest neighbour; w < 1, h < 1 or an empty image: nothing happens.
    void resize(int w, int h);
    void mirror(bool vertical, bool horizontal);
    void crop(int x, int y, int w, int h);
    void setImageType(ofImageType type);
    ofImageType getImageType() const { return pixels_.isAllocated() ? pixels_.getImageType() : OF_IMAGE_UNDEFINED; }

    // CPU edits; call update() to have the texture follow them.
    void setColor(int x, int y, const ofColor& color);
    void setColor(const ofColor& color);
    ofColor getColor(int x, int y) const;
    void update();

    // Negative sizes mirror. An empty image draws nothing.
    void draw(float x, float y);
    void draw(float x, float y, float w, float h);
    void draw(float x, float y, float z, float w, float h);

    // Reads the window's back buffer (top row first, clamped to the window)
    // into this image as RGB. Nothing happens without a GL context.
    void grabScreen(int x, int y, int w, int h);

    float getWidth() const { return static_cast<float>(pixels_.getWidth()); }
    float getHeight() const { return static_cast<float>(pixels_.getHeight()); }

private:
    void uploadIfNeeded();

    ofPixels pixels_;
    ofTexture texture_;
    bool useTexture_ = true;
    bool textureDirty_ = false;
};
