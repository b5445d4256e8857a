/*
 * Keeps an image's pixels on the CPU and copies them to a GL texture only when needed. Methods
 * that change the pixels set textureDirty_, and most of them empty the whole image with clear()
 * when the result holds no pixels. uploadIfNeeded is reached from getTextureReference and draw,
 * and it clears the flag once the data is in the texture. Copies take the pixels and mark
 * themselves dirty so each copy later builds its own texture. Moves carry the texture and flag
 * across and leave the source empty and clean. Edits made through setColor or getPixelsRef leave
 * the flag alone until update() is called.
 */
#include "kit/ofImage.h"

#include <utility>

#include <GL/glew.h>

#include "kit/ofGraphics.h"
#include "kit/ofLog.h"

ofImage::ofImage(const std::string& path) { loadImage(path); }

// texture_ starts default-constructed, so the copy uploads its own texture on first use. It is
// marked dirty only when there are pixels to upload.
ofImage::ofImage(const ofImage& other)
    : pixels_(other.pixels_), useTexture_(other.useTexture_), textureDirty_(other.pixels_.isAllocated()) {}

ofImage& ofImage::operator=(const ofImage& other) {
    if (this == &other) return *this;
    pixels_ = other.pixels_;
    useTexture_ = other.useTexture_;
    texture_ = ofTexture();   // never share the GL texture with the other picture
    // An empty source gives a clean flag, so uploadIfNeeded has nothing to do.
    textureDirty_ = pixels_.isAllocated();
    return *this;
}

ofImage::ofImage(ofImage&& other) noexcept
    : pixels_(std::move(other.pixels_)),
      texture_(std::move(other.texture_)),
      useTexture_(other.useTexture_),
      textureDirty_(other.textureDirty_) {
    // Clearing explicitly leaves the source empty whatever ofPixels' move leaves behind. Resetting
    // its flag stops it from trying to upload into a texture it no longer holds.
    other.pixels_.clear();
    other.textureDirty_ = false;
}

ofImage& ofImage::operator=(ofImage&& other) noexcept {
    // Without this guard, clearing other.pixels_ further down would wipe this image's own pixels.
    if (this == &other) return *this;
    pixels_ = std::move(other.pixels_);
    texture_ = std::move(other.texture_);
    useTexture_ = other.useTexture_;
    textureDirty_ = other.textureDirty_;
    other.pixels_.clear();
    other.textureDirty_ = false;
    return *this;
}

bool ofImage::loadImage(const std::string& path) {
    // Decoding goes into a local first, so a failed load never leaves partly written pixels. On
    // failure the previous picture is discarded as well.
    ofPixels loaded;
    if (!ofLoadImage(loaded, path)) {
        clear();
        return false;
    }
    pixels_ = std::move(loaded);
    textureDirty_ = true;
    return true;
}

bool ofImage::loadImage(const ofBuffer& buffer) {
    ofPixels loaded;
    if (!ofLoadImage(loaded, buffer)) {
        clear();
        return false;
    }
    pixels_ = std::move(loaded);
    textureDirty_ = true;
    return true;
}

bool ofImage::saveImage(const std::string& path, ofImageQualityType quality) const {
    return ofSaveImage(pixels_, path, quality);
}

bool ofImage::saveImage(ofBuffer& buffer, ofImageFormat format, ofImageQualityType quality) const {
    return ofSaveImage(pixels_, buffer, format, quality);
}

// When ofPixels refuses the size, the texture is dropped along with the pixels rather than left
// stale.
void ofImage::allocate(int w, int h, ofImageType type) {
    pixels_.allocate(w, h, type);
    if (!pixels_.isAllocated()) {
        clear();
        return;
    }
    textureDirty_ = true;
}

void ofImage::clear() {
    pixels_.clear();
    texture_.clear();
    textureDirty_ = false;
}

void ofImage::setFromPixels(const ofPixels& pixels) {
    // This image's own pixels (from getPixelsRef) would make the assignment a self-copy, so the
    // call only marks the texture stale.
    if (&pixels == &pixels_) {
        update();
        return;
    }
    pixels_ = pixels;
    if (!pixels_.isAllocated()) {
        clear();
        return;
    }
    textureDirty_ = true;
}

void ofImage::setFromPixels(const unsigned char* data, int w, int h, ofImageType type, bool isOrderRGB) {
    pixels_.setFromPixels(data, w, h, type);
    if (!pixels_.isAllocated()) {
        clear();
        return;
    }
    // Data in the other channel order is reordered in place after the copy, before the texture is
    // marked stale.
    if (!isOrderRGB) pixels_.swapRgb();
    textureDirty_ = true;
}

// Uploads first, so when a context exists the caller gets a texture that matches the current
// pixels.
ofTexture& ofImage::getTextureReference() {
    uploadIfNeeded();
    return texture_;
}

void ofImage::setUseTexture(bool use) {
    useTexture_ = use;
    // Turning textures off frees the GPU texture at once. Turning them on only marks it for
    // upload, so nothing reaches the GPU before the next draw or texture request.
    if (!use) {
        texture_.clear();
    } else {
        textureDirty_ = pixels_.isAllocated();
    }
}

void ofImage::resize(int w, int h) {
    if (w < 1 || h < 1 || !pixels_.isAllocated()) return;
    // The flag is set only when ofPixels reports that the resize took place.
    if (pixels_.resize(w, h)) {
        textureDirty_ = true;
    }
}

void ofImage::mirror(bool vertical, bool horizontal) {
    if (!pixels_.isAllocated()) return;
    pixels_.mirror(vertical, horizontal);
    textureDirty_ = true;
}

void ofImage::crop(int x, int y, int w, int h) {
    if (!pixels_.isAllocated()) return;
    pixels_.crop(x, y, w, h);
    if (!pixels_.isAllocated()) {
        clear();
        return;
    }
    textureDirty_ = true;
}

void ofImage::setImageType(ofImageType type) {
    // Maps the type to a channel count, e.g. OF_IMAGE_COLOR gives 3. Unknown types give 0 and are
    // ignored, as is a request for the current count.
    int c = type == OF_IMAGE_GRAYSCALE ? 1 : type == OF_IMAGE_COLOR ? 3 : type == OF_IMAGE_COLOR_ALPHA ? 4 : 0;
    if (!pixels_.isAllocated() || c == 0 || c == pixels_.getNumChannels()) return;
    pixels_.setNumChannels(c);
    textureDirty_ = true;
}

void ofImage::setColor(int x, int y, const ofColor& color) { pixels_.setColor(x, y, color); }
void ofImage::setColor(const ofColor& color) { pixels_.setColor(color); }
ofColor ofImage::getColor(int x, int y) const { return pixels_.getColor(x, y); }

void ofImage::update() {
    if (!pixels_.isAllocated()) return;
    textureDirty_ = true;
}

void ofImage::uploadIfNeeded() {
    // While textures are off the flag stays as it is, and nothing is uploaded.
    if (!textureDirty_ || !useTexture_) return;
    if (!pixels_.isAllocated()) {
        textureDirty_ = false;
        return;
    }
    // Without a context the texture only records its size; keep the upload
    // pending until a call made with a context.
    if (!ofgl::ready()) {
        // Four channels allocate GL_RGBA and anything else GL_RGB, because grey data is uploaded
        // as RGB below.
        texture_.allocate(pixels_.getWidth(), pixels_.getHeight(), pixels_.getNumChannels() == 4 ? GL_RGBA : GL_RGB);
        return;
    }
    if (pixels_.getNumChannels() == 1) {
        // Grey pictures are shown grey: upload them as RGB.
        ofPixels rgb = pixels_;
        rgb.setNumChannels(3);
        texture_.loadData(rgb);
    } else {
        texture_.loadData(pixels_);
    }
    textureDirty_ = false;
}

// Draws at the natural size, e.g. a 640x480 image at (10, 20) gives a 640x480 quad at z 0.
void ofImage::draw(float x, float y) { draw(x, y, 0.f, getWidth(), getHeight()); }

void ofImage::draw(float x, float y, float w, float h) { draw(x, y, 0.f, w, h); }

void ofImage::draw(float x, float y, float z, float w, float h) {
    if (!pixels_.isAllocated() || !useTexture_) return;
    uploadIfNeeded();
    // The draw is skipped whenever the texture still reports no allocation after the upload
    // attempt.
    if (!texture_.isAllocated()) return;
    texture_.draw(x, y, z, w, h);
}

void ofImage::grabScreen(int x, int y, int w, int h) {
    // Reading the window needs a context, so without one the current picture stays.
    if (!ofgl::ready()) return;
    ofPixels grabbed;
    ofGetWindowPixels(grabbed, x, y, w, h);
    // A failed or empty read leaves the current picture untouched. Otherwise the result is forced
    // to three channels before it replaces the picture.
    if (!grabbed.isAllocated()) return;
    grabbed.setNumChannels(3);
    pixels_ = std::move(grabbed);
    textureDirty_ = true;
}
