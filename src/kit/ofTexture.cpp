/*
 * Keeps a rectangle texture's size and format in texData and its GL name in a shared Handle, and
 * creates the GL texture lazily through ensureGL the first time a call needs it while a context is
 * ready. allocate drops the handle and records the new size. loadData goes through upload, which
 * reallocates on a size or format change and then fills the texture with glTexSubImage2D. Draws
 * turn picture coordinates into texel coordinates, honouring bFlipTexture, and hand one quad to
 * ofgl::drawArrays.
 */
#include "kit/ofTexture.h"

#include <GL/glew.h>

#include <iostream>

#include "kit/ofGraphics.h"
#include "kit/ofPixels.h"

// Owns one GL texture name together with the ofgl generation it was created in. The destructor
// deletes the name only while that generation is still the ready one, so a name left over from an
// earlier generation is never deleted.
struct ofTexture::Handle {
    GLuint name = 0;
    unsigned generation = 0;
    bool loaded = false;  // loadData has filled it
    Handle(GLuint n, unsigned g) : name(n), generation(g) {}
    ~Handle() {
        if (name && ofgl::ready() && ofgl::generation() == generation) glDeleteTextures(1, &name);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

namespace {

// Maps input formats to a sized format: GL_RGB8, GL_R8, GL_R32F, or GL_RGBA8 for anything else,
// including GL_RGBA and 0.
GLint normaliseInternal(int fmt) {
    switch (fmt) {
        case GL_RGB:
        case GL_RGB8: return GL_RGB8;
        case GL_LUMINANCE:
        case GL_RED:
        case GL_R8: return GL_R8;
        case GL_R32F: return GL_R32F;
        default: return GL_RGBA8;
    }
}

// Picks the client format matching a sized internal format for uploads: one red channel for GL_R8
// and GL_R32F.
GLenum uploadFormatOf(GLint internal) {
    switch (internal) {
        case GL_RGB8: return GL_RGB;
        case GL_R8:
        case GL_R32F: return GL_RED;
        default: return GL_RGBA;
    }
}

}  // namespace

// Returns true once a name of the current generation exists, and creates one when it is missing or
// stale. The new storage is sized from texData but receives no data, so its contents stay
// undefined until upload. Fails with an empty size or no ready context.
bool ofTexture::ensureGL() const {
    if (texData.width <= 0 || texData.height <= 0 || !ofgl::ready()) return false;
    if (handle && handle->name && handle->generation == ofgl::generation()) return true;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    const GLint internal = normaliseInternal(texData.glInternalFormat);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, texData.width, texData.height, 0, uploadFormatOf(internal),
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // One-channel byte textures are swizzled to (r, r, r, 1), so they sample as grey with full
    // alpha rather than as red.
    if (internal == GL_R8) {
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    // Replacing the shared pointer drops only this object's share of an older handle; copies keep
    // theirs.
    handle = std::make_shared<Handle>(name, ofgl::generation());
    texData.textureID = name;
    texData.textureTarget = GL_TEXTURE_RECTANGLE;
    return true;
}

void ofTexture::allocate(int w, int h, int glInternalFormat) {
    // A width or height of 0 clears the texture silently, while a size beyond maxTextureSize()
    // logs first and then clears.
    if (w <= 0 || h <= 0 || w > ofgl::maxTextureSize() || h > ofgl::maxTextureSize()) {
        if (w > ofgl::maxTextureSize() || h > ofgl::maxTextureSize())
            std::cerr << "[kit] texture size " << w << "x" << h << " is beyond the GL limit" << std::endl;
        clear();
        return;
    }
    // Dropping the handle first makes ensureGL create a new name rather than reuse the old one at
    // the old size.
    handle.reset();
    texData.width = w;
    texData.height = h;
    texData.glInternalFormat = normaliseInternal(glInternalFormat);
    texData.textureID = 0;
    texData.textureTarget = GL_TEXTURE_RECTANGLE;
    texData.bFlipTexture = false;
    // Without a ready context this does nothing, and GL creation waits for the next ensureGL.
    ensureGL();
}

void ofTexture::loadData(const unsigned char* data, int w, int h, int glFormat) {
    upload(data, w, h, normaliseInternal(glFormat), GL_UNSIGNED_BYTE);
}

void ofTexture::loadData(const float* values, int w, int h) { upload(values, w, h, GL_R32F, GL_FLOAT); }

void ofTexture::upload(const void* data, int w, int h, int internal, unsigned int glType) {
    if (!data || w <= 0 || h <= 0) return;
    // A missing handle also triggers allocation, so the first upload, or one after clear, always
    // creates fresh storage.
    if (w != texData.width || h != texData.height || internal != texData.glInternalFormat || !handle)
        allocate(w, h, internal);
    // allocate clears the texture for a refused size, so the width no longer matches and the
    // upload stops here.
    if (texData.width != w || texData.height != h) return;  // refused size
    texData.bFlipTexture = false;
    if (!ensureGL()) return;
    glBindTexture(GL_TEXTURE_RECTANGLE, handle->name);
    // Rows are tightly packed. With the default 4-byte alignment, an RGB row 5 pixels wide (15
    // bytes) would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, uploadFormatOf(internal), glType, data);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    // The flag lives on this handle, so holdsLoadedData turns false as soon as a new handle
    // replaces it.
    handle->loaded = true;
}

void ofTexture::loadData(const ofPixels& pixels) {
    // The channel count picks the format: 4 gives RGBA, 3 gives RGB, and any other count is
    // uploaded as one channel.
    int fmt = pixels.getNumChannels() == 4 ? GL_RGBA : (pixels.getNumChannels() == 3 ? GL_RGB : GL_RED);
    loadData(pixels.getData(), pixels.getWidth(), pixels.getHeight(), fmt);
}

void ofTexture::clear() {
    handle.reset();
    texData = ofTextureData();
}

bool ofTexture::isAllocated() const { return texData.width > 0 && texData.height > 0; }

bool ofTexture::holdsLoadedData() const {
    return handle && handle->loaded && ofgl::ready() && handle->generation == ofgl::generation();
}

float ofTexture::getWidth() const { return static_cast<float>(texData.width); }
float ofTexture::getHeight() const { return static_cast<float>(texData.height); }

unsigned int ofTexture::getTextureId() const { return ensureGL() ? handle->name : 0; }

void ofTexture::draw(float x, float y) const { draw(x, y, 0, getWidth(), getHeight()); }
void ofTexture::draw(float x, float y, float w, float h) const { draw(x, y, 0, w, h); }
void ofTexture::draw(float x, float y, float z, float w, float h) const {
    drawSubsection(x, y, z, w, h, 0, 0, getWidth(), getHeight());
}

void ofTexture::drawSubsection(float x, float y, float w, float h, float sx, float sy, float sw, float sh) const {
    drawSubsection(x, y, 0, w, h, sx, sy, sw, sh);
}

void ofTexture::drawSubsection(float x, float y, float z, float w, float h, float sx, float sy, float sw,
                               float sh) const {
    if (!isAllocated()) return;
    // When no GL name can be made, name 0 is passed on to drawArrays.
    const GLuint name = ensureGL() ? handle->name : 0;
    // Source rows counted from the picture's top; a flipped texture stores the top row last.
    const float H = getHeight();
    // Example: on a flipped texture with H = 100, sy = 10 and sh = 20, t0 is 90 and t1 is 70, so
    // picture rows 10..30 are read from stored rows 90..70.
    const float t0 = texData.bFlipTexture ? H - sy : sy;
    const float t1 = texData.bFlipTexture ? H - (sy + sh) : sy + sh;
    const float s0 = sx, s1 = sx + sw;
    // The corners run (x,y), (x+w,y), (x+w,y+h), (x,y+h) as a fan, and st lists the matching texel
    // corners in the same order.
    const float xyz[12] = {x, y, z, x + w, y, z, x + w, y + h, z, x, y + h, z};
    const float st[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    ofgl::drawArrays(GL_TRIANGLE_FAN, xyz, 4, st, nullptr, name, "texture");
}

void ofTexture::bind(int unit) const {
    // Units outside 0..15 are ignored. The active unit goes back to 0 afterwards, and ofgl records
    // which name sits on which unit.
    if (unit < 0 || unit > 15 || !ensureGL()) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE, handle->name);
    glActiveTexture(GL_TEXTURE0);
    ofgl::setBoundTexture(handle->name, unit);
}

void ofTexture::unbind(int unit) const {
    if (unit < 0 || unit > 15 || !ofgl::ready()) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTexture(GL_TEXTURE0);
    ofgl::setBoundTexture(0, unit);
}

bool ofTexture::readToPixels(ofPixels& pixels) const {
    if (!ensureGL()) return false;
    // The output always has four channels, whatever the internal format.
    pixels.allocate(texData.width, texData.height, 4);
    if (!pixels.getData()) return false;
    glBindTexture(GL_TEXTURE_RECTANGLE, handle->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.getData());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return true;
}

void ofTexture::adoptHandle(unsigned int glName, int w, int h, int glInternalFormat, bool flip) {
    // A zero name leaves no handle, so a later ensureGL creates a texture of its own at the given
    // size. A nonzero name is stamped with the current generation and is deleted when the last
    // copy releases it.
    handle = glName ? std::make_shared<Handle>(glName, ofgl::generation()) : nullptr;
    texData.width = w;
    texData.height = h;
    texData.glInternalFormat = normaliseInternal(glInternalFormat);
    texData.textureID = glName;
    texData.textureTarget = GL_TEXTURE_RECTANGLE;
    texData.bFlipTexture = flip;
}
