#pragma once
// CPU pictures and image files (FreeImage).
//
// ofPixels: 8-bit samples, 1, 3 or 4 channels (grey, RGB, RGBA), rows top
// first unless a caller says otherwise (frame-buffer reads are GL order).
// Sizes: 1..16384 per edge; anything else gives an empty object.

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kit/ofColor.h"
#include "kit/ofFileUtils.h"

enum ofImageType {
    OF_IMAGE_GRAYSCALE = 0x00,
    OF_IMAGE_COLOR = 0x01,
    OF_IMAGE_COLOR_ALPHA = 0x02,
    OF_IMAGE_UNDEFINED = 0x03
};

enum ofImageQualityType {
    OF_IMAGE_QUALITY_BEST,
    OF_IMAGE_QUALITY_HIGH,
    OF_IMAGE_QUALITY_MEDIUM,
    OF_IMAGE_QUALITY_LOW,
    OF_IMAGE_QUALITY_WORST
};

enum ofImageFormat {
    OF_IMAGE_FORMAT_BMP,
    OF_IMAGE_FORMAT_JPEG,
    OF_IMAGE_FORMAT_PNG,
    OF_IMAGE_FORMAT_TIFF,
    OF_IMAGE_FORMAT_GIF,
    OF_IMAGE_FORMAT_JP2,
    OF_IMAGE_FORMAT_TARGA
};

constexpr int OF_MAX_IMAGE_EDGE = 16384;

// An allocator whose growth leaves new bytes as the memory held them: a picture is cleared where a
// caller asks for it (ofPixels::allocate), and not where every byte is written before it is read.
template <class T>
struct ofUnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = ofUnclearedAllocator<U>;
    };
    ofUnclearedAllocator() = default;
    template <class U>
    ofUnclearedAllocator(const ofUnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

class ofPixels {
public:
    ofPixels() = default;

    // w, h outside 1..16384 or channels outside {1, 3, 4} give an empty object.
    // New pixels are zero (transparent black).
    void allocate(int w, int h, int channels);
    void allocate(int w, int h, ofImageType type);
    // Copies w*h*channels bytes (top row first).
    void setFromPixels(const unsigned char* data, int w, int h, int channels);
    void setFromPixels(const unsigned char* data, int w, int h, ofImageType type);
    void clear();

    unsigned char* getData() { return data_.empty() ? nullptr : data_.data(); }
    const unsigned char* getData() const { return data_.empty() ? nullptr : data_.data(); }
    unsigned char* getPixels() { return getData(); }
    const unsigned char* getPixels() const { return getData(); }
    unsigned char& operator[](std::size_t i) { return data_[i]; }
    unsigned char operator[](std::size_t i) const { return data_[i]; }

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getNumChannels() const { return channels_; }
    int getBytesPerPixel() const { return channels_; }
    ofImageType getImageType() const;
    bool isAllocated() const { return !data_.empty(); }
    std::size_t size() const { return data_.size(); }          // bytes
    std::size_t getTotalBytes() const { return data_.size(); }
    // Byte index of (x, y); the caller keeps x, y inside.
    std::size_t getPixelIndex(int x, int y) const {
        return (static_cast<std::size_t>(y) * width_ + x) * channels_;
    }

    // Outside the picture: getColor gives transparent black, setColor does nothing.
    // Grey pictures read as (v, v, v, 255); RGB as alpha 255.
    ofColor getColor(int x, int y) const;
    void setColor(int x, int y, const ofColor& c);
    void setColor(const ofColor& c);                           // fills everything

    // Nearest neighbour; a size outside 1..16384 or an empty object: nothing.
    bool resize(int w, int h);
    // vertical: top <-> bottom; horizontal: left <-> right.
    void mirror(bool vertical, bool horizontal);
    void swapRgb();
    // Changes the channel count (1, 3, 4), converting the content.
    void setNumChannels(int channels);
    // Keeps the part inside the picture; an empty intersection clears.
    void crop(int x, int y, int w, int h);

    bool operator==(const ofPixels& o) const {
        return width_ == o.width_ && height_ == o.height_ && channels_ == o.channels_ && data_ == o.data_;
    }
    bool operator!=(const ofPixels& o) const { return !(*this == o); }

private:
    friend struct ofPixelsWriter;
    // Like allocate, but the new bytes are not cleared: only for a caller that writes every byte
    // before anything reads one (a decode, a resize, a copy).
    void allocateForOverwrite(int w, int h, int channels);

    std::vector<unsigned char, ofUnclearedAllocator<unsigned char>> data_;
    int width_ = 0, height_ = 0, channels_ = 0;
};

// Loading: jpg, jp2, png, bmp, gif, tiff (and what else FreeImage reads).
// Pixels come RGB or RGBA, top row first. On failure the target keeps its
// content and false is returned. Relative paths resolve against the data folder.
bool ofLoadImage(ofPixels& pixels, const std::string& path);
bool ofLoadImage(ofPixels& pixels, const ofBuffer& buffer);

// Saving: the format comes from the extension; the enclosing folder is
// created; the file is written atomically; RGBA is converted to RGB for
// formats without alpha (JPEG). BEST = JPEG "superb". Returns success.
bool ofSaveImage(const ofPixels& pixels, const std::string& path,
                 ofImageQualityType quality = OF_IMAGE_QUALITY_BEST);
bool ofSaveImage(const ofPixels& pixels, ofBuffer& buffer, ofImageFormat format = OF_IMAGE_FORMAT_PNG,
                 ofImageQualityType quality = OF_IMAGE_QUALITY_BEST);

// Pictures decoded ahead: ofPrefetchPictures starts decoding the given files (relative paths resolve
// against the data folder, as a load resolves them) on a few background threads and returns at once.
// A later ofLoadImage or ofImage::loadImage of one of these files takes its decoded pixels instead of
// decoding again (waiting while that file is read and decoded), provided the file is still the one
// decoded: the same file, of the same size and modification time. Each listed file is handed out once
// (a file listed twice, twice). A file missing at the call is left out, and a prefetch that fails says
// nothing: the load then reads and decodes the file itself and reports as it always does. A load
// that comes before a worker has started on its file decodes it itself.
//
// The decoded pictures not taken yet, with those being decoded, hold at most the byte cap
// (OF_PREFETCH_BYTE_CAP unless set): a decode that would pass it waits in the queue until loads take
// pictures, and a load of a file that waits there decodes it itself, so a load never waits for the
// cap. One picture at a time is decoded when nothing else is held, whatever its size, so a picture
// larger than the cap, or whose size its header does not tell, is still decoded ahead, alone. What a
// decode in flight needs besides its pixels (the file's bytes, the decoder's own bitmap) comes on
// top, for the few pictures being decoded at a time.
constexpr std::size_t OF_PREFETCH_BYTE_CAP = std::size_t(128) << 20;
void ofPrefetchPictures(const std::vector<std::string>& paths);
// Stops the decodes not started yet, waits for the running ones and frees every prefetched picture
// not taken: called once the pictures a start-up loads are loaded.
void ofDropPrefetchedPictures();
// Sets the byte cap (tests make it small); the next decode to start obeys it.
void ofSetPrefetchByteCap(std::size_t bytes);
struct ofPrefetchCount {
    std::size_t held = 0;       // listed files not taken yet
    std::size_t decoding = 0;   // of those, the ones still waiting for a worker or being decoded
    std::size_t bytes = 0;      // the decoded pixels not taken, and the most those being decoded hold
    bool heldBack = false;      // nothing decodes: the next listed file waits for loads to make room
};
ofPrefetchCount ofPrefetchedPictures();
