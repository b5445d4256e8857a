/*
 * Keeps up to `slots` pending copies in a ring, where first is the oldest and count the number
 * pending. request clamps the region, converts its top-based y to GL's bottom-based row and either
 * reads the back buffer straight into the slot's pixels or queues a blit into the slot's texture
 * framebuffer behind a fence. fetch takes the oldest slot and either swaps its pixels out or waits
 * on the fence and reads the texture back. generation, compared with ofgl::generation(), detects a
 * new context; the old context's names are then dropped without being deleted. Every step restores
 * the framebuffer, texture and scissor state it changed, so the caller's drawing state is
 * unaffected.
 */
#include "kit/ofWindowReader.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <utility>

#include "kit/ofGraphics.h"

ofWindowReader::~ofWindowReader() { clear(); }

// The ring's names are usable only while a context exists and it is the same one that created
// them.
bool ofWindowReader::live() const { return ofgl::ready() && generation == ofgl::generation(); }

void ofWindowReader::forgetOldContext() {
    // names of an earlier context mean nothing in this one
    for (Slot& s : ring) s = Slot();
    first = count = 0;
    // The renderer may differ in the new context, so the software check is made again.
    softwareRenderer = -1;
    generation = ofgl::generation();
}

void ofWindowReader::clear() {
    // GL objects are deleted only while their context is current; otherwise they are just
    // forgotten.
    const bool current = live();
    for (Slot& s : ring) {
        if (current) {
            if (s.fence) glDeleteSync(static_cast<GLsync>(s.fence));
            if (s.framebuffer) glDeleteFramebuffers(1, &s.framebuffer);
            if (s.texture) glDeleteTextures(1, &s.texture);
        }
        s = Slot();
    }
    first = count = 0;
}

bool ofWindowReader::readsDirectly() {
    // An explicit path wins. Otherwise the renderer string is checked once per context, with the
    // result cached in softwareRenderer.
    if (path != Path::automatic) return path == Path::direct;
    if (softwareRenderer < 0) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = renderer ? renderer : "";
        softwareRenderer = (name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                            name.find("Software Rasterizer") != std::string::npos)
                               ? 1
                               : 0;
    }
    return softwareRenderer == 1;
}

void ofWindowReader::queueCopy(Slot& s, int x0, int bottom, int width, int height) {
    GLint readBinding = 0, drawBinding = 0, textureBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    // The texture only grows. For example, a slot at 800x600 asked for 1024x400 becomes 1024x600,
    // and a later 640x480 copy reuses it.
    if (!s.texture || width > s.allocatedWidth || height > s.allocatedHeight) {
        if (!s.texture) glGenTextures(1, &s.texture);
        if (!s.framebuffer) glGenFramebuffers(1, &s.framebuffer);
        // The caller's bound texture is saved and restored around the reallocation.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBinding);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        s.allocatedWidth = std::max(width, s.allocatedWidth);
        s.allocatedHeight = std::max(height, s.allocatedHeight);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.allocatedWidth, s.allocatedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureBinding));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    }
    // The scissor test would clip the blit, so it is switched off for the copy and restored
    // afterwards.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
    // The region lands in the texture's lower-left corner, which is where fetch reads width x
    // height from.
    glBlitFramebuffer(x0, bottom, x0 + width, bottom + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush sends the fence to the GPU, so that ready() polling without the flush bit can see
    // it signalled.
    glFlush();
}

bool ofWindowReader::request(int x, int y, int w, int h) {
    if (!ofgl::ready()) return false;
    if (generation != ofgl::generation()) forgetOldContext();
    // When the ring is full, the request is refused and nothing is copied.
    if (count == slots) return false;
    int ww = 0, wh = 0;
    ofgl::windowFramebufferSize(ww, wh);
    // Long arithmetic keeps x + w from overflowing. For a window of 800x600, x=-10, y=550, w=h=100
    // gives x0=0, y0=550, x1=90, y1=600, so cw=90, ch=50 and bottom=0.
    const long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
    const long x1 = std::min<long>(static_cast<long>(x) + std::max(w, 0), ww);
    const long y1 = std::min<long>(static_cast<long>(y) + std::max(h, 0), wh);
    if (x1 <= x0 || y1 <= y0) return false;
    const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
    const GLint bottom = static_cast<GLint>(wh - y1);

    // This is the first free slot after the pending ones.
    Slot& s = ring[(first + count) % slots];
    s.width = cw;
    s.height = ch;
    s.direct = readsDirectly();
    if (s.direct) {
        // Reallocating only when the size changes lets the memory swapped in by fetch be reused.
        if (s.read.getWidth() != cw || s.read.getHeight() != ch || s.read.getNumChannels() != 4)
            s.read.allocate(cw, ch, 4);
        // A failed allocation returns false before count rises, so the slot stays free.
        if (!s.read.getData()) return false;
        GLint readBinding = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<GLint>(x0), bottom, cw, ch, GL_BGRA, GL_UNSIGNED_BYTE, s.read.getData());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    } else {
        queueCopy(s, static_cast<int>(x0), bottom, cw, ch);
    }
    count++;
    return true;
}

bool ofWindowReader::ready() {
    if (!count || !live()) return false;
    Slot& s = ring[first];
    if (!s.fence) return true;
    // A zero timeout makes this a poll. A direct slot has no fence and is ready at once.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(s.fence), 0, 0);
    return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
}

bool ofWindowReader::fetch(ofPixels& pixels) {
    if (!count) return false;
    if (!live()) {
        // Copies of a lost context cannot be read, so the copies are dropped and nothing is
        // returned.
        forgetOldContext();
        return false;
    }
    Slot& s = ring[first];
    // The slot is released before reading, but it is not reused until the next request, so s stays
    // valid.
    first = (first + 1) % slots;
    count--;
    if (s.direct) {
        // the caller's memory goes to the slot for a later copy
        std::swap(pixels, s.read);
        return true;
    }
    if (s.fence) {
        // normally long done a frame later; otherwise wait for it (at most a second)
        GLsync sync = static_cast<GLsync>(s.fence);
        glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(sync);
        // The fence is removed so that a reused slot starts without one; queueCopy sets a new one.
        s.fence = nullptr;
    }
    GLint readBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The pixels take the requested size, not the possibly larger texture size.
    if (pixels.getWidth() != s.width || pixels.getHeight() != s.height || pixels.getNumChannels() != 4)
        pixels.allocate(s.width, s.height, 4);
    unsigned char* data = pixels.getData();
    if (data) glReadPixels(0, 0, s.width, s.height, GL_BGRA, GL_UNSIGNED_BYTE, data);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    // The slot has been consumed even when the allocation gave no memory.
    return data != nullptr;
}
