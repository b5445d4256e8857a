/*
 * Loads a font either as a file in the data folder or as a fontconfig family. It renders the
 * font's Latin-1 glyphs with FreeType into one RGBA atlas, then lays out and draws UTF-8 text from
 * that atlas. loadFont resolves a file and turns size and dpi into a 26.6 pixel size. It then
 * fetches or builds an ofTrueTypeFontData from a cache keyed by file, size and antialiasing, so
 * fonts with the same settings share one atlas. The atlas is uploaded as a texture at the first
 * draw and again whenever the context generation changes. layout walks the decoded text, and its
 * callbacks either measure ink boxes or collect quads.
 */
#include "kit/ofTrueTypeFont.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "kit/ofFileUtils.h"
#include "kit/ofGraphics.h"
#include "kit/ofLog.h"
#include "kit/ofPixels.h"
#include "kit/ofTexture.h"

namespace {
// Pixel sizes are clamped to this value, so a 26.6 size never exceeds 256 × 64 = 16384.
constexpr int kMaxPixelSize = 256;
// Empty texels kept between glyphs in the atlas, so linear filtering does not pull a neighbour's
// ink into a glyph.
constexpr int kPadding = 2;

// Metrics and atlas position of one Latin-1 code point. w and h stay 0 for glyphs with no ink,
// such as the space.
struct Glyph {
    bool present = false;
    float advance = 0;
    int w = 0, h = 0;
    int left = 0, top = 0;   // bearing: ink box from the pen position, top above the baseline
    int ax = 0, ay = 0;      // position in the atlas
};

// Decodes UTF-8 where valid; any other byte is taken as Latin-1.
std::vector<uint32_t> decodeText(const std::string& text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        int len = 0;
        uint32_t cp = 0;
        // Lead bytes 0xC2..0xDF, 0xE0..0xEF and 0xF0..0xF4 open 2-, 3- and 4-byte sequences. Any
        // other byte, including stray continuation bytes, takes the Latin-1 path.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        // A sequence cut off by the end of the text fails here, and its lead byte is then taken
        // alone.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = s[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            // Reject overlong forms, surrogates and values past U+10FFFF.
            if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (ok) {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        } else {
            // Example: "caf" followed by byte 0xE9 decodes to c, a, f, 0xE9, because 0xE9 opens a
            // 3-byte form but only one byte remains.
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// FreeType is initialised once per process under call_once; a failed init leaves nullptr for every
// later call.
FT_Library freetype() {
    static FT_Library lib = nullptr;
    static std::once_flag once;
    std::call_once(once, []() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    });
    return lib;
}

// Returns the canonical absolute path with links and ".." resolved, or "" when the path cannot be
// resolved.
std::string realPath(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return "";
    std::string out(r);
    ::free(r);
    return out;
}

// A file inside the data folder of that name, else "".
std::string dataFolderFile(const std::string& name) {
    // Both paths are canonicalised before they are compared, so a name that leads out of the data
    // folder through ".." or a link is turned down.
    std::string candidate = realPath(ofToDataPath(name, true));
    if (candidate.empty()) return "";
    std::string root = realPath(ofGetDataPathRoot());
    if (root.empty()) return "";
    // The root followed by "/" must be a prefix. The slash stops a sibling such as "data2" from
    // matching "data".
    if (candidate.compare(0, root.size() + 1, root + "/") != 0) return "";
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return candidate;
}

// Asks fontconfig for the closest match to the family after its default substitutions. The
// returned file and family name belong to whatever font was picked, which need not be the family
// asked for.
std::string matchFamilyUncached(const std::string& family, std::string* matchedFamily) {
    if (!FcInit()) return "";
    FcPattern* pat = FcPatternCreate();
    if (!pat) return "";
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return "";
    std::string file;
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
        file = reinterpret_cast<const char*>(value);
    if (matchedFamily && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
        *matchedFamily = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
    return file;
}
// fontconfig matching, remembered per name (matching costs a fraction of a
// millisecond, and some callers reload fonts every frame).
std::string matchFamily(const std::string& family, std::string* matchedFamily) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<std::string, std::string>> known;   // name -> file, family
    std::lock_guard<std::mutex> lock(mutex);
    auto hit = known.find(family);
    if (hit == known.end()) {
        // The cache is emptied all at once when it reaches 512 names, rather than evicting single
        // entries.
        if (known.size() >= 512) known.clear();
        std::string fam;
        std::string file = matchFamilyUncached(family, &fam);
        // Failed matches are remembered too, as an empty file name.
        hit = known.emplace(family, std::make_pair(file, fam)).first;
    }
    if (matchedFamily) *matchedFamily = hit->second.second;
    return hit->second.first;
}

}  // namespace

// Glyph atlas and metrics of one font file at one pixel size. Shared by all
// fonts loaded with the same settings (reloading is then cheap).
class ofTrueTypeFontData {
public:
    std::string path, family;
    float lineHeight = 0, ascender = 0, descender = 0, spaceAdvance = 0;
    // Indexed by code point 0..255; only 32..126 and 160..255 can become present.
    std::vector<Glyph> glyphs = std::vector<Glyph>(256);   // Latin-1
    ofPixels atlas;
    ofTexture texture;
    // The generation the texture was uploaded in; a different current generation forces a new
    // upload.
    unsigned uploadedGeneration = 0;
    bool uploaded = false;

    const Glyph* glyph(uint32_t cp) const {
        if (cp < glyphs.size() && glyphs[cp].present) return &glyphs[cp];
        return nullptr;
    }

    // Does nothing without a ready context or an atlas. Assigning a fresh ofTexture drops this
    // data's share of the old GL name before the atlas is uploaded again.
    void ensureTexture() {
        if (!ofgl::ready() || !atlas.isAllocated()) return;
        unsigned gen = ofgl::generation();
        if (uploaded && gen == uploadedGeneration && texture.isAllocated()) return;
        texture = ofTexture();
        texture.loadData(atlas);
        uploaded = true;
        uploadedGeneration = gen;
    }

    // Fills this object from the font file at the given 26.6 size. On failure it returns false
    // with a short reason in why, and the caller discards the object.
    bool build(const std::string& file, int pixelSize26_6, bool antialiased, std::string& why) {
        FT_Library lib = freetype();
        if (!lib) {
            why = "text engine unavailable";
            return false;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(lib, file.c_str(), 0, &face) != 0 || !face) {
            why = "not a font file";
            return false;
        }
        // Closes the face on every return path of build.
        struct FaceGuard {
            FT_Face f;
            ~FaceGuard() { FT_Done_Face(f); }
        } guard{face};
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // At 72 dpi the 26.6 character size equals the pixel size. For example, 12 pt at 96 dpi
        // arrives as 16 px, which is 1024 in 26.6.
        if (FT_Set_Char_Size(face, 0, pixelSize26_6, 72, 72) != 0) {
            // Bitmap-only faces: take the first fixed size.
            if (face->num_fixed_sizes <= 0 || FT_Select_Size(face, 0) != 0) {
                why = "unsupported size";
                return false;
            }
        }
        path = file;
        if (face->family_name) family = face->family_name;
        // FreeType size metrics are 26.6 fixed point, hence the division by 64.
        lineHeight = static_cast<float>(face->size->metrics.height) / 64.f;
        ascender = static_cast<float>(face->size->metrics.ascender) / 64.f;
        descender = static_cast<float>(face->size->metrics.descender) / 64.f;
        // Fallback line height is 1.2 × the pixel size, so 16 px gives 19.2.
        if (lineHeight <= 0) lineHeight = static_cast<float>(pixelSize26_6) / 64.f * 1.2f;

        const FT_Int32 loadFlags = FT_LOAD_RENDER | (antialiased ? FT_LOAD_TARGET_NORMAL : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME));
        struct Bitmap {
            uint32_t cp;
            int w, h;
            std::vector<unsigned char> cov;
        };
        std::vector<Bitmap> bitmaps;
        long area = 0;
        int maxH = 0;
        for (uint32_t cp = 32; cp < 256; ++cp) {
            // The C1 range 127..159 is skipped. With the Unicode charmap selected, these code
            // points are looked up directly.
            if (cp >= 127 && cp < 160) continue;
            FT_UInt index = FT_Get_Char_Index(face, cp);
            // A zero index means the face has no glyph for that code point; the space is still
            // loaded so that it gets an advance.
            if (index == 0 && cp != 32) continue;
            if (FT_Load_Glyph(face, index, loadFlags) != 0) continue;
            FT_GlyphSlot slot = face->glyph;
            // Glyphs that FreeType already delivers as bitmaps skip rendering.
            if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
                continue;
            Glyph& g = glyphs[cp];
            g.present = true;
            g.advance = static_cast<float>(slot->advance.x) / 64.f;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            const FT_Bitmap& bm = slot->bitmap;
            g.w = static_cast<int>(bm.width);
            g.h = static_cast<int>(bm.rows);
            // Glyphs without ink keep their advance and present flag but get no place in the
            // atlas.
            if (g.w <= 0 || g.h <= 0 || !bm.buffer) {
                g.w = g.h = 0;
                continue;
            }
            Bitmap b{cp, g.w, g.h, std::vector<unsigned char>(static_cast<std::size_t>(g.w) * g.h)};
            for (int y = 0; y < g.h; ++y) {
                // Rows are stepped by pitch, which can be larger than the width in bytes.
                const unsigned char* row = bm.buffer + static_cast<long>(y) * bm.pitch;
                for (int x = 0; x < g.w; ++x) {
                    unsigned char v;
                    // Mono bitmaps pack 8 pixels per byte, high bit first: x = 10 reads byte 1
                    // with mask 0x20.
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) v = row[x];
                    else v = row[x] ? 255 : 0;
                    b.cov[static_cast<std::size_t>(y) * g.w + x] = v;
                }
            }
            // The area includes padding, so the width estimate below leaves room for it.
            area += static_cast<long>(g.w + kPadding) * (g.h + kPadding);
            maxH = std::max(maxH, g.h);
            bitmaps.push_back(std::move(b));
        }
        // Without a space glyph, a space advances 0.3 line heights.
        spaceAdvance = glyphs[32].present ? glyphs[32].advance : lineHeight * 0.3f;
        if (!glyphs[32].present) {
            glyphs[32].present = true;
            glyphs[32].advance = spaceAdvance;
        }
        // Shelf packing, tallest first.
        std::sort(bitmaps.begin(), bitmaps.end(), [](const Bitmap& a, const Bitmap& b) { return a.h > b.h; });
        // Width is the smallest power-of-two square from 64 up to 4096 holding 1.25 × the padded
        // area. Example: an area of 20000 needs 25000, and 128² = 16384 is too small, so the width
        // becomes 256.
        int atlasW = 64;
        while (static_cast<long>(atlasW) * atlasW < area * 5 / 4 && atlasW < 4096) atlasW *= 2;
        // The width is then raised so the widest glyph, with padding on both sides, fits on a
        // shelf.
        for (const Bitmap& b : bitmaps) atlasW = std::max(atlasW, b.w + 2 * kPadding);
        // Glyphs are placed left to right, tallest first. When the next glyph would overflow, a
        // new shelf starts below the tallest glyph of the current one.
        int x = kPadding, y = kPadding, shelf = 0;
        for (const Bitmap& b : bitmaps) {
            if (x + b.w + kPadding > atlasW) {
                x = kPadding;
                y += shelf + kPadding;
                shelf = 0;
            }
            glyphs[b.cp].ax = x;
            glyphs[b.cp].ay = y;
            x += b.w + kPadding;
            shelf = std::max(shelf, b.h);
        }
        // The height is wherever the shelves ended, and at least 1.
        int atlasH = std::max(1, y + shelf + kPadding);
        if (atlasH > OF_MAX_IMAGE_EDGE || atlasW > OF_MAX_IMAGE_EDGE) {
            why = "glyphs too large";
            return false;
        }
        atlas.allocate(atlasW, atlasH, 4);
        if (!atlas.isAllocated()) {
            why = "out of memory";
            return false;
        }
        unsigned char* px = atlas.getData();
        // Every texel's colour is set to white, so coverage is carried in alpha alone.
        for (std::size_t i = 0; i < atlas.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
        for (const Bitmap& b : bitmaps) {
            const Glyph& g = glyphs[b.cp];
            for (int r = 0; r < b.h; ++r)
                for (int c = 0; c < b.w; ++c)
                    px[atlas.getPixelIndex(g.ax + c, g.ay + r) + 3] = b.cov[static_cast<std::size_t>(r) * b.w + c];
        }
        return true;
    }
};

namespace {
// Keys are ordered by path, then 26.6 size, then antialiasing. dpi is folded into the size, so 12
// pt at 96 dpi and 16 pt at 72 dpi share one entry.
struct CacheKey {
    std::string path;
    int size26_6;
    bool aa;
    bool operator<(const CacheKey& o) const {
        if (path != o.path) return path < o.path;
        if (size26_6 != o.size26_6) return size26_6 < o.size26_6;
        return aa < o.aa;
    }
};

std::mutex g_cacheMutex;
std::map<CacheKey, std::shared_ptr<ofTrueTypeFontData>>& cache() {
    // The map is allocated on the heap and never deleted, so it is not destroyed at program exit.
    static auto* c = new std::map<CacheKey, std::shared_ptr<ofTrueTypeFontData>>();
    return *c;
}
// Keys are kept oldest first. A cache hit does not move its key, so eviction follows the order in
// which entries were added.
std::list<CacheKey>& cacheOrder() {
    static auto* l = new std::list<CacheKey>();
    return *l;
}
// Recently used atlases are kept so reloading at a recent size is cheap;
// bounded by count and by memory.
constexpr std::size_t kCacheEntries = 64;
// Byte limit of 96 MiB over all cached atlases.
constexpr std::size_t kCacheBytes = 96u << 20;
// Sum of the atlas sizes of cached entries; changed only under g_cacheMutex.
std::size_t g_cacheBytes = 0;
}  // namespace

// A file in the data folder wins and clears the family. A name ending in a font extension that is
// not such a file gives up, and any other name goes to fontconfig.
std::string ofTrueTypeFont::resolveFontFile(const std::string& name, std::string* family) {
    if (name.empty()) return "";
    std::string file = dataFolderFile(name);
    if (!file.empty()) {
        if (family) family->clear();
        return file;
    }
    // a font file name that names no file is missing, not a family to look up
    std::string lower = name;
    // Lower-cased so that "Font.TTF" is also recognised as a file name.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".ttf", ".otf", ".ttc", ".pfb"}) {
        size_t n = std::strlen(ext);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return "";
    }
    return matchFamily(name, family);
}

ofTrueTypeFont::ofTrueTypeFont() = default;
ofTrueTypeFont::~ofTrueTypeFont() = default;

bool ofTrueTypeFont::loadFont(const std::string& name, int size, bool antialiased, bool /*fullCharacterSet*/,
                              bool /*makeContours*/, float /*simplifyAmt*/, int dpi) {
    unload();
    if (name.empty()) {
        ofLogError() << "font: no name given";
        return false;
    }
    if (size <= 0) {
        ofLogError() << "font \"" << name << "\": size " << size << " is not usable";
        return false;
    }
    // A dpi of 0 or less counts as 72, so size is then read as pixels.
    if (dpi <= 0) dpi = 72;
    // Example: size 400 at 72 dpi is clamped to 256 px, and size 1 at 36 dpi (0.5 px) is raised to
    // 1 px, which is 64 in 26.6.
    double pixels = static_cast<double>(size) * dpi / 72.0;
    if (pixels > kMaxPixelSize) pixels = kMaxPixelSize;
    if (pixels < 1) pixels = 1;
    const int size26_6 = static_cast<int>(std::lround(pixels * 64.0));

    std::string file = resolveFontFile(name);
    if (file.empty()) {
        ofLogError() << "font \"" << name << "\": not found";
        return false;
    }
    CacheKey key{file, size26_6, antialiased};
    std::shared_ptr<ofTrueTypeFontData> data;
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        auto it = cache().find(key);
        if (it != cache().end()) data = it->second;
    }
    // Building runs outside the lock. If another thread stored the same key meanwhile, emplace
    // fails, this atlas is neither listed nor counted, and only this font uses it.
    if (!data) {
        auto built = std::make_shared<ofTrueTypeFontData>();
        std::string why;
        if (!built->build(file, size26_6, antialiased, why)) {
            ofLogError() << "font \"" << name << "\" (" << file << "): " << why;
            return false;
        }
        data = built;
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        if (cache().emplace(key, data).second) {
            cacheOrder().push_back(key);
            g_cacheBytes += data->atlas.size();
        }
        // Evicts the oldest keys while there are more than 64 entries or more than 96 MiB, keeping
        // at least one. Evicted data lives on in any font still holding it.
        while (cacheOrder().size() > 1 && (cacheOrder().size() > kCacheEntries || g_cacheBytes > kCacheBytes)) {
            auto it = cache().find(cacheOrder().front());
            if (it != cache().end()) {
                // min() keeps the counter from wrapping below zero.
                g_cacheBytes -= std::min(g_cacheBytes, it->second->atlas.size());
                cache().erase(it);
            }
            cacheOrder().pop_front();
        }
    }
    data_ = data;
    size_ = size;
    // The line height is copied, so setLineHeight changes only this font, not the shared data.
    lineHeight_ = data_->lineHeight;
    return true;
}

bool ofTrueTypeFont::isLoaded() const { return data_ != nullptr; }

void ofTrueTypeFont::unload() {
    data_.reset();
    size_ = 0;
    lineHeight_ = 0;
}

float ofTrueTypeFont::getLineHeight() const { return data_ ? lineHeight_ : 0.f; }
void ofTrueTypeFont::setLineHeight(float height) {
    // Non-finite heights are ignored.
    if (std::isfinite(height)) lineHeight_ = height;
}
float ofTrueTypeFont::getAscenderHeight() const { return data_ ? data_->ascender : 0.f; }
float ofTrueTypeFont::getDescenderHeight() const { return data_ ? data_->descender : 0.f; }
std::string ofTrueTypeFont::getFontPath() const { return data_ ? data_->path : ""; }
std::string ofTrueTypeFont::getFamilyName() const { return data_ ? data_->family : ""; }

namespace {
// Walks the text, calling `fn(glyph, penX, penY)` for each drawable glyph.
template <class Fn>
void layout(const ofTrueTypeFontData& d, const std::string& text, float lineHeight, float letterSpacing,
            float spaceSize, Fn fn, float& maxWidth) {
    // The pen starts at (0,0) on the first baseline. Each newline moves penY down by lineHeight,
    // and the longest pen run becomes maxWidth.
    float penX = 0, penY = 0;
    maxWidth = 0;
    for (uint32_t cp : decodeText(text)) {
        if (cp == '\n') {
            maxWidth = std::max(maxWidth, penX);
            penX = 0;
            penY += lineHeight;
            continue;
        }
        if (cp == '\r') continue;
        if (cp == '\t') {
            // A tab advances as far as four spaces.
            penX += d.spaceAdvance * spaceSize * 4.f;
            continue;
        }
        if (cp == ' ') {
            penX += d.spaceAdvance * spaceSize;
            continue;
        }
        const Glyph* g = d.glyph(cp);
        if (!g) {
            penX += d.spaceAdvance * spaceSize;   // no glyph: leave a blank
            continue;
        }
        if (g->w > 0 && g->h > 0) fn(*g, penX, penY);
        // letterSpacing scales only glyph advances, while spaceSize scales spaces, tabs and
        // missing glyphs.
        penX += g->advance * letterSpacing;
    }
    // The width follows the pen, not the ink, so ink overhanging the last glyph's advance is not
    // counted.
    maxWidth = std::max(maxWidth, penX);
}
}  // namespace

float ofTrueTypeFont::stringWidth(const std::string& text) const {
    if (!data_) return 0.f;
    float w = 0;
    // The callback does nothing; only the widths that layout computes are used.
    layout(*data_, text, lineHeight_, letterSpacing_, spaceSize_, [](const Glyph&, float, float) {}, w);
    return w;
}

// Returns the ink height from the highest top to the lowest bottom over all lines, with y growing
// downward. Text with no inked glyph gives 0.
float ofTrueTypeFont::stringHeight(const std::string& text) const {
    if (!data_) return 0.f;
    float top = 0, bottom = 0, w = 0;
    bool any = false;
    layout(
        *data_, text, lineHeight_, letterSpacing_, spaceSize_,
        [&](const Glyph& g, float, float penY) {
            // Example: a glyph with top 10 and h 12 on the first line spans -10..2 around the
            // baseline.
            float t = penY - static_cast<float>(g.top);
            float b = t + static_cast<float>(g.h);
            if (!any) {
                top = t;
                bottom = b;
                any = true;
            } else {
                top = std::min(top, t);
                bottom = std::max(bottom, b);
            }
        },
        w);
    return any ? bottom - top : 0.f;
}

void ofTrueTypeFont::drawString(const std::string& text, float x, float y) const {
    // y is the baseline of the first line.
    if (!data_ || text.empty() || !ofgl::ready()) return;
    data_->ensureTexture();
    if (!data_->texture.isAllocated()) return;
    const ofTexture& tex = data_->texture;
    // All glyphs of the text in one draw: a long text (the overlay's completion list) would otherwise
    // cost one draw call per glyph.
    const bool flip = tex.getTextureData().bFlipTexture;
    const float H = tex.getHeight();
    std::vector<float> xyz, st;
    float w = 0;
    layout(
        *data_, text, lineHeight_, letterSpacing_, spaceSize_,
        [&](const Glyph& g, float penX, float penY) {
            // The ink box sits left bearing to the right of the pen and top bearing above the
            // baseline.
            const float x0 = x + penX + static_cast<float>(g.left);
            const float y0 = y + penY - static_cast<float>(g.top);
            const float x1 = x0 + static_cast<float>(g.w), y1 = y0 + static_cast<float>(g.h);
            const float s0 = static_cast<float>(g.ax), s1 = s0 + static_cast<float>(g.w);
            const float sy0 = static_cast<float>(g.ay), sy1 = sy0 + static_cast<float>(g.h);
            // The atlas is uploaded top row first, so flip is normally false; it is honoured
            // anyway, as in drawSubsection.
            const float t0 = flip ? H - sy0 : sy0, t1 = flip ? H - sy1 : sy1;
            // Two triangles per glyph let the whole text go into a single GL_TRIANGLES draw.
            const float quad[18] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0};
            const float tex8[12] = {s0, t0, s1, t0, s1, t1, s0, t0, s1, t1, s0, t1};
            xyz.insert(xyz.end(), quad, quad + 18);
            st.insert(st.end(), tex8, tex8 + 12);
        },
        w);
    if (xyz.empty()) return;
    ofgl::drawArrays(GL_TRIANGLES, xyz.data(), static_cast<int>(xyz.size() / 3), st.data(), nullptr,
                     tex.getTextureId(), "texture");
}
