// The print scene: word and synonym files, the text engine (tokens, articles, synonyms), fonts and the
// three layouts. The random draws happen in the order the text changes need them.

#include "scenes/print.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "parameterSlots.h"
#include "utils/xmlText.h"

namespace {

// At most `limit` bytes of a file of the data folder ("" when it cannot be read).
std::string readFileStart(const std::string& path, long limit) {
    std::ifstream in(ofToDataPath(path, true), std::ios::binary);
    if (!in) return "";
    // Read in pieces as big as the file gives: a buffer of the whole limit would be cleared in full
    // for a file of a few hundred bytes.
    std::string text;
    char piece[64 * 1024];
    // Each pass reads at most the remaining allowance. A short read sets the stream's failure
    // state and ends the loop after its gcount bytes are kept, so a 300-byte file takes one pass.
    while (static_cast<long>(text.size()) < limit && in) {
        const std::streamsize want = std::min<std::streamsize>(sizeof piece, limit - static_cast<long>(text.size()));
        in.read(piece, want);
        text.append(piece, static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    }
    return text;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Only these exact lower-case words count, and "l'" is an article only when a space follows it in
// the text.
bool isArticle(const std::string& w) { return w == "l'" || w == "un" || w == "une" || w == "le" || w == "la"; }

// Pieces of `text` between single spaces, empty pieces kept.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t sp = text.find(' ', start);
        if (sp == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        // Two spaces in a row give an empty piece, and a trailing space gives an empty last piece.
        pieces.push_back(text.substr(start, sp - start));
        start = sp + 1;
    }
}

// Free families of similar character for the system names the family list uses, from the fonts the
// install script brings (fonts-liberation, fonts-dejavu-core, fonts-urw-base35). Consulted only when
// fontconfig has neither the family nor an alias for it.
const std::map<std::string, std::string>& standIns() {
    static const std::map<std::string, std::string> table = {
        {"Helvetica", "Liberation Sans"},     {"Gill Sans", "Nimbus Sans Narrow"},
        {"Cochin", "Liberation Serif"},       {"Didot", "Nimbus Roman"},
        {"Copperplate", "URW Bookman"},       {"Baskerville", "DejaVu Serif"},
        {"American Typewriter", "Liberation Mono"},
        {"Avenir", "Nimbus Sans"},            {"Futura", "URW Gothic"},
        {"Palatino", "Liberation Serif"},     {"Skia", "Liberation Sans Narrow"},
        {"Adobe Garamond Pro", "C059"},       {"Charlemagne Std", "Z003"},
        {"Courier", "Liberation Mono"},
    };
    return table;
}

// The family fontconfig gives a name it does not know at all.
const std::string& fallbackFamily() {
    static const std::string family = [] {
        std::string f;
        ofTrueTypeFont::resolveFontFile("tarvionex no such family", &f);
        return f;
    }();
    return family;
}

}  // namespace

Print::Print(AbstractApp* app) : Scene(app) {
    name = "print";
    // loadedSize keeps the size before clamping, so update compares fontSize with what was asked
    // for.
    loadedSize = truncToInt(application->parameterValues[P::fontSize]);
    font.loadFont("Arial", std::max(1, std::min(loadedSize, kMaxFontSize)), true, false, false, 0.3f, 0);
    load();
}

void Print::load() {
    // There are 17 families. update draws its index with that count written as a literal 17, so a
    // change here needs the same change there.
    fontFamilies = {"Arial",      "Helvetica", "Verdana",   "Gill Sans",           "Cochin",
                    "Didot",      "Copperplate", "Baskerville", "American Typewriter", "Avenir",
                    "Futura",     "Euphemia UCAS", "Palatino", "Skia",                "Adobe Garamond Pro",
                    "Charlemagne Std", "Courier"};
    ofDirectory dir;
    dir.listDir("print/");
    for (size_t i = 0; i < dir.size(); i++) {
        const std::string path = dir.getPath(i);
        // Any path holding ".txt" anywhere is read, and each file becomes one list in
        // directory-listing order; takeWord reads only the first list. The lists are not cleared,
        // so each call appends.
        if (path.find(".txt") == std::string::npos) continue;
        const std::string text = readFileStart(path, kMaxFileBytes);
        wordLists.push_back(readWords(text, application->parameterValues[P::wordLimit]));
    }
    loadLexicalInfo();
}

void Print::loadLexicalInfo() {
    ofDirectory dir;
    dir.listDir("print/synonyms/");
    for (size_t i = 0; i < dir.size(); i++) {
        const std::string path = dir.getPath(i);
        if (!endsWith(path, ".txt")) continue;
        const std::string text = readFileStart(path, kMaxFileBytes);
        // Each line of a file is one entry, matched whole against tokens, and a trailing newline
        // leaves an empty last entry. A list's position is the index that tokens record.
        if (text.empty()) continue;
        std::vector<std::string> list;
        size_t start = 0;
        for (;;) {
            const size_t nl = text.find('\n', start);
            list.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        synonymLists.push_back(std::move(list));
    }
}

std::vector<std::string> Print::readWords(const std::string& text, float wordLimit) {
    std::vector<std::string> words;
    size_t pos = 0;
    // A wordLimit below 1 means no limit. Otherwise words are read while j < wordLimit, so 2.5
    // allows three words. Two separators in a row give an empty word.
    for (long j = 0; wordLimit < 1 || wordLimit > static_cast<float>(j); j++) {
        const size_t end = text.find_first_of(" \n", pos);
        if (end == std::string::npos) break;  // a last word with nothing after it is dropped
        words.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        // a space right before a line break ends one word, not two
        if (text[end] == ' ' && pos < text.size() && text[pos] == '\n') pos++;
    }
    return words;
}

void Print::analyzeCurrentText() {
    tokens.clear();
    tokenSynonyms.clear();
    tokenBreaks.clear();
    std::string prefix;
    for (const std::string& w : splitAtSpaces(currentText)) {
        // An article is held and joined to the next word: "le chat" becomes the one token "le
        // chat", and "l' arbre" becomes "l'arbre". An article at the end is dropped.
        if (isArticle(w)) {
            prefix = w == "l'" ? w : w + " ";
            continue;
        }
        tokens.push_back(prefix + w);
        prefix.clear();
    }
    // tokens, tokenSynonyms and tokenBreaks stay index-aligned; a text analysed here carries no
    // line-break flags.
    for (const std::string& token : tokens) {
        tokenSynonyms.push_back(synonymListOf(token));
        tokenBreaks.push_back(false);
    }
}

int Print::synonymListOf(const std::string& token) const {
    // The first list holding the token as a whole entry wins; the result is -1 when none does.
    for (size_t i = 0; i < synonymLists.size(); i++)
        if (std::find(synonymLists[i].begin(), synonymLists[i].end(), token) != synonymLists[i].end())
            return static_cast<int>(i);
    return -1;
}

void Print::randomTextShift() {
    std::string text;
    // Each token with a synonym list is replaced by a random entry of that list, which may be the
    // token itself; other tokens are kept. Every token is followed by a space and, when flagged, a
    // newline.
    for (size_t i = 0; i < tokens.size(); i++) {
        const int list = i < tokenSynonyms.size() ? tokenSynonyms[i] : -1;
        if (list >= 0 && list < static_cast<int>(synonymLists.size()) && !synonymLists[list].empty()) {
            const std::vector<std::string>& entries = synonymLists[list];
            const int n = static_cast<int>(entries.size());
            // Truncating ofRandom(0, n - 0.01) gives 0..n-1, and the clamp keeps the index inside
            // the list for any n.
            const int pick = std::max(0, std::min(n - 1, truncToInt(ofRandom(0, n - 0.01f))));
            text += entries[static_cast<size_t>(pick)];
        } else {
            text += tokens[i];
        }
        text += " ";
        if (i < tokenBreaks.size() && tokenBreaks[i]) text += "\n";
    }
    currentText = text;
}

std::string Print::installedFamily(const std::string& family) {
    // an empty family is the one the scene starts with
    const std::string wanted = family.empty() ? std::string("Arial") : family;
    std::string matched;
    ofTrueTypeFont::resolveFontFile(wanted, &matched);
    if (matched.empty() || ofToLower(matched) == ofToLower(wanted) || matched != fallbackFamily()) return wanted;
    auto standIn = standIns().find(wanted);
    if (standIn == standIns().end()) return wanted;
    std::string standInMatched;
    ofTrueTypeFont::resolveFontFile(standIn->second, &standInMatched);
    return ofToLower(standInMatched) == ofToLower(standIn->second) ? standIn->second : wanted;
}

void Print::updateFont() {
    const float* v = application->parameterValues;
    const float s = v[P::txt_randSize];
    // With fontSize 24 and txt_randSize 4, the size is the truncation of a value in 20..28. The
    // line height follows fontSize, not the jittered size.
    loadedSize = truncToInt(v[P::fontSize] + ofRandom(-s, s));
    font.loadFont(installedFamily(currentFontFamily), std::max(1, std::min(loadedSize, kMaxFontSize)), true, false,
                  false, 0.3f, 0);
    font.setLineHeight(v[P::fontSize]);
}

bool Print::takeWord(std::string& word) {
    const float* v = application->parameterValues;
    // Words come only from the first word list. With neither randomText nor seqText set, no word
    // is taken.
    if (wordLists.empty() || wordLists[0].empty()) return false;
    const std::vector<std::string>& words = wordLists[0];
    const int n = static_cast<int>(words.size());
    if (v[P::randomText] != 0) {
        int i;
        do {
            i = std::max(0, std::min(n - 1, truncToInt(ofRandom(0, n - 0.01f))));
        } while (i == wordIndex && n >= 2);
        wordIndex = i;
    } else if (v[P::seqText] != 0) {
        wordIndex = (wordIndex + 1) % n;
    } else {
        return false;
    }
    wordIndex = std::max(0, std::min(wordIndex, n - 1));
    word = words[static_cast<size_t>(wordIndex)];
    return true;
}

void Print::appendWord(const std::string& word) {
    // The word joins the text and, as a token, the texts of the next changes: words pile up from change
    // to change and change through their synonyms, the oldest leaving once the text is too long.
    currentText += word + " ";
    const bool lineBreak = ofRandom(0, 1) < 0.1f;
    if (lineBreak) currentText += "\n";
    // The text keeps only its last kMaxTextLength bytes, which can cut a word in the middle.
    if (currentText.size() > static_cast<size_t>(kMaxTextLength))
        currentText.erase(0, currentText.size() - static_cast<size_t>(kMaxTextLength));
    tokens.push_back(word);
    tokenSynonyms.push_back(synonymListOf(word));
    // Brings tokenBreaks to the length of tokens before the new flag, so the three vectors stay
    // aligned.
    tokenBreaks.resize(tokens.size() - 1, false);
    tokenBreaks.push_back(lineBreak);
    size_t length = 0;
    // Each token counts its length plus 2, for its space and a possible newline. The oldest tokens
    // go first, and at least one always stays.
    for (const std::string& t : tokens) length += t.size() + 2;
    while (length > static_cast<size_t>(kMaxTextLength) && tokens.size() > 1) {
        length -= tokens.front().size() + 2;
        tokens.erase(tokens.begin());
        tokenSynonyms.erase(tokenSynonyms.begin());
        tokenBreaks.erase(tokenBreaks.begin());
    }
}

void Print::update() {
    const float* v = application->parameterValues;
    const int now = static_cast<int>(ofGetElapsedTimeMillis());
    // Once txt_rate milliseconds have passed, the random draws come in this order: synonym shift,
    // font index, size jitter, word pick, line break.
    if (static_cast<float>(now - lastChangeTime) >= v[P::txt_rate]) {
        randomTextShift();
        lastChangeTime = now;
        if (v[P::randomFont] != 0) {
            const int n = static_cast<int>(fontFamilies.size());
            // The draw covers 0..16, and the clamp maps it onto the families actually listed.
            const int i = truncToInt(ofRandom(0, 17 - 0.01f));
            if (n > 0) currentFontFamily = fontFamilies[static_cast<size_t>(std::max(0, std::min(i, n - 1)))];
            updateFont();
        }
        std::string word;
        if (takeWord(word)) {
            // Without txt_accumulate, the text becomes the single new word, replacing the shifted
            // text, while the tokens stay as they were.
            if (v[P::txt_accumulate] != 0)
                appendWord(word);
            else
                currentText = word;
        }
    }
    // loadedSize holds the jittered size, so whenever it differs from fontSize the font is loaded
    // again on this call.
    if (v[P::fontSize] != static_cast<float>(loadedSize)) updateFont();
}

long Print::copiesAllowed() const {
    // A text of 100 bytes gets kMaxGlyphsPerFrame / 100 copies per frame; at least one copy is
    // allowed, even for an empty text.
    const long glyphs = std::max<long>(1, static_cast<long>(currentText.size()));
    return std::max<long>(1, kMaxGlyphsPerFrame / glyphs);
}

void Print::draw() {
    const int W = application->renderWidth, H = application->renderHeight;
    const float* v = application->parameterValues;
    ofClear(0, 0, 0, 255);
    const float w = font.stringWidth(currentText);
    const float h = font.stringHeight(currentText);
    long budget = copiesAllowed();

    if (v[P::txt_randPosition] != 0) {
        const float n = v[P::nWords];
        // nWords rounds up, so 2.3 gives 3 copies, and NaN or a value at or below zero gives none.
        // The count is capped by kMaxCopies and then by the glyph budget.
        const long copies =
            std::isnan(n) || n <= 0 ? 0 : std::min<long>(kMaxCopies, static_cast<long>(std::ceil(std::min(n, 1e6f))));
        for (long c = 0; c < copies && c < budget; c++) {
            const float rx = ofRandom(0, static_cast<float>(W));
            const float ry = ofRandom(0, static_cast<float>(H));
            // rx is mapped so that a text narrower than the frame stays inside it. With W = 1000
            // and w = 200, the left edge is 400 + (rx - 500) * 0.8, from 0 at rx = 0 to 800 at rx
            // = 1000. y works the same way, shifted 100 down.
            const int x = truncToInt(truncToInt(W / 2 - 0.5f * w) + (rx - W / 2) * (W - w) / W);
            const int y = truncToInt(truncToInt(H / 2 + 100 - 0.5f * h) + (ry - H / 2) * (H - h) / H);
            font.drawString(currentText, static_cast<float>(x), static_cast<float>(y));
        }
        return;
    }

    float cols = 1, rows = 1;
    if (v[P::txt_accumulate] != 0) {
        // A zero width or height would divide by zero below, so nothing is drawn.
        if (w == 0 || h == 0) return;
        cols = std::min(static_cast<float>(W) / w, static_cast<float>(kMaxGridSide));
        rows = std::min(static_cast<float>(H) / h, static_cast<float>(kMaxGridSide));
    }
    const int x0 = truncToInt(W / 2 - 0.5f * w);
    const float y0 = static_cast<float>(H / 2 + 25);
    // The counts are floats, so a fractional count rounds up: 2.5 columns draw three. Copies sit
    // 1.2 widths and 1.32 heights apart, centred on x0 and y0; with cols = 3 they fall at -1.2w, 0
    // and 1.2w.
    for (int t = 0; t < cols; t++)
        for (int u = 0; u < rows && budget > 0; u++, budget--)
            font.drawString(currentText, x0 + (t - 0.5f * cols + 0.5f) * 1.2f * w,
                            y0 + (u - 0.5f * rows + 0.5f) * 1.32f * h);
}

// Writes an element named after the scene holding the escaped text and family, the two children
// that loadMacro reads back.
void Print::saveMacro(std::stringstream* stream) {
    *stream << "<" << name << ">" << std::endl;
    *stream << "<currentText>" << xmlEscaped(currentText) << "</currentText>" << std::endl;
    *stream << "<currentFontFamily>" << xmlEscaped(currentFontFamily) << "</currentFontFamily>" << std::endl;
    *stream << "</" << name << ">" << std::endl;
}

void Print::loadMacro(TiXmlHandle* handle) {
    if (handle) {
        // A missing child keeps the current value, and an empty one sets it to "". Tokens are not
        // rebuilt from the loaded text.
        if (TiXmlElement* e = handle->FirstChild("currentText").ToElement())
            currentText = e->GetText() ? e->GetText() : "";
        if (TiXmlElement* e = handle->FirstChild("currentFontFamily").ToElement())
            currentFontFamily = e->GetText() ? e->GetText() : "";
    }
    // The font is loaded again for the restored family, even without a handle.
    updateFont();
}
