#pragma once
// Rectangle texture (GL_TEXTURE_RECTANGLE, coordinates in pixels), RGBA8 or RGB8, linear filtering,
// clamped edges; or a table of floats (one 32-bit float channel) that programs read with texelFetch.
// Copies share the GL texture; the last holder deletes it.
//
// Orientation: picture data is uploaded top row first and carries no flip flag; frame-buffer textures
// hold GL order (bottom row first) and carry bFlipTexture = true. Every draw honours the flag, so a
// plain draw shows the picture upright. Negative draw sizes mirror.
//
// With no current context the object still records its size; GL work waits for the next call made
// with a context.

#include <memory>

class ofPixels;

// Pixel formats of textures and frame buffers. They are the GL numbers the kit hands on, named here so
// that code outside the kit never spells a GL number.
enum ofPixelFormatGL : int {
    OF_FORMAT_RGBA = 0x1908,       // GL_RGBA
    OF_FORMAT_RGB = 0x1907,        // GL_RGB
    OF_FORMAT_LUMINANCE = 0x1909,  // GL_LUMINANCE (one channel, uploads only)
    OF_FORMAT_R32F = 0x822E,       // GL_R32F (one float channel, tables of values)
};

struct ofTextureData {
    bool bFlipTexture = false;
    unsigned int textureID = 0;
    int width = 0, height = 0;
    int glInternalFormat = 0;  // GL_RGBA8 / GL_RGB8 / GL_R8 / GL_R32F (GL_RGBA / GL_RGB accepted on input)
    int textureTarget = 0;     // GL_TEXTURE_RECTANGLE once allocated
};

class ofTexture {
public:
    ofTexture() = default;
    ofTexture(const ofTexture&) = default;
    ofTexture& operator=(const ofTexture&) = default;
    ofTexture(ofTexture&&) = default;
    ofTexture& operator=(ofTexture&&) = default;
    ~ofTexture() = default;

    // Sizes of 0 or less, or above GL_MAX_TEXTURE_SIZE, leave the texture cleared (one log line for
    // oversize). Re-allocating gives this object a new GL texture; copies keep the old one.
    void allocate(int w, int h, int glInternalFormat);
    // Uploads w x h pixels, top row first, GL_RGBA or GL_RGB (or GL_LUMINANCE/GL_RED for one channel);
    // allocates at that size when needed; sets the flip flag to false.
    void loadData(const unsigned char* data, int w, int h, int glFormat);
    void loadData(const ofPixels& pixels);
    // Uploads w x h floats (one channel, GL_R32F, row 0 first), exactly as given: a table that a
    // program reads by texelFetch (at whole texel coordinates, so unfiltered). Allocates as above.
    void loadData(const float* values, int w, int h);
    void clear();

    bool isAllocated() const;
    // True when the texture of the current context holds what the last loadData put there. A new
    // context (or an allocate) leaves an empty texture behind: a caller that uploads only on change
    // uploads again then.
    bool holdsLoadedData() const;
    float getWidth() const;
    float getHeight() const;
    ofTextureData& getTextureData() { return texData; }
    const ofTextureData& getTextureData() const { return texData; }
    // GL name valid in the current context (0 when none).
    unsigned int getTextureId() const;

    // With the default program the picture is filtered linearly; where its texels land on pixels one
    // to one (whole-pixel position, own size, unturned, also mirrored) the lookup is by nearest,
    // which gives the same colours for less work.
    void draw(float x, float y) const;
    void draw(float x, float y, float w, float h) const;
    void draw(float x, float y, float z, float w, float h) const;
    // Draws the source rectangle (sx, sy, sw, sh), in picture pixels from the picture's top-left
    // corner, into (x, y, w, h).
    void drawSubsection(float x, float y, float w, float h, float sx, float sy, float sw, float sh) const;
    void drawSubsection(float x, float y, float z, float w, float h, float sx, float sy, float sw,
                        float sh) const;

    void bind(int unit = 0) const;
    void unbind(int unit = 0) const;

    // Reads the texture into RGBA pixels in memory order (row 0 = first row stored).
    bool readToPixels(ofPixels& pixels) const;

    // Number of ofTexture objects sharing this GL texture (0 when none).
    long useCount() const { return handle ? handle.use_count() : 0; }

    // Internal: the kit's frame buffer attaches its own GL texture.
    void adoptHandle(unsigned int glName, int w, int h, int glInternalFormat, bool flip);

    struct Handle;

private:
    bool ensureGL() const;
    // Uploads w x h texels of `internal` format given as glType values, allocating when needed.
    void upload(const void* data, int w, int h, int internal, unsigned int glType);
    // GL names are made lazily, also from const draws.
    mutable ofTextureData texData;
    mutable std::shared_ptr<Handle> handle;
};
