#pragma once
// Frame buffer with one colour attachment (RGBA8 or RGB8 rectangle texture; no stencil, no
// multisampling). A side of 0 (or less, or above GL_MAX_TEXTURE_SIZE) makes it empty: no GL
// objects, begin/end/draw do nothing. Not copyable.
//
// Depth: a buffer gets a 24-bit depth attachment the first time depth testing is turned on while it
// is the target (ofEnableDepthTest), cleared to the far plane; from then on clearing the buffer
// clears its depth too. Only the buffers that something draws depth tested into pay for one.
//
// begin() makes it the target with a y-down perspective screen of its size; end() restores the
// previous target, viewport and matrices. begin/end nest to any depth. Beginning never clears.
// Memory is GL order (bottom row first); the colour texture carries the flip flag (true), so a plain
// draw shows the picture upright. allocate() only records the size: the GL objects are made, and
// cleared to transparent black, on first use, so a buffer that is never used costs no memory.

#include "kit/ofTexture.h"

class ofPixels;

class ofFbo {
public:
    ofFbo();
    ~ofFbo();
    ofFbo(const ofFbo&) = delete;
    ofFbo& operator=(const ofFbo&) = delete;

    // glInternalFormat OF_FORMAT_RGBA (default) or OF_FORMAT_RGB; numSamples is ignored (no multisampling).
    void allocate(int w, int h, int glInternalFormat = OF_FORMAT_RGBA, int numSamples = 0);
    void clear();  // releases GL objects; becomes empty

    bool isAllocated() const { return width > 0 && height > 0; }
    float getWidth() const { return static_cast<float>(width); }
    float getHeight() const { return static_cast<float>(height); }

    // setupScreen = true replaces projection and modelview with the perspective screen of the buffer;
    // false keeps the current matrices.
    void begin(bool setupScreen = true);
    void end();
    bool isBound() const { return beginDepth > 0; }
    // Counts every begin, allocate and clear: a picture read twice under the same count is the same
    // picture (every draw into the buffer happens between a begin and its end).
    unsigned long long getWriteCount() const { return writeCount; }

    void draw(float x, float y) const;
    void draw(float x, float y, float w, float h) const;
    void draw(float x, float y, float z, float w, float h) const;

    ofTexture& getTextureReference();
    const ofTexture& getTextureReference() const;
    ofTexture& getTexture() { return getTextureReference(); }

    // RGBA, rows in GL order (row 0 = bottom of the picture as shown). Empty pixels when empty or
    // without a context.
    void readToPixels(ofPixels& pixels) const;

    // Kit use (ofEnableDepthTest): gives the buffer its depth attachment when it has none; false when
    // it cannot have one (empty, no context, refused by the driver).
    bool attachDepth();
    bool hasDepth() const { return depthBuffer != 0; }

    // Serial number of this frame buffer (1, 2, 3 ...), used by the draw log.
    int getId() const { return id; }
    unsigned int getFboName() const;  // GL name in the current context (0 when none)

private:
    bool ensureGL();
    void releaseGL();

    int id;
    int width = 0, height = 0;
    int internalFormat = OF_FORMAT_RGBA;
    unsigned int fbo = 0;
    unsigned int depthBuffer = 0;  // render buffer, 0 until depth testing first asks for it
    bool depthRefused = false;     // the driver refused one: not asked again (one log line)
    unsigned int generation = 0;
    int beginDepth = 0;
    unsigned long long writeCount = 0;
    ofTexture texture;
};
