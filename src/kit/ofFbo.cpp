/*
 * Manages an off-screen colour target whose GL texture and frame buffer are made lazily by
 * ensureGL on first use and made again whenever the GL context generation changes. allocate and
 * clear only record size and format and release old objects; begin, draw, getTextureReference,
 * readToPixels and getFboName each go through ensureGL first. begin and end push and pop the
 * target on the ofgl target stack and count nesting in beginDepth, which the destructor, allocate
 * and clear unwind before releasing. Frame buffer and texture bindings changed here are put back
 * afterwards, so these calls can happen in the middle of a pass.
 */
#include "kit/ofFbo.h"

#include <GL/glew.h>

#include <iostream>

#include "kit/ofGraphics.h"
#include "kit/ofPixels.h"
#include "kit/ofShader.h"

namespace {
// Shared by all buffers; ids start at 1, so 0 stays free to mean the window in the draw log.
int nextFboId = 1;
}

ofFbo::ofFbo() : id(nextFboId++) {}

// Ends any open begins first, so the target stack no longer holds this buffer, then releases its
// GL objects.
ofFbo::~ofFbo() {
    while (beginDepth > 0) end();
    releaseGL();
}

void ofFbo::releaseGL() {
    // Names are deleted only in the context that made them; names from an earlier or absent
    // context are just forgotten.
    if (ofgl::ready() && generation == ofgl::generation()) {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    }
    fbo = 0;
    depthBuffer = 0;
    generation = 0;
}

bool ofFbo::ensureGL() {
    if (!isAllocated() || !ofgl::ready()) return false;
    // Done when a frame buffer exists from the current context generation; otherwise everything is
    // built again below.
    if (fbo && generation == ofgl::generation()) return true;
    fbo = 0;
    depthBuffer = 0;  // names of an earlier context
    // Counts as a write because the rebuilt texture starts cleared and differs from whatever an
    // earlier context held.
    ++writeCount;  // a fresh, cleared picture
    // Only RGB maps to RGB8; every other recorded format gets RGBA8.
    const GLint internal = internalFormat == GL_RGB ? GL_RGB8 : GL_RGBA8;
    // made on first use, possibly in the middle of a pass: the texture bound on the active unit
    // stays as it was
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &boundTexture);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_RECTANGLE, tex);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, width, height, 0, internal == GL_RGB8 ? GL_RGB : GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(boundTexture));

    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // New memory starts transparent black.
        GLfloat clearColour[4] = {0, 0, 0, 0};
        // The caller's clear colour is saved and restored, so the one-off clear to transparent
        // black leaves GL state as it was.
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    }
    // Rebinds the target that is current, since the build may happen while another buffer is being
    // drawn into.
    glBindFramebuffer(GL_FRAMEBUFFER, ofgl::currentTargetFbo());
    const bool flip = texture.getTextureData().bFlipTexture;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::cerr << "[kit] frame buffer " << width << "x" << height << " is incomplete (0x" << std::hex << status
                  << std::dec << ")" << std::endl;
        glDeleteFramebuffers(1, &name);
        glDeleteTextures(1, &tex);
        // The texture gets handle 0 but keeps its size; fbo stays 0, so the next call to ensureGL
        // tries the build again.
        texture.adoptHandle(0, width, height, internal, flip);
        return false;
    }
    fbo = name;
    generation = ofgl::generation();
    texture.adoptHandle(tex, width, height, internal, flip);
    return true;
}

bool ofFbo::attachDepth() {
    // A refusal is remembered, so the driver is asked once per allocation; allocate resets the
    // flag.
    if (!ensureGL() || depthRefused) return false;
    // ensureGL zeroes depthBuffer whenever it rebuilds, so a new context gets a new depth buffer
    // here.
    if (depthBuffer) return true;
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // new memory starts at the far plane
        GLfloat clearDepth = 1;
        // Same save, clear and restore as for colour, with the far plane at depth 1.
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        glClearDepth(1);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(clearDepth);
    } else {
        // the colour attachment alone still works: drawing goes on untested
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &depth);
        depth = 0;
        depthRefused = true;
        std::cerr << "[kit] frame buffer " << width << "x" << height << " cannot have a depth buffer (0x" << std::hex
                  << status << std::dec << ")" << std::endl;
    }
    // This buffer's frame buffer was bound only to attach the depth buffer; the current target is
    // bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, ofgl::currentTargetFbo());
    depthBuffer = depth;
    return depth != 0;
}

void ofFbo::allocate(int w, int h, int glInternalFormat, int /*numSamples*/) {
    while (beginDepth > 0) end();
    // Counted before anything else, so a reader comparing counts sees a change even when the new
    // size is rejected.
    ++writeCount;
    releaseGL();
    depthRefused = false;
    texture.clear();  // copies of the old texture keep their picture
    // Sides from 1 up to the GL limit are accepted; for example 0x100 or a side above maxSize
    // leaves the buffer empty, with a message only for the oversized case.
    const int maxSize = ofgl::maxTextureSize();
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) {
        if (w > maxSize || h > maxSize)
            std::cerr << "[kit] frame buffer size " << w << "x" << h << " is beyond the GL limit; left empty"
                      << std::endl;
        width = height = 0;
        return;
    }
    width = w;
    height = h;
    // GL_RGB or GL_RGB8 give RGB; any other value gives RGBA.
    internalFormat = (glInternalFormat == GL_RGB || glInternalFormat == GL_RGB8) ? GL_RGB : GL_RGBA;
    // The GL texture and frame buffer are made on first use (begin, draw, texture, read): a buffer
    // that no step touches costs no memory, and its first use finds it cleared as if made here.
    texture.adoptHandle(0, width, height, internalFormat, true);
}

void ofFbo::clear() {
    while (beginDepth > 0) end();
    ++writeCount;
    releaseGL();
    texture.clear();
    width = height = 0;
}

void ofFbo::begin(bool setupScreen) {
    if (!isAllocated()) return;
    ++writeCount;
    // Without a context the target is still pushed, with frame buffer 0; only a failed build with
    // a context returns here, leaving beginDepth unchanged so the matching end does nothing.
    if (!ensureGL() && ofgl::ready()) return;  // failed buffer: draw nowhere rather than into the window
    ofgl::pushTarget(fbo, this, id, width, height, setupScreen);
    ++beginDepth;
}

void ofFbo::end() {
    // Unmatched end calls are ignored, so this buffer never pops more targets than it pushed.
    if (beginDepth <= 0) return;
    --beginDepth;
    ofgl::popTarget();
}

void ofFbo::draw(float x, float y) const { draw(x, y, 0, getWidth(), getHeight()); }
void ofFbo::draw(float x, float y, float w, float h) const { draw(x, y, 0, w, h); }
void ofFbo::draw(float x, float y, float z, float w, float h) const {
    if (!isAllocated()) return;
    // Builds the GL objects if needed; when the build fails the texture holds handle 0.
    const_cast<ofFbo*>(this)->ensureGL();
    texture.draw(x, y, z, w, h);
}

ofTexture& ofFbo::getTextureReference() {
    ensureGL();
    return texture;
}

const ofTexture& ofFbo::getTextureReference() const {
    const_cast<ofFbo*>(this)->ensureGL();
    return texture;
}

void ofFbo::readToPixels(ofPixels& pixels) const {
    if (!const_cast<ofFbo*>(this)->ensureGL()) {
        pixels.clear();
        return;
    }
    // Four bytes per pixel with pack alignment 1, so rows have no padding; if the allocation
    // yields no data nothing is read.
    pixels.allocate(width, height, 4);
    if (!pixels.getData()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.getData());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ofgl::currentTargetFbo());
    // Back on the window, reading goes to the back buffer again.
    if (ofgl::currentTargetFbo() == 0) glReadBuffer(GL_BACK);
}

// 0 without a context or when the build fails.
unsigned int ofFbo::getFboName() const { return const_cast<ofFbo*>(this)->ensureGL() ? fbo : 0; }
