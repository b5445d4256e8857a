// The print scene without a display: word and synonym files, the tokens and their articles, synonym
// shifts, word choice and piling up, fonts (families, stand-ins, sizes from any value), the macro block
// through TinyXML, and bad input (missing or empty files, huge words, huge counts).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parameterSlots.h"
#include "scenes/print.h"
#include "shippedFiles.h"
#include "tarvionex.h"

namespace fs = std::filesystem;

namespace {

// Fed into parameter slots below to check that NaN and infinite values neither hang the scene nor
// leave it without a font.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Words = std::vector<std::string>;

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name gives each concurrently running test binary its own
        // data folder, so one run's writes and removal cannot touch another's.
        root = fs::temp_directory_path() / ("tvx_print_" + std::to_string(getpid()));
        fs::create_directories(root / "data");
        // The trailing slash is added because data paths are formed by appending relative names
        // such as "print/a.txt" to this root.
        ofSetDataPathRoot((root / "data").string() + "/");
        a.reset(new tarvionex());
        a->renderWidth = a->canvasWidth = 1280;
        a->renderHeight = a->canvasHeight = 720;
        a->initParameterMap();
        a->initParameters();
        // Each slot's target starts equal to its current value, so the only parameters that differ
        // from their initial state are the ones a test sets through setBoth.
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterTargets[i] = a->parameterValues[i];
        // A fixed seed makes the random word, synonym, font and size picks repeat from run to run,
        // so counts such as "at least 5 of 6 combinations" stay stable.
        ofSeedRandom(5);
        // The clock is frozen at 0 so the text changes only when changeAt moves it; TearDown
        // undoes this with -1.
        ofSetElapsedTimeOverride(0);
    }
    void TearDown() override {
        ofSetElapsedTimeOverride(-1);
        a.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / "data" / relative).parent_path());
        std::ofstream(root / "data" / relative, std::ios::binary) << text;
    }
    // Sets both value and target so the slot holds x straight away, with no gap between the two.
    void setBoth(int slot, float x) { a->parameterValues[slot] = a->parameterTargets[slot] = x; }
    float& v(int slot) { return a->parameterValues[slot]; }
    // One text change at `ms` milliseconds.
    void changeAt(Print& p, int ms) {
        // The cast to int64_t comes before the multiply so a large ms cannot overflow int; 386 ms
        // becomes 386000.
        ofSetElapsedTimeOverride(int64_t(ms) * 1000);
        p.update();
    }

    fs::path root;
    std::unique_ptr<tarvionex> a;
};

TEST(PrintWords, WordFileReading) {
    struct Case {
        const char* name;
        std::string text;
        float limit;
        Words words;
    } cases[] = {
        {"every word of every line", "a b\nc d ", 1000, {"a", "b", "c", "d"}},
        {"a space before the line break ends one word", "a b \nc d ", 1000, {"a", "b", "c", "d"}},
        {"one line", "a b c d ", 1000, {"a", "b", "c", "d"}},
        {"one word per line", "a\nb\nc\n", 1000, {"a", "b", "c"}},
        {"a last word without separator is dropped", "a b", 1000, {"a"}},
        {"a doubled space keeps an empty word", "a  b ", 1000, {"a", "", "b"}},
        {"carriage returns stay in the words", "x\r\ny\r\n", 1000, {"x\r", "y\r"}},
        {"limit 3", "a b c d e ", 3, {"a", "b", "c"}},
        {"limit 0: all", "a b c d e ", 0, {"a", "b", "c", "d", "e"}},
        {"limit 2.5 reads three", "a b c d e ", 2.5f, {"a", "b", "c"}},
        {"limit counts empty words", "a  b c ", 2, {"a", ""}},
        {"empty file", "", 1000, {}},
    };
    // Traced through the cases: a word counts only once a space or line break ends it, so "a b"
    // keeps only "a". Words are read while the count is below the limit, so a limit of 2.5 reads
    // three (after 0, 1 and 2), while a limit of 0 reads everything.
    for (const Case& c : cases) EXPECT_EQ(Print::readWords(c.text, c.limit), c.words) << c.name;
}

TEST_F(PrintTest, TokensJoinTheirArticles) {
    Print p(a.get());
    struct Case {
        const char* text;
        Words tokens;
    } cases[] = {
        {"le chat et l' arbre", {"le chat", "et", "l'arbre"}},
        {"un le chien", {"le chien"}},
        {"chat le", {"chat"}},
        {"Le chat", {"Le", "chat"}},  // case-sensitive
        {"a  b", {"a", "", "b"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        p.currentText = c.text;
        // Each case reuses the same scene, so analyzeCurrentText must rebuild tokens from scratch
        // rather than append to them.
        p.analyzeCurrentText();
        EXPECT_EQ(p.tokens, c.tokens) << c.text;
        // tokenSynonyms runs parallel to tokens, one list index or -1 per token, including for the
        // single empty token of an empty text.
        EXPECT_EQ(p.tokenSynonyms.size(), p.tokens.size());
    }
}

TEST_F(PrintTest, SynonymsReplaceTheirTokens) {
    write("print/synonyms/a_fire.txt", "le feu\nla flamme\nle brasier");
    write("print/synonyms/b_night.txt", "night\ndark\nnight");
    write("print/synonyms/c_empty.txt", "");
    write("print/synonyms/ignored.txt.bak", "night\nday");
    Print p(a.get());
    // Two lists: the empty file yields none, and the ".bak" name is skipped. Lists follow
    // file-name order, which puts a_fire first.
    ASSERT_EQ(p.synonymLists.size(), 2u);
    EXPECT_EQ(p.synonymLists[0], (Words{"le feu", "la flamme", "le brasier"}));
    p.currentText = "le feu dans la night noire";
    p.analyzeCurrentText();
    EXPECT_EQ(p.tokens, (Words{"le feu", "dans", "la night", "noire"}));
    // "la night" gets -1 although "night" is in a list, because lookup uses the whole joined
    // token.
    EXPECT_EQ(p.tokenSynonyms, (std::vector<int>{0, -1, -1, -1}));
    p.currentText = "night le feu";
    p.analyzeCurrentText();
    std::set<std::string> seen;
    // Sixty shifts over six possible texts; "night" is listed twice, so it is drawn more often
    // than "dark". At least five distinct texts are still expected with the fixed seed.
    for (int i = 0; i < 60; i++) {
        p.randomTextShift();
        seen.insert(p.currentText);
    }
    // every pick is an entry of the token's list, each followed by a space
    for (const std::string& s : seen)
        EXPECT_TRUE(s == "night le feu " || s == "dark le feu " || s == "night la flamme " ||
                    s == "dark la flamme " || s == "night le brasier " || s == "dark le brasier ")
            << s;
    EXPECT_GE(seen.size(), 5u);
    // With no tokens left, a shift builds nothing and the text becomes empty.
    p.tokens.clear();
    p.tokenSynonyms.clear();
    p.randomTextShift();
    EXPECT_EQ(p.currentText, "");
}

TEST_F(PrintTest, WordFilesAndMissingFolders) {
    {
        Print none(a.get());
        EXPECT_TRUE(none.wordLists.empty());
        EXPECT_TRUE(none.synonymLists.empty());
        setBoth(P::randomText, 1);
        changeAt(none, 1000);
        // At the first change the sample text is dropped, and with no word lists the text stays
        // empty.
        EXPECT_EQ(none.currentText, "");  // the sample text goes at the first change; no word comes
    }
    write("print/b.txt", "second file ");
    write("print/a.txt", "first words here ");
    write("print/notes.txt.old", "old notes ");  // the path holds ".txt": read too
    write("print/empty.txt", "");
    write("print/readme.md", "not words ");
    Print p(a.get());
    // Four lists in name order: a, b, empty, notes.txt.old. Unlike synonym files, an empty word
    // file keeps an empty list, and readme.md is skipped.
    ASSERT_EQ(p.wordLists.size(), 4u);
    EXPECT_EQ(p.wordLists[0], (Words{"first", "words", "here"}));
    EXPECT_EQ(p.wordLists[1], (Words{"second", "file"}));
    EXPECT_TRUE(p.wordLists[2].empty());
    EXPECT_EQ(p.wordLists[3], (Words{"old", "notes"}));
}

TEST_F(PrintTest, TextChangesAtItsRateAndTakesWords) {
    write("print/a.txt", "one two three ");
    setBoth(P::randomFont, 0);
    setBoth(P::seqText, 1);
    Print p(a.get());
    // With the default rate the first change falls at 387 ms. At 386 ms the sample text remains,
    // and later changes land on multiples of 387 (774, 1161), not at 700.
    changeAt(p, 386);
    EXPECT_EQ(p.currentText, "SAMPLE TEXT LEL");
    changeAt(p, 387);
    EXPECT_EQ(p.currentText, "two");  // in order, from the word after the first
    changeAt(p, 700);
    EXPECT_EQ(p.currentText, "two");
    changeAt(p, 774);
    EXPECT_EQ(p.currentText, "three");
    changeAt(p, 1161);
    // Three words in order from the second one: two, three, then back round to one.
    EXPECT_EQ(p.currentText, "one");
    setBoth(P::txt_rate, kNaN);
    // A NaN rate stops changes altogether, even 100 seconds on.
    changeAt(p, 100000);
    EXPECT_EQ(p.currentText, "one");
}

TEST_F(PrintTest, RandomWordsNeverRepeatUnlessThereIsOnlyOne) {
    write("print/a.txt", "un deux trois ");
    setBoth(P::randomFont, 0);
    setBoth(P::randomText, 1);
    // A rate of 0 makes every changeAt with a new ms value change the text.
    setBoth(P::txt_rate, 0);
    Print p(a.get());
    std::string last;
    std::set<std::string> seen;
    for (int i = 1; i <= 60; i++) {
        changeAt(p, i);
        // Each random pick differs from the one before, yet over 60 picks all three words turn up.
        EXPECT_NE(p.currentText, last);
        last = p.currentText;
        seen.insert(last);
    }
    EXPECT_EQ(seen.size(), 3u);

    fs::remove(root / "data" / "print" / "a.txt");
    write("print/a.txt", "seul ");
    Print one(a.get());
    for (int i = 1; i <= 5; i++) {
        changeAt(one, 100 + i);
        EXPECT_EQ(one.currentText, "seul");
    }
}

TEST_F(PrintTest, AccumulatedWordsPileUpWithinTheCap) {
    write("print/a.txt", "alpha beta gamma ");
    write("print/synonyms/s.txt", "beta\nBETA");
    setBoth(P::randomFont, 0);
    setBoth(P::seqText, 1);
    setBoth(P::txt_accumulate, 1);
    setBoth(P::txt_rate, 0);
    Print p(a.get());
    // Clearing the sample text and its tokens makes the pile start empty, so only the three
    // changes below fill it.
    p.currentText = "";
    p.analyzeCurrentText();
    p.tokens.clear();
    p.tokenSynonyms.clear();
    changeAt(p, 1);
    changeAt(p, 2);
    changeAt(p, 3);
    // the text holds the words of the changes so far, the second one through its synonyms
    std::string flat = p.currentText;
    // Line breaks are removed before comparing, since the check is on the words and their order,
    // not on where the piled text breaks.
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    EXPECT_TRUE(flat == "beta gamma alpha " || flat == "BETA gamma alpha ") << flat;
    // 996 more changes push the pile past the cap, which keeps its length at most kMaxTextLength
    // but above half of it.
    for (int i = 4; i < 1000; i++) changeAt(p, i);
    EXPECT_LE(p.currentText.size(), size_t(Print::kMaxTextLength));
    EXPECT_GT(p.currentText.size(), size_t(Print::kMaxTextLength) / 2);
    EXPECT_LT(p.tokens.size(), 400u);
}

TEST_F(PrintTest, FontsLoadForEveryFamilyAndSize) {
    Print p(a.get());
    EXPECT_EQ(p.font.getFamilyName(), "Liberation Sans");
    for (const std::string& family : p.fontFamilies) {
        p.currentFontFamily = family;
        p.updateFont();
        EXPECT_TRUE(p.font.isLoaded()) << family;
        EXPECT_GT(p.font.stringWidth("Hello"), 0) << family;
    }
    // Seventeen families, each loaded in turn above and able to measure a string.
    EXPECT_EQ(p.fontFamilies.size(), 17u);

    struct Case {
        const char* family;
        const char* loaded;  // family of the font actually used; "" = any
    } cases[] = {
        {"", "Liberation Sans"},             // the family the scene starts with
        {"Liberation Mono", "Liberation Mono"},
        {"No Such Family", ""},              // any match counts: the default sans
        {"Futura", "URW Gothic"},            // stand-in (when installed)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // The Futura case runs only when resolveFontFile reports that URW Gothic itself is
        // installed; otherwise it is skipped.
        if (std::string(c.family) == "Futura") {
            std::string f;
            ofTrueTypeFont::resolveFontFile("URW Gothic", &f);
            if (f != "URW Gothic") continue;
        }
        p.currentFontFamily = c.family;
        p.updateFont();
        ASSERT_TRUE(p.font.isLoaded());
        if (*c.loaded) {
            EXPECT_EQ(p.font.getFamilyName(), c.loaded);
        }
        // Whichever font ends up loaded, the requested name stays in currentFontFamily, so a saved
        // macro records what was asked for.
        EXPECT_EQ(p.currentFontFamily, c.family) << "the family asked for is kept (macros save it)";
    }

    for (float size : {0.0f, -40.0f, kNaN, kInf, 1e9f, 12.5f}) {
        setBoth(P::fontSize, size);
        // Zero, negative, NaN, infinite and huge sizes still leave a loaded font after update.
        p.update();
        EXPECT_TRUE(p.font.isLoaded()) << size;
    }
    // the size jitters by up to txt_randSize around fontSize
    setBoth(P::fontSize, 40);
    setBoth(P::txt_randSize, 10);
    std::set<int> sizes;
    for (int i = 0; i < 30; i++) {
        p.update();
        EXPECT_GE(p.font.getSize(), 30);
        EXPECT_LE(p.font.getSize(), 50);
        sizes.insert(p.font.getSize());
    }
    // The sizes stay within 40 ± 10, that is 30 to 50, and over 30 updates more than five distinct
    // sizes must appear.
    EXPECT_GT(sizes.size(), 5u);
}

TEST_F(PrintTest, RandomFontDrawsFromTheFamilies) {
    setBoth(P::randomFont, 1);
    setBoth(P::txt_rate, 0);
    Print p(a.get());
    std::set<std::string> families;
    for (int i = 1; i <= 80; i++) {
        changeAt(p, i);
        families.insert(p.currentFontFamily);
        ASSERT_TRUE(p.font.isLoaded());
    }
    for (const std::string& f : families)
        EXPECT_NE(std::find(p.fontFamilies.begin(), p.fontFamilies.end(), f), p.fontFamilies.end()) << f;
    // Over 80 changes, every family drawn is on the list and more than ten distinct ones are seen.
    EXPECT_GT(families.size(), 10u);
}

// The scene's block, parsed as the macro reader hands it over: a handle on the scene's own element.
struct ParsedBlock {
    // The handle returned by handle() points into doc, so a ParsedBlock must stay alive for as
    // long as loadMacro reads through that handle.
    TiXmlDocument doc;
    explicit ParsedBlock(const std::string& block) { doc.Parse(block.c_str()); }
    TiXmlHandle handle() { return TiXmlHandle(doc.FirstChildElement("print")); }
};

TEST_F(PrintTest, MacroBlockRoundTrips) {
    Print p(a.get());
    struct Case {
        std::string text, family, textBack;
    } cases[] = {
        {"I <3 U & \"you\" > me", "Liberation Mono", "I <3 U & \"you\" > me"},
        {"le chat\nnoir", "Arial", "le chat noir"},  // the reader condenses whitespace
        {"", "", ""},
        {"&amp; stays text", "Gill Sans", "&amp; stays text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p.currentText = c.text;
        p.currentFontFamily = c.family;
        std::stringstream out;
        p.saveMacro(&out);
        const std::string block = out.str();
        EXPECT_EQ(block.substr(0, 8), "<print>\n");
        // "</print>\n" is 9 characters long, so this checks that the block ends exactly there.
        EXPECT_EQ(block.substr(block.size() - 9), "</print>\n");
        ParsedBlock parsed(block);
        ASSERT_FALSE(parsed.doc.Error()) << parsed.doc.ErrorDesc() << "\n" << block;
        // A new scene per case ensures the loaded values come from the block and not from what p
        // already held.
        Print fresh(a.get());
        TiXmlHandle h = parsed.handle();
        fresh.loadMacro(&h);
        EXPECT_EQ(fresh.currentText, c.textBack);
        EXPECT_EQ(fresh.currentFontFamily, c.family);
        EXPECT_TRUE(fresh.font.isLoaded());
    }
}

TEST_F(PrintTest, MacroBlockWithMissingOrEmptyKeys) {
    Print p(a.get());
    p.currentText = "kept";
    p.currentFontFamily = "Liberation Serif";
    ParsedBlock missing("<print>\n</print>\n");
    TiXmlHandle h = missing.handle();
    p.loadMacro(&h);
    // Missing keys leave the text, the family and the loaded font as they were.
    EXPECT_EQ(p.currentText, "kept");
    EXPECT_EQ(p.currentFontFamily, "Liberation Serif");
    EXPECT_EQ(p.font.getFamilyName(), "Liberation Serif");
    ParsedBlock empty("<print><currentText></currentText><currentFontFamily/></print>");
    TiXmlHandle e = empty.handle();
    p.loadMacro(&e);
    // Keys that are present but empty do overwrite, setting both strings to empty while a font
    // still loads.
    EXPECT_EQ(p.currentText, "");
    EXPECT_EQ(p.currentFontFamily, "");
    EXPECT_TRUE(p.font.isLoaded());
}

TEST_F(PrintTest, HugeWordsAndCountsStayBounded) {
    const std::string huge(10000, 'W');
    write("print/a.txt", huge + " " + huge + "\nsmall ");
    setBoth(P::randomFont, 0);
    setBoth(P::seqText, 1);
    setBoth(P::txt_rate, 0);
    Print p(a.get());
    ASSERT_EQ(p.wordLists.size(), 1u);
    // The 10000-character word is kept whole rather than cut.
    EXPECT_EQ(p.wordLists[0][0].size(), 10000u);
    struct Case {
        float randPosition, accumulate, nWords, fontSize;
    } cases[] = {{0, 0, 1, 70},   {1, 0, 1e9f, 70}, {1, 0, kInf, 1}, {0, 1, 1, 1},
                 {0, 1, 1, kNaN}, {1, 0, kNaN, 70}, {1, 1, -3, 0}};
    // The cases run on a second thread so a hang can be detected. Word counts of 1e9, infinity,
    // NaN and -3 and font sizes of NaN, 0 and 1 must all return.
    auto done = std::async(std::launch::async, [&] {
        for (const Case& c : cases) {
            setBoth(P::txt_randPosition, c.randPosition);
            setBoth(P::txt_accumulate, c.accumulate);
            setBoth(P::nWords, c.nWords);
            setBoth(P::fontSize, c.fontSize);
            for (int i = 1; i <= 4; i++) {
                changeAt(p, i);
                p.draw();
            }
        }
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the print scene did not come back within 60 s";
        // _Exit ends the process without waiting, because the future's destructor would otherwise
        // block forever on a thread that never returns.
        std::_Exit(1);
    }
    done.get();
    // Three huge words plus some slack: the most the text may hold after these cases.
    EXPECT_LE(p.currentText.size(), size_t(3 * 10000 + 100));
}

}  // namespace

namespace {

// The word and synonym files the program ships: every word is read, English first, and no list holds
// an empty entry (a final line break in a synonym file would add one that can be picked).
TEST(PrintShippedData, WordAndSynonymFilesReadWhole) {
    // The shipped data copy is only read here, so this test uses its own app rather than the
    // fixture's temporary folder.
    ofSetDataPathRoot(shippedCopy() + "data/");
    tarvionex app;
    app.initParameterMap();
    app.initParameters();
    Print p(&app);
    // Two word lists; the first in name order begins with "light".
    ASSERT_EQ(p.wordLists.size(), 2u);
    EXPECT_EQ(p.wordLists[0].front(), "light");
    for (const Words& list : p.wordLists) {
        EXPECT_GE(list.size(), 30u);
        for (const std::string& w : list) {
            EXPECT_FALSE(w.empty());
            // No word may contain a space, CR or LF, since any of them would show up in the drawn
            // text.
            EXPECT_EQ(w.find_first_of(" \r\n"), std::string::npos) << w;
        }
    }
    ASSERT_GE(p.synonymLists.size(), 10u);
    for (const Words& list : p.synonymLists) {
        EXPECT_GE(list.size(), 3u);
        for (const std::string& s : list) EXPECT_FALSE(s.empty());
    }
    // a word taken from the first file has synonyms to change through
    p.currentText = "light storm";
    p.analyzeCurrentText();
    // Both words, including "light" from the first list, must resolve to a synonym list.
    EXPECT_GE(p.tokenSynonyms[0], 0);
    EXPECT_GE(p.tokenSynonyms[1], 0);
    p.currentText = "le feu et la nuit";
    p.analyzeCurrentText();
    // "et" is not an article, so it stays alone between the two joined tokens, and both joined
    // tokens must have synonym lists.
    EXPECT_EQ(p.tokens, (Words{"le feu", "et", "la nuit"}));
    EXPECT_GE(p.tokenSynonyms[0], 0);
    EXPECT_GE(p.tokenSynonyms[2], 0);
}

}  // namespace
