#pragma once
// Text from outline fonts (FreeType), families resolved by fontconfig.
//
// loadFont(name, ...): a name that is a file inside the data folder is loaded
// from it; any other name is a family name resolved by fontconfig (any match
// counts, e.g. "Arial" -> Liberation Sans; unknown families get the default
// sans). An empty name or a size <= 0 fails, and a failed font is unusable:
// it measures 0 and draws nothing. Glyphs cover at least Latin-1; text is
// decoded as UTF-8 where valid, other bytes are read as Latin-1. All glyphs
// sit in one texture drawn through ofTexture::drawSubsection in the current
// colour.

#include <memory>
#include <string>

class ofTrueTypeFontData;   // shared glyph atlas and metrics

class ofTrueTypeFont {
public:
    ofTrueTypeFont();
    ~ofTrueTypeFont();
    ofTrueTypeFont(const ofTrueTypeFont&) = default;
    ofTrueTypeFont& operator=(const ofTrueTypeFont&) = default;

    // size in points; dpi 0 = 72 (the size is then in pixels). Sizes are
    // limited to 256 pixels.
    bool loadFont(const std::string& name, int size, bool antialiased = true, bool fullCharacterSet = false,
                  bool makeContours = false, float simplifyAmt = 0.3f, int dpi = 0);
    bool load(const std::string& name, int size, bool antialiased = true, bool fullCharacterSet = false,
              bool makeContours = false, float simplifyAmt = 0.3f, int dpi = 0) {
        return loadFont(name, size, antialiased, fullCharacterSet, makeContours, simplifyAmt, dpi);
    }
    bool isLoaded() const;
    void unload();

    int getSize() const { return size_; }          // as asked at load (0 when not loaded)
    float getLineHeight() const;
    void setLineHeight(float height);
    float getLetterSpacing() const { return letterSpacing_; }
    void setLetterSpacing(float spacing) { letterSpacing_ = spacing; }
    float getSpaceSize() const { return spaceSize_; }
    void setSpaceSize(float size) { spaceSize_ = size; }
    float getAscenderHeight() const;
    float getDescenderHeight() const;              // negative (below the baseline)

    // Width of the widest line (sum of advances); height of the inked box
    // from the highest to the lowest ink (lines one line height apart).
    // 0 for text without ink and for an unusable font.
    float stringWidth(const std::string& text) const;
    float stringHeight(const std::string& text) const;

    // Baseline of the first line at y; "\n" starts a line one line height lower.
    void drawString(const std::string& text, float x, float y) const;

    // The font file actually used and its family (empty when not loaded).
    std::string getFontPath() const;
    std::string getFamilyName() const;

    // Resolves a name the way loadFont does; "" when nothing is found.
    static std::string resolveFontFile(const std::string& name, std::string* family = nullptr);

private:
    std::shared_ptr<ofTrueTypeFontData> data_;
    int size_ = 0;
    float lineHeight_ = 0;
    float letterSpacing_ = 1.f;
    float spaceSize_ = 1.f;
};
