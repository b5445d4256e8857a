/*
 * Reads a frame buffer back without stalling: request binds a pixel pack buffer, queues
 * glGetTexImage of the buffer's colour texture into it and places a fence; fetch waits on that
 * fence, maps the buffer and copies it out. The generation field ties pbo and fence to one GL
 * context, and names from an earlier context are forgotten, never deleted. The pixel buffer is
 * reused across requests and reallocated only when the byte count changes.
 */
#include "kit/ofFboReader.h"

#include <GL/glew.h>

#include <cstring>

#include "kit/ofFbo.h"
#include "kit/ofGraphics.h"
#include "kit/ofPixels.h"

ofFboReader::~ofFboReader() { clear(); }

void ofFboReader::clear() {
    // Deleted only in the context that made them.
    const bool live = ofgl::ready() && generation == ofgl::generation();
    if (live) {
        if (fence) glDeleteSync(static_cast<GLsync>(fence));
        if (pbo) glDeleteBuffers(1, &pbo);
    }
    fence = nullptr;
    pbo = 0;
    capacity = 0;
    width = height = 0;
}

void ofFboReader::request(const ofFbo& fbo) {
    if (!ofgl::ready() || !fbo.isAllocated()) return;
    // getFboName builds the GL objects if needed; 0 means there is nothing to copy from.
    if (!fbo.getFboName()) return;
    if (generation != ofgl::generation()) {
        // names of an earlier context mean nothing in this one
        fence = nullptr;
        pbo = 0;
        capacity = 0;
        generation = ofgl::generation();
    }
    // A pending copy is replaced: its fence is dropped and the new copy writes over the same pixel
    // buffer.
    if (fence) {
        glDeleteSync(static_cast<GLsync>(fence));
        fence = nullptr;
    }
    width = static_cast<int>(fbo.getWidth());
    height = static_cast<int>(fbo.getHeight());
    // For example 640x480 gives 1228800 bytes.
    const int bytes = width * height * 4;
    if (!pbo) glGenBuffers(1, &pbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
    if (bytes != capacity) {
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        capacity = bytes;
    }
    // from the colour texture: on Mesa's software renderer a copy made here with glReadPixels let
    // the next drawing into the buffer go missing
    const unsigned int texture = fbo.getTextureReference().getTextureId();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer is offset 0 into it, so the call queues the copy
    // instead of waiting for it.
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(previous));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush sends the queued copy and fence to the GPU, so the fence can signal before fetch
    // waits on it.
    glFlush();
}

bool ofFboReader::fetch(ofPixels& pixels) {
    if (!fence) return false;
    // The context changed since the request, so the fence means nothing here and is dropped
    // without deleting it.
    if (!ofgl::ready() || generation != ofgl::generation()) {
        fence = nullptr;
        return false;
    }
    GLsync sync = static_cast<GLsync>(fence);
    // normally long done a frame later; otherwise wait for it (at most a second)
    glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    glDeleteSync(sync);
    fence = nullptr;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
    const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, capacity, GL_MAP_READ_BIT);
    bool ok = false;
    if (data) {
        pixels.allocate(width, height, 4);
        if (pixels.getData()) {
            // capacity is width * height * 4 from the same request, the size of the pixels just
            // allocated.
            std::memcpy(pixels.getData(), data, static_cast<size_t>(capacity));
            ok = true;
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}
