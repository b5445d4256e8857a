#include "ofFbo.h"

#include <GL/glew.h>

#include <iostream>

#include "ofGraphics.h"
#include "ofPixels.h"
#include "ofShader.h"

namespace {
int nextFboId = 1;
}

ofFbo::ofFbo() : id(nextFboId++) {}

ofFbo::~ofFbo() {
    while (beginDepth > 0) end();
    releaseGL();
}

void ofFbo::releaseGL() {
    if (fbo && ofgl::ready() && generation == ofgl::generation()) glDeleteFramebuffers(1, &fbo);
    fbo = 0;
    generation = 0;
}

bool ofFbo::ensureGL() {
    if (!isAllocated() || !ofgl::ready()) return false;
    if (fbo && generation == ofgl::generation()) return true;
    fbo = 0;
    const GLint internal = internalFormat == GL_RGB ? GL_RGB8 : GL_RGBA8;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_RECTANGLE, tex);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, width, height, 0, internal == GL_RGB8 ? GL_RGB : GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);

    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // New memory starts transparent black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, ofgl::currentTargetFbo());
    const bool flip = texture.getTextureData().bFlipTexture;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::cerr << "[kit] frame buffer " << width << "x" << height << " is incomplete (0x" << std::hex << status
                  << std::dec << ")" << std::endl;
        glDeleteFramebuffers(1, &name);
        glDeleteTextures(1, &tex);
        texture.adoptHandle(0, width, height, internal, flip);
        return false;
    }
    fbo = name;
    generation = ofgl::generation();
    texture.adoptHandle(tex, width, height, internal, flip);
    return true;
}

void ofFbo::allocate(int w, int h, int glInternalFormat, int /*numSamples*/) {
    while (beginDepth > 0) end();
    releaseGL();
    texture.clear();  // copies of the old texture keep their picture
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
    internalFormat = (glInternalFormat == GL_RGB || glInternalFormat == GL_RGB8) ? GL_RGB : GL_RGBA;
    texture.adoptHandle(0, width, height, internalFormat, true);
    ensureGL();
}

void ofFbo::clear() {
    while (beginDepth > 0) end();
    releaseGL();
    texture.clear();
    width = height = 0;
}

void ofFbo::begin(bool setupScreen) {
    if (!isAllocated()) return;
    if (!ensureGL() && ofgl::ready()) return;  // failed buffer: draw nowhere rather than into the window
    ofgl::pushTarget(fbo, id, width, height, setupScreen);
    ++beginDepth;
}

void ofFbo::end() {
    if (beginDepth <= 0) return;
    --beginDepth;
    ofgl::popTarget();
}

void ofFbo::draw(float x, float y) const { draw(x, y, 0, getWidth(), getHeight()); }
void ofFbo::draw(float x, float y, float w, float h) const { draw(x, y, 0, w, h); }
void ofFbo::draw(float x, float y, float z, float w, float h) const {
    if (!isAllocated()) return;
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
    pixels.allocate(width, height, 4);
    if (!pixels.getData()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.getData());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ofgl::currentTargetFbo());
    if (ofgl::currentTargetFbo() == 0) glReadBuffer(GL_BACK);
}

unsigned int ofFbo::getFboName() const { return const_cast<ofFbo*>(this)->ensureGL() ? fbo : 0; }

// ---------------------------------------------------------------------------------------------
// Counting draw: a copy program that also counts the see-through texels it reads.

namespace {

// The colour is computed exactly as the kit's default texture program does. Each fragment also
// checks the texel its sample point lies in: at a scale of 1 or more every texel is checked.
const char* kCountFrag = R"(#version 150
#extension GL_ARB_shader_atomic_counters : require
uniform sampler2DRect tex0;
uniform vec4 globalColor;
layout(binding = 0, offset = 0) uniform atomic_uint seeThrough;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;
void main() {
    vec4 c = texture(tex0, texCoordVarying);
    ivec2 p = clamp(ivec2(floor(texCoordVarying)), ivec2(0), textureSize(tex0) - ivec2(1));
    if (c.a < 1.0 || texelFetch(tex0, p).a < 1.0) atomicCounterIncrement(seeThrough);
    fragColor = texture(tex0, texCoordVarying) * colorVarying * globalColor;
}
)";

struct SeeThroughCounter {
    ofShader program;
    GLuint buffer = 0;
    unsigned bufferGeneration = 0;
    unsigned triedGeneration = 0;
};

SeeThroughCounter& seeThroughCounter() {
    static SeeThroughCounter counter;
    return counter;
}

}  // namespace

bool ofFbo::drawCountingSeeThrough(float x, float y, float w, float h, bool& opaque) const {
    opaque = false;
    if (!ofgl::ready() || !(GLEW_VERSION_4_2 || GLEW_ARB_shader_atomic_counters)) return false;
    SeeThroughCounter& c = seeThroughCounter();
    const unsigned generation = ofgl::generation();
    if (!c.program.isLoaded()) {
        if (c.triedGeneration == generation) return false;  // failed once in this context: not again
        c.triedGeneration = generation;
        if (!c.program.loadFromSource(ofgl::defaultVertexSource(), kCountFrag, "roadCount")) return false;
    }
    if (!c.buffer || c.bufferGeneration != generation) {
        glGenBuffers(1, &c.buffer);
        glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, c.buffer);
        glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof(GLuint), nullptr, GL_DYNAMIC_READ);
        c.bufferGeneration = generation;
    }
    const GLuint zero = 0;
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, c.buffer);
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof(GLuint), &zero);
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, c.buffer);
    c.program.begin();
    draw(x, y, w, h);
    c.program.end();
    glMemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT);
    GLuint seeThrough = 1;
    glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof(GLuint), &seeThrough);
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, 0);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
    opaque = seeThrough == 0;
    return true;
}
