// Outline fonts: resolution through fontconfig and measuring (no GL needed).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "kit/ofFileUtils.h"
#include "kit/ofTrueTypeFont.h"

namespace {
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx_kitfont_XXXXXX";
        char* p = ::mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = std::string(p) + "/";
        ofResetFoldersForTest();
        ofSetDataPathRoot(dir + "data");
        ofDirectory::createDirectory(dir + "data", false);
    }
    void TearDown() override {
        ofResetFoldersForTest();
        ofDirectory::removeDirectory(dir, true, false);
    }
    std::string dir;
};
}  // namespace

TEST_F(FontTest, ArialResolvesToLiberationSans) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont("Arial", 22, true, false, false, 0.3f, 0));
    EXPECT_TRUE(font.isLoaded());
    EXPECT_EQ(font.getFamilyName(), "Liberation Sans");
    EXPECT_EQ(font.getSize(), 22);
    EXPECT_GT(font.stringWidth("Hello"), 0.f);
    EXPECT_GT(font.stringHeight("Hello"), 0.f);
    EXPECT_GT(font.getLineHeight(), 0.f);
}

TEST_F(FontTest, UnknownFamilyStillLoadsSomeFont) {
    ofTrueTypeFont font;
    EXPECT_TRUE(font.loadFont("Gill Sans", 12));
    EXPECT_GT(font.stringWidth("abc"), 0.f);
}

TEST_F(FontTest, FailedLoadsAreUnusable) {
    struct Case {
        const char* name;
        int size;
    } cases[] = {{"", 22}, {"Arial", 0}, {"Arial", -4}};
    for (const auto& c : cases) {
        ofTrueTypeFont font;
        ASSERT_TRUE(font.loadFont("Arial", 10));   // a previous good load is dropped too
        EXPECT_FALSE(font.loadFont(c.name, c.size)) << '"' << c.name << "\" " << c.size;
        EXPECT_FALSE(font.isLoaded());
        EXPECT_EQ(font.stringWidth("Hello"), 0.f);
        EXPECT_EQ(font.stringHeight("Hello"), 0.f);
        EXPECT_EQ(font.getLineHeight(), 0.f);
        font.drawString("Hello", 10, 10);   // draws nothing, no context needed
    }
}

TEST_F(FontTest, MeasuresGrowWithTextAndLines) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont("Arial", 20));
    EXPECT_GT(font.stringWidth("WWWW"), font.stringWidth("WW"));
    EXPECT_GT(font.stringHeight("Ag\nAg"), font.stringHeight("Ag") + font.getLineHeight() * 0.9f);
    EXPECT_FLOAT_EQ(font.stringWidth("abc\nab"), font.stringWidth("abc"));
    EXPECT_EQ(font.stringWidth(""), 0.f);
    EXPECT_EQ(font.stringHeight("   "), 0.f);
    ofTrueTypeFont big;
    ASSERT_TRUE(big.loadFont("Arial", 40));
    EXPECT_GT(big.stringWidth("abc"), font.stringWidth("abc") * 1.5f);
}

TEST_F(FontTest, LatinOneAndUtf8AndGarbageBytes) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont("Arial", 20));
    // "é" as UTF-8 and as a Latin-1 byte measure the same.
    EXPECT_FLOAT_EQ(font.stringWidth("\xC3\xA9"), font.stringWidth("\xE9"));
    EXPECT_GT(font.stringWidth("\xE9"), 0.f);
    // Control bytes, cut sequences, astral characters: no crash, finite sizes.
    std::string junk = std::string("\x14\xF0\x9D\x9B\x95\xC3\xFF\x00\xE2\x82", 10);
    float w = font.stringWidth(junk);
    EXPECT_GE(w, 0.f);
    EXPECT_GE(font.stringHeight(junk), 0.f);
}

TEST_F(FontTest, HugeSizesAreLimited) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont("Arial", 100000));
    float w = font.stringWidth("M");
    EXPECT_GT(w, 0.f);
    EXPECT_LT(w, 1000.f);
}

TEST_F(FontTest, FileInTheDataFolderIsLoadedFromIt) {
    std::string liberation = ofTrueTypeFont::resolveFontFile("Liberation Mono");
    ASSERT_FALSE(liberation.empty());
    {
        std::ifstream in(liberation, std::ios::binary);
        std::ofstream out(dir + "data/mine.ttf", std::ios::binary);
        out << in.rdbuf();
    }
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont("mine.ttf", 16));
    EXPECT_EQ(font.getFamilyName(), "Liberation Mono");
    EXPECT_NE(font.getFontPath().find("/data/mine.ttf"), std::string::npos);
    // Monospaced: every glyph advances the same.
    EXPECT_FLOAT_EQ(font.stringWidth("iiii"), font.stringWidth("WWWW"));

    // A file outside the data folder is never opened; a font file name that
    // names no file in the data folder is a failed load (so callers can fall
    // back to a family name), never a family to look up.
    std::ofstream(dir + "outside.ttf") << "x";
    ofTrueTypeFont other;
    EXPECT_FALSE(other.loadFont("../outside.ttf", 16));
    EXPECT_FALSE(other.loadFont("assets/Avenir.ttf", 22));
    EXPECT_EQ(other.stringWidth("abc"), 0.f);
    EXPECT_TRUE(other.loadFont("Arial", 22));
}

TEST_F(FontTest, DataFileThatIsNotAFontFails) {
    std::ofstream(dir + "data/broken.ttf") << "definitely not a font";
    ofTrueTypeFont font;
    EXPECT_FALSE(font.loadFont("broken.ttf", 16));
    EXPECT_EQ(font.stringWidth("abc"), 0.f);
}
