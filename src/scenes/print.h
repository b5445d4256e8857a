#pragma once
// The print scene: a text in large type, once in the centre, as a grid of copies filling the frame,
// or scattered at random places. The text comes from the command prompt, from the word files under
// "print/" (one word at a time, from the first file), or from a macro; every `txt_rate` milliseconds
// its words are replaced by synonyms from the lists under "print/synonyms/", and the font family and
// size can change at random. Families are system font names resolved by fontconfig; a family the
// system lacks gets a free stand-in of similar character when one is installed, else the default
// sans. Macro block: the text and the family (written escaped, read back by TinyXML).

#include <string>
#include <vector>

#include "scenes/scene.h"

class Print : public Scene {
public:
    explicit Print(AbstractApp* app);
    virtual ~Print() = default;

    void draw() override;
    void update() override;
    void saveMacro(std::stringstream* stream) override;
    void loadMacro(TiXmlHandle* handle) override;

    // The families, the word files and the synonym files (read once, at construction).
    void load();
    void loadLexicalInfo();
    // Splits `currentText` into tokens (articles joined to the next word) and finds their synonyms.
    void analyzeCurrentText();
    // Rebuilds `currentText` from the tokens, each replaced by a random synonym where it has some.
    void randomTextShift();
    // Loads `font` from `currentFontFamily` at `fontSize` plus a random offset of up to `txt_randSize`.
    void updateFont();

    // The words of one word file: a word ends at a space or a line break; a word without either after
    // it is dropped; reading stops once `wordLimit` words were read (below 1: no limit).
    static std::vector<std::string> readWords(const std::string& text, float wordLimit);
    // The family the font system is asked for when `family` is wanted (see the class comment).
    static std::string installedFamily(const std::string& family);

    std::string currentText = "SAMPLE TEXT LEL";
    std::string currentFontFamily;
    std::vector<std::vector<std::string>> wordLists;
    std::vector<std::string> fontFamilies;
    int wordIndex = 0;
    int lastChangeTime = 0;
    ofTrueTypeFont font;
    std::vector<std::vector<std::string>> synonymLists;
    std::vector<int> tokenSynonyms;
    std::vector<std::string> tokens;

    // Limits that keep one frame bounded whatever the text and the parameters hold.
    static constexpr int kMaxFontSize = 1000;        // points asked (the kit draws at most 256 pixels)
    static constexpr int kMaxCopies = 1000;          // scattered copies (`nWords`)
    static constexpr int kMaxGridSide = 256;         // columns or rows of the grid
    static const long kMaxGlyphsPerFrame = 10000;   // about 80 ms of glyph draws on a software renderer
    static constexpr int kMaxTextLength = 1000;      // characters kept while words pile up
    static const long kMaxFileBytes = 8L << 20;  // bytes read of one word or synonym file

private:
    // A word taken from the first word list at a text change (false when none is taken).
    bool takeWord(std::string& word);
    void appendWord(const std::string& word);
    // How many copies of the text a frame may draw within the glyph budget.
    long copiesAllowed() const;
    int synonymListOf(const std::string& token) const;

    int loadedSize = 0;             // the size asked at the last load, before any limit
    std::vector<bool> tokenBreaks;  // a line break after the token (words piled up by accumulation)
};
