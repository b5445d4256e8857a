#include "kit/ofPixels.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "kit/ofLog.h"
#include "kit/ofUtils.h"

namespace {
bool validSize(int w, int h) { return w >= 1 && h >= 1 && w <= OF_MAX_IMAGE_EDGE && h <= OF_MAX_IMAGE_EDGE; }
bool validChannels(int c) { return c == 1 || c == 3 || c == 4; }
int channelsOf(ofImageType t) {
    switch (t) {
        case OF_IMAGE_GRAYSCALE: return 1;
        case OF_IMAGE_COLOR: return 3;
        case OF_IMAGE_COLOR_ALPHA: return 4;
        default: return 0;
    }
}
}  // namespace

// ---- ofPixels -----------------------------------------------------------------------
namespace {
// Gives `data` the size of a w x h x channels picture, cleared or not; false when the memory is not
// there (said once).
template <class Bytes>
bool sizeBytes(Bytes& data, int w, int h, int channels, bool cleared) {
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(channels);
    try {
        if (cleared) {
            data.assign(n, 0);
        } else {
            data.clear();
            data.resize(n);
        }
    } catch (const std::bad_alloc&) {
        ofLogError() << "pixels: out of memory for " << w << "x" << h;
        return false;
    }
    return true;
}
}  // namespace

void ofPixels::allocate(int w, int h, int channels) {
    if (!validSize(w, h) || !validChannels(channels) || !sizeBytes(data_, w, h, channels, true)) {
        clear();
        return;
    }
    width_ = w;
    height_ = h;
    channels_ = channels;
}

void ofPixels::allocateForOverwrite(int w, int h, int channels) {
    if (!validSize(w, h) || !validChannels(channels) || !sizeBytes(data_, w, h, channels, false)) {
        clear();
        return;
    }
    width_ = w;
    height_ = h;
    channels_ = channels;
}

void ofPixels::allocate(int w, int h, ofImageType type) { allocate(w, h, channelsOf(type)); }

void ofPixels::setFromPixels(const unsigned char* data, int w, int h, int channels) {
    if (data)
        allocateForOverwrite(w, h, channels);
    else
        allocate(w, h, channels);
    if (!isAllocated()) return;
    if (data) std::memcpy(data_.data(), data, data_.size());
}

void ofPixels::setFromPixels(const unsigned char* data, int w, int h, ofImageType type) {
    setFromPixels(data, w, h, channelsOf(type));
}

void ofPixels::clear() {
    decltype(data_)().swap(data_);
    width_ = height_ = channels_ = 0;
}

ofImageType ofPixels::getImageType() const {
    switch (channels_) {
        case 1: return OF_IMAGE_GRAYSCALE;
        case 3: return OF_IMAGE_COLOR;
        case 4: return OF_IMAGE_COLOR_ALPHA;
        default: return OF_IMAGE_UNDEFINED;
    }
}

ofColor ofPixels::getColor(int x, int y) const {
    if (!isAllocated() || x < 0 || y < 0 || x >= width_ || y >= height_) return ofColor(0, 0, 0, 0);
    const unsigned char* p = data_.data() + getPixelIndex(x, y);
    switch (channels_) {
        case 1: return ofColor(p[0], p[0], p[0], 255);
        case 3: return ofColor(p[0], p[1], p[2], 255);
        default: return ofColor(p[0], p[1], p[2], p[3]);
    }
}

void ofPixels::setColor(int x, int y, const ofColor& c) {
    if (!isAllocated() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    unsigned char* p = data_.data() + getPixelIndex(x, y);
    switch (channels_) {
        case 1: p[0] = static_cast<unsigned char>((c.r + c.g + c.b) / 3); break;
        case 3: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
        default: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
    }
}

void ofPixels::setColor(const ofColor& c) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setColor(x, y, c);
}

bool ofPixels::resize(int w, int h) {
    if (!isAllocated() || !validSize(w, h)) return false;
    if (w == width_ && h == height_) return true;
    ofPixels out;
    out.allocateForOverwrite(w, h, channels_);
    if (!out.isAllocated()) return false;
    // the source column of each target column, as a byte offset in a row
    const std::size_t c = static_cast<std::size_t>(channels_);
    std::vector<std::size_t> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<std::size_t>(static_cast<int64_t>(x) * width_ / w) * c;
    unsigned char* dst = out.data_.data();
    for (int y = 0; y < h; ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y) * height_ / h);
        const unsigned char* srcRow = data_.data() + getPixelIndex(0, sy);
        for (int x = 0; x < w; ++x, dst += c) std::memcpy(dst, srcRow + columns[static_cast<std::size_t>(x)], c);
    }
    *this = std::move(out);
    return true;
}

void ofPixels::mirror(bool vertical, bool horizontal) {
    if (!isAllocated()) return;
    const std::size_t c = static_cast<std::size_t>(channels_);
    const std::size_t row = static_cast<std::size_t>(width_) * c;
    if (vertical) {
        std::vector<unsigned char> tmp(row);
        for (int y = 0; y < height_ / 2; ++y) {
            unsigned char* a = data_.data() + static_cast<std::size_t>(y) * row;
            unsigned char* b = data_.data() + static_cast<std::size_t>(height_ - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }
    if (horizontal) {
        for (int y = 0; y < height_; ++y) {
            unsigned char* r = data_.data() + static_cast<std::size_t>(y) * row;
            for (int x = 0; x < width_ / 2; ++x) {
                unsigned char* a = r + static_cast<std::size_t>(x) * c;
                unsigned char* b = r + static_cast<std::size_t>(width_ - 1 - x) * c;
                for (std::size_t k = 0; k < c; ++k) std::swap(a[k], b[k]);
            }
        }
    }
}

void ofPixels::swapRgb() {
    if (!isAllocated() || channels_ < 3) return;
    for (std::size_t i = 0; i + 2 < data_.size(); i += static_cast<std::size_t>(channels_))
        std::swap(data_[i], data_[i + 2]);
}

void ofPixels::setNumChannels(int channels) {
    if (!isAllocated() || !validChannels(channels) || channels == channels_) return;
    ofPixels out;
    out.allocateForOverwrite(width_, height_, channels);
    if (!out.isAllocated()) return;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.setColor(x, y, getColor(x, y));
    *this = std::move(out);
}

void ofPixels::crop(int x, int y, int w, int h) {
    if (!isAllocated()) return;
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int64_t x1 = std::min<int64_t>(width_, static_cast<int64_t>(x) + w);
    int64_t y1 = std::min<int64_t>(height_, static_cast<int64_t>(y) + h);
    if (x1 <= x0 || y1 <= y0) {
        clear();
        return;
    }
    ofPixels out;
    out.allocateForOverwrite(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), channels_);
    const std::size_t rowBytes = static_cast<std::size_t>(out.width_) * static_cast<std::size_t>(channels_);
    for (int r = 0; r < out.height_; ++r)
        std::memcpy(out.data_.data() + out.getPixelIndex(0, r), data_.data() + getPixelIndex(x0, y0 + r), rowBytes);
    *this = std::move(out);
}

// ---- image files ------------------------------------------------------------------------
// The decoder's way to the uncleared allocation: it writes every byte of the picture it makes.
struct ofPixelsWriter {
    static void allocateForOverwrite(ofPixels& p, int w, int h, int channels) { p.allocateForOverwrite(w, h, channels); }
};

namespace {
void initFreeImage() {
    static std::once_flag once;
    std::call_once(once, []() {
        FreeImage_Initialise(FALSE);
        // FreeImage reports through this hook; the kit logs its own single line.
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    });
}

struct Dib {
    FIBITMAP* p = nullptr;
    explicit Dib(FIBITMAP* b = nullptr) : p(b) {}
    ~Dib() {
        if (p) FreeImage_Unload(p);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    void reset(FIBITMAP* b) {
        if (p && p != b) FreeImage_Unload(p);
        p = b;
    }
};

struct Mem {
    FIMEMORY* p;
    explicit Mem(FIMEMORY* m) : p(m) {}
    ~Mem() {
        if (p) FreeImage_CloseMemory(p);
    }
    Mem(const Mem&) = delete;
    Mem& operator=(const Mem&) = delete;
};

// An encoded picture opened for FreeImage, with its format: from the content or, when the content
// does not tell, from `nameHint` (a file name). `why` says what is wrong when the format is unknown
// or FreeImage cannot read it.
struct Encoded {
    Mem mem{nullptr};
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    std::string why;

    Encoded(const unsigned char* bytes, std::size_t size, const std::string& nameHint) {
        if (!bytes || size == 0) {
            why = "empty data";
            return;
        }
        if (size > 0xFFFFFFFFu) {
            why = "file too large";
            return;
        }
        initFreeImage();
        mem.p = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
        if (!mem.p) {
            why = "out of memory";
            return;
        }
        fif = FreeImage_GetFileTypeFromMemory(mem.p, 0);
        if (fif == FIF_UNKNOWN && !nameHint.empty()) fif = FreeImage_GetFIFFromFilename(nameHint.c_str());
        if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) {
            fif = FIF_UNKNOWN;
            why = "unknown image format";
        }
    }
    bool readable() const { return fif != FIF_UNKNOWN; }

    // The size its header gives, where the format reads a header alone; false when it cannot or the
    // header is damaged.
    bool headerSize(unsigned& w, unsigned& h) {
        if (!FreeImage_FIFSupportsNoPixels(fif)) return false;
        FreeImage_SeekMemory(mem.p, 0, SEEK_SET);
        Dib head(FreeImage_LoadFromMemory(fif, mem.p, FIF_LOAD_NOPIXELS));
        FreeImage_SeekMemory(mem.p, 0, SEEK_SET);
        if (!head.p) return false;
        w = FreeImage_GetWidth(head.p);
        h = FreeImage_GetHeight(head.p);
        return true;
    }
};

bool validEdges(unsigned w, unsigned h) {
    return w >= 1 && h >= 1 && w <= static_cast<unsigned>(OF_MAX_IMAGE_EDGE) &&
           h <= static_cast<unsigned>(OF_MAX_IMAGE_EDGE);
}

// At least the bytes `decode` makes of an encoded picture, from its header alone: 3 a pixel for
// JPEG, which holds no alpha, 4 for the rest. 0 when the header does not tell.
std::size_t decodedBytesBound(const unsigned char* bytes, std::size_t size, const std::string& nameHint) {
    Encoded encoded(bytes, size, nameHint);
    unsigned w = 0, h = 0;
    if (!encoded.readable() || !encoded.headerSize(w, h) || !validEdges(w, h)) return 0;
    return static_cast<std::size_t>(w) * h * (encoded.fif == FIF_JPEG ? 3u : 4u);
}

// Decodes an encoded picture into RGB(A) pixels, top row first.
// `nameHint` (a file name) gives the format when the content does not.
bool decode(const unsigned char* bytes, std::size_t size, ofPixels& out, std::string& why,
            const std::string& nameHint = std::string()) {
    Encoded encoded(bytes, size, nameHint);
    if (!encoded.readable()) {
        why = encoded.why;
        return false;
    }
    Mem& mem = encoded.mem;
    const FREE_IMAGE_FORMAT fif = encoded.fif;
    // Check the size from the header first where the format allows it, so a
    // huge picture is refused before it is decoded.
    unsigned headW = 0, headH = 0;
    if (encoded.headerSize(headW, headH) && !validEdges(headW, headH)) {
        why = "unsupported size " + ofToString(headW) + "x" + ofToString(headH);
        return false;
    }
    int flags = 0;
    if (fif == FIF_PNG) flags = PNG_IGNOREGAMMA;
    if (fif == FIF_JPEG) flags = JPEG_ACCURATE | JPEG_EXIFROTATE;
    Dib dib(FreeImage_LoadFromMemory(fif, mem.p, flags));
    if (!dib.p || !FreeImage_HasPixels(dib.p)) {
        why = "could not decode";
        return false;
    }
    if (FreeImage_GetImageType(dib.p) != FIT_BITMAP) {
        FIBITMAP* conv = FreeImage_ConvertToType(dib.p, FIT_BITMAP, TRUE);
        if (!conv) {
            why = "unsupported pixel type";
            return false;
        }
        dib.reset(conv);
    }
    unsigned w = FreeImage_GetWidth(dib.p), h = FreeImage_GetHeight(dib.p);
    if (!validEdges(w, h)) {
        why = "unsupported size " + ofToString(w) + "x" + ofToString(h);
        return false;
    }
    const unsigned bpp = FreeImage_GetBPP(dib.p);
    const bool alpha = FreeImage_IsTransparent(dib.p) || bpp == 32;
    // A bitmap already 24 or 32 bits deep is read as it is (the conversion would only copy it).
    Dib converted;
    if (bpp != (alpha ? 32u : 24u)) {
        converted.reset(alpha ? FreeImage_ConvertTo32Bits(dib.p) : FreeImage_ConvertTo24Bits(dib.p));
        if (!converted.p) {
            why = "could not convert";
            return false;
        }
    }
    FIBITMAP* const source = converted.p ? converted.p : dib.p;
    const int channels = alpha ? 4 : 3;
    ofPixels px;
    ofPixelsWriter::allocateForOverwrite(px, static_cast<int>(w), static_cast<int>(h), channels);
    if (!px.isAllocated()) {
        why = "out of memory";
        return false;
    }
    unsigned char* dst = px.getData();
    for (unsigned y = 0; y < h; ++y) {
        // FreeImage rows are bottom-up.
        const BYTE* src = FreeImage_GetScanLine(source, static_cast<int>(h - 1 - y));
        unsigned char* row = dst + static_cast<std::size_t>(y) * w * static_cast<unsigned>(channels);
        for (unsigned x = 0; x < w; ++x) {
            const BYTE* s = src + static_cast<std::size_t>(x) * static_cast<unsigned>(channels);
            unsigned char* d = row + static_cast<std::size_t>(x) * static_cast<unsigned>(channels);
            d[0] = s[FI_RGBA_RED];
            d[1] = s[FI_RGBA_GREEN];
            d[2] = s[FI_RGBA_BLUE];
            if (channels == 4) d[3] = s[FI_RGBA_ALPHA];
        }
    }
    out = std::move(px);
    return true;
}

FREE_IMAGE_FORMAT fifOf(ofImageFormat f) {
    switch (f) {
        case OF_IMAGE_FORMAT_BMP: return FIF_BMP;
        case OF_IMAGE_FORMAT_JPEG: return FIF_JPEG;
        case OF_IMAGE_FORMAT_PNG: return FIF_PNG;
        case OF_IMAGE_FORMAT_TIFF: return FIF_TIFF;
        case OF_IMAGE_FORMAT_GIF: return FIF_GIF;
        case OF_IMAGE_FORMAT_JP2: return FIF_JP2;
        case OF_IMAGE_FORMAT_TARGA: return FIF_TARGA;
    }
    return FIF_UNKNOWN;
}

int jpegFlags(ofImageQualityType q) {
    switch (q) {
        case OF_IMAGE_QUALITY_BEST: return JPEG_QUALITYSUPERB;
        case OF_IMAGE_QUALITY_HIGH: return JPEG_QUALITYGOOD;
        case OF_IMAGE_QUALITY_MEDIUM: return JPEG_QUALITYNORMAL;
        case OF_IMAGE_QUALITY_LOW: return JPEG_QUALITYAVERAGE;
        case OF_IMAGE_QUALITY_WORST: return JPEG_QUALITYBAD;
    }
    return JPEG_QUALITYSUPERB;
}

// Encodes pixels; alpha is dropped for formats that cannot store it.
bool encode(const ofPixels& px, FREE_IMAGE_FORMAT fif, ofImageQualityType quality, std::string& bytes,
            std::string& why) {
    if (!px.isAllocated()) {
        why = "empty picture";
        return false;
    }
    initFreeImage();
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif)) {
        why = "unknown image format";
        return false;
    }
    const int w = px.getWidth(), h = px.getHeight(), c = px.getNumChannels();
    // FreeImage claims 32-bit JPEG export but the encoder refuses it: JPEG is
    // always written from RGB.
    const bool keepAlpha = c == 4 && fif != FIF_JPEG && FreeImage_FIFSupportsExportBPP(fif, 32);
    const int outC = keepAlpha ? 4 : 3;
    Dib dib(FreeImage_Allocate(w, h, outC * 8, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!dib.p) {
        why = "out of memory";
        return false;
    }
    const unsigned char* src = px.getData();
    for (int y = 0; y < h; ++y) {
        BYTE* dst = FreeImage_GetScanLine(dib.p, h - 1 - y);
        const unsigned char* row = src + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * static_cast<std::size_t>(c);
        for (int x = 0; x < w; ++x) {
            const unsigned char* s = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(c);
            BYTE* d = dst + static_cast<std::size_t>(x) * static_cast<std::size_t>(outC);
            if (c == 1) {
                d[FI_RGBA_RED] = d[FI_RGBA_GREEN] = d[FI_RGBA_BLUE] = s[0];
            } else {
                d[FI_RGBA_RED] = s[0];
                d[FI_RGBA_GREEN] = s[1];
                d[FI_RGBA_BLUE] = s[2];
            }
            if (outC == 4) d[FI_RGBA_ALPHA] = s[3];
        }
    }
    if (!FreeImage_FIFSupportsExportBPP(fif, outC * 8)) {
        if (FreeImage_FIFSupportsExportBPP(fif, 8)) {
            FIBITMAP* q = FreeImage_ColorQuantize(dib.p, FIQ_WUQUANT);
            if (!q) {
                why = "could not reduce colours";
                return false;
            }
            dib.reset(q);
        } else {
            why = "format cannot store this picture";
            return false;
        }
    }
    int flags = fif == FIF_JPEG ? jpegFlags(quality) : 0;
    std::unique_ptr<Mem> mem(new Mem(FreeImage_OpenMemory()));
    bool saved = mem->p && FreeImage_SaveToMemory(fif, dib.p, mem->p, flags);
    if (!saved && FreeImage_GetBPP(dib.p) == 32) {
        // Some encoders refuse alpha: retry without it, in a fresh stream.
        Dib rgb(FreeImage_ConvertTo24Bits(dib.p));
        mem.reset(new Mem(FreeImage_OpenMemory()));
        saved = rgb.p && mem->p && FreeImage_SaveToMemory(fif, rgb.p, mem->p, flags);
    }
    if (!saved) {
        why = "could not encode";
        return false;
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(mem->p, &data, &size) || !data || size == 0) {
        why = "could not encode";
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(data), size);
    return true;
}
}  // namespace

// ---- pictures decoded ahead ----------------------------------------------------------------
namespace {

// What tells one file from another and a changed file from the one that was read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool sameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
    bool unchanged(const FileStamp& o) const {
        return sameFile(o) && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

bool stampPath(const std::string& path, FileStamp& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = stampOf(st);
    return true;
}

// Reads a regular file whole, with the stamp of what was read; false on any trouble (said by the
// load that decodes the file itself).
bool readStamped(const std::string& path, std::string& bytes, FileStamp& stamp) {
    // not blocking: a pipe put in the file's place must not hold a worker
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat before, after;
    bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0 &&
              static_cast<unsigned long long>(before.st_size) <= 0xFFFFFFFFull;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(before.st_size));
        std::size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n > 0)
                got += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                ok = false;
        }
        // a file written while it was read is not the file of either stamp
        ok = ok && ::fstat(fd, &after) == 0 && stampOf(after).unchanged(stampOf(before));
    }
    ::close(fd);
    if (ok) stamp = stampOf(before);
    return ok;
}

class Prefetcher {
public:
    static Prefetcher& get() {
        static Prefetcher p;
        return p;
    }
    ~Prefetcher() { drop(); }

    void start(const std::vector<std::string>& paths) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& path : paths) {
            if (path.empty()) continue;
            Entry e;
            e.path = ofToDataPath(path);
            if (!stampPath(e.path, e.listed)) continue;
            entries_.push_back(std::move(e));
            ++queued_;
        }
        held_.store(entries_.size());
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        const std::size_t most = std::min<std::size_t>(kMostWorkers, cores - 1);
        while (running_ < std::min(most, queued_)) {
            ++running_;
            workers_.emplace_back([this]() { work(); });
        }
    }

    // True with the decoded pixels of `path` when a prefetched picture of that file is ready or
    // being read or decoded (then it waits) and the file is unchanged since.
    bool take(const std::string& path, ofPixels& out) {
        if (held_.load() == 0) return false;
        FileStamp now;
        if (!stampPath(ofToDataPath(path), now)) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            auto it = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.listed.sameFile(now); });
            if (it == entries_.end()) return false;
            if (it->state == State::Working) {
                // a worker never waits for room while it holds an entry, so this ends; another load
                // of the same file may take it meanwhile: look again after each wake
                changed_.wait(lock);
                continue;
            }
            if (it->state == State::Queued) {
                // no worker has started on it, or the cap holds it back: the load decodes it sooner
                // itself
                --queued_;
                forget(it);
                return false;
            }
            const bool usable = it->state == State::Decoded && it->read.unchanged(now);
            forget(it, usable ? &out : nullptr);
            return usable;
        }
    }

    void drop() {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            workers.swap(workers_);
        }
        // workers waiting for room end too
        changed_.notify_all();
        for (std::thread& t : workers) t.join();
        std::list<Entry> rest;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rest.swap(entries_);
            queued_ = 0;
            heldBytes_ = 0;
            held_.store(0);
            stopping_ = false;
        }
    }

    void setByteCap(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cap_ = bytes;
        }
        changed_.notify_all();
    }

    ofPrefetchCount count() {
        std::lock_guard<std::mutex> lock(mutex_);
        ofPrefetchCount c;
        c.held = entries_.size();
        c.bytes = heldBytes_ + reservedBytes_;
        for (const Entry& e : entries_)
            if (e.state == State::Queued || e.state == State::Working) ++c.decoding;
        auto next = nextQueued();
        c.heldBack = next != entries_.end() && next->weighed && working_ == 0 && !roomFor(next->bound, 0);
        return c;
    }

private:
    // the start-up's pictures take a few tens of milliseconds to decode: two threads finish them well
    // within the window's opening and leave the other cores to the window's own work
    static constexpr std::size_t kMostWorkers = 2;
    // Working: a worker reads the file, weighs it against the cap and decodes it, the lock released
    enum class State { Queued, Working, Decoded, Failed };
    struct Entry {
        std::string path;
        FileStamp listed;   // when it was listed: finds the entry for a load
        FileStamp read;     // of the bytes decoded: the load takes them only if the file still has it
        State state = State::Queued;
        // what its decode will hold at most, once its file was read (0: its header did not tell)
        std::size_t bound = 0;
        bool weighed = false;
        ofPixels pixels;
    };

    Prefetcher() = default;

    // The first listed file no worker is on, in the listed order.
    std::list<Entry>::iterator nextQueued() {
        return std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.state == State::Queued; });
    }

    // Removes an entry, handing its pixels to `taker` when given.
    void forget(std::list<Entry>::iterator it, ofPixels* taker = nullptr) {
        heldBytes_ -= it->pixels.size();
        if (taker) *taker = std::move(it->pixels);
        entries_.erase(it);
        held_.store(entries_.size());
        changed_.notify_all();
    }

    // Whether a decode that holds `bound` bytes at most (0: not known) may start now, beside `others`
    // entries other workers are on. One decode may start when nothing is held and no other worker is
    // on an entry, whatever its size: a picture larger than the cap, or of a size its header does not
    // tell, is still decoded ahead, alone.
    bool roomFor(std::size_t bound, std::size_t others) const {
        if (heldBytes_ == 0 && others == 0) return true;
        return bound > 0 && blindDecodes_ == 0 && heldBytes_ + reservedBytes_ + bound <= cap_;
    }

    // Decodes listed files in their order until none waits; the lock is not held while reading or
    // decoding. A file that does not fit under the cap goes back to the queue, and the worker waits for
    // a load to take a picture (or for the drop) before it looks again: a worker never waits while it
    // is on an entry, so a load that waits for an entry never waits for the cap.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            auto it = nextQueued();
            if (it == entries_.end()) break;
            if (it->weighed && !roomFor(it->bound, working_)) {
                changed_.wait(lock);
                continue;
            }
            it->state = State::Working;
            --queued_;
            ++working_;
            const std::string path = it->path;
            lock.unlock();
            std::string bytes;
            FileStamp read;
            std::size_t bound = 0;
            bool ok = false;
            try {
                ok = readStamped(path, bytes, read);
                if (ok) bound = decodedBytesBound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            lock.lock();
            // the entry stays while it is Working: neither take nor drop removes it
            it->bound = bound;
            it->weighed = true;
            if (ok && !stopping_ && !roomFor(bound, working_ - 1)) {
                // back in the queue, where a load that wants it decodes it itself
                it->state = State::Queued;
                ++queued_;
                --working_;
                changed_.notify_all();
                continue;
            }
            ofPixels pixels;
            if (ok && !stopping_) {
                reservedBytes_ += bound;
                if (bound == 0) ++blindDecodes_;
                lock.unlock();
                ok = false;
                try {
                    std::string why;
                    ok = decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pixels, why, path);
                } catch (const std::bad_alloc&) {
                    // the load tries again and says so
                }
                lock.lock();
                reservedBytes_ -= bound;
                if (bound == 0) --blindDecodes_;
            } else {
                ok = false;
            }
            --working_;
            it->state = ok ? State::Decoded : State::Failed;
            it->read = read;
            it->pixels = std::move(pixels);
            heldBytes_ += it->pixels.size();
            changed_.notify_all();
        }
        --running_;
    }

    std::mutex mutex_;
    // any change a waiting load or worker looks for: a decode ended, a picture taken or given back
    // to the queue, the cap changed, the drop
    std::condition_variable changed_;
    std::list<Entry> entries_;
    std::atomic<std::size_t> held_{0};
    std::size_t queued_ = 0;
    std::size_t running_ = 0;
    std::size_t working_ = 0;
    std::size_t heldBytes_ = 0;       // decoded pictures not taken
    std::size_t reservedBytes_ = 0;   // what the pictures being decoded hold at most
    std::size_t blindDecodes_ = 0;    // pictures being decoded whose size was not known
    std::size_t cap_ = OF_PREFETCH_BYTE_CAP;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

void ofPrefetchPictures(const std::vector<std::string>& paths) { Prefetcher::get().start(paths); }
void ofDropPrefetchedPictures() { Prefetcher::get().drop(); }
ofPrefetchCount ofPrefetchedPictures() { return Prefetcher::get().count(); }
void ofSetPrefetchByteCap(std::size_t bytes) { Prefetcher::get().setByteCap(bytes); }

bool ofLoadImage(ofPixels& pixels, const std::string& path) {
    if (path.empty()) {
        ofLogError() << "image: no file name given";
        return false;
    }
    if (Prefetcher::get().take(path, pixels)) return true;
    ofBuffer buf = ofBufferFromFile(path);
    if (buf.empty()) {
        ofLogError() << "image \"" << path << "\": missing or empty file";
        return false;
    }
    std::string why;
    ofPixels out;
    if (!decode(reinterpret_cast<const unsigned char*>(buf.getData()), buf.size(), out, why, path)) {
        ofLogError() << "image \"" << path << "\": " << why;
        return false;
    }
    pixels = std::move(out);
    return true;
}

bool ofLoadImage(ofPixels& pixels, const ofBuffer& buffer) {
    std::string why;
    ofPixels out;
    if (!decode(reinterpret_cast<const unsigned char*>(buffer.getData()), buffer.size(), out, why)) {
        // decoding from memory is what the databending step does with damaged data, several times a
        // minute: said once, counted after that
        ofLogRepeating(OF_LOG_ERROR, "image from memory: " + why);
        return false;
    }
    pixels = std::move(out);
    return true;
}

bool ofSaveImage(const ofPixels& pixels, const std::string& path, ofImageQualityType quality) {
    if (path.empty()) {
        ofLogError() << "image: no file name given";
        return false;
    }
    initFreeImage();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path.c_str());
    std::string bytes, why;
    if (!encode(pixels, fif, quality, bytes, why)) {
        ofLogError() << "image \"" << path << "\": could not save: " << why;
        return false;
    }
    return ofAtomicWrite(path, bytes);
}

bool ofSaveImage(const ofPixels& pixels, ofBuffer& buffer, ofImageFormat format, ofImageQualityType quality) {
    std::string bytes, why;
    if (!encode(pixels, fifOf(format), quality, bytes, why)) {
        ofLogError() << "image to memory: could not save: " << why;
        return false;
    }
    buffer.set(bytes);
    return true;
}
