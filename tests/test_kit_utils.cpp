// Strings, numbers, time, folders, files, random, noise and colour of the kit.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofColor.h"
#include "kit/ofFileUtils.h"
#include "kit/ofMath.h"
#include "kit/ofMemory.h"
#include "kit/ofUtils.h"
#include "memoryMappings.h"
#include "tempFolder.h"

namespace {

// Writes the bytes in binary mode so files hold exactly what a case gives, embedded NULs and
// "\r\n" included; the stream closes when `out` leaves scope, so the content is on disk once the
// call returns.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Reads the whole file as raw bytes; a missing file yields an empty string, which the concurrent
// writer case treats as nothing to check yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Points both the base folder and the data folder at a fresh temporary folder, so every relative
// path the kit resolves lands inside it; the cases build paths as tmp.path() + "name", so they
// rely on path() ending in '/'.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder settings belong to the whole process: resetting first keeps a root left by an
        // earlier case, or read from the environment, from leaking into this one.
        ofResetFoldersForTest();
        ofSetBaseFolder(tmp.path());
        ofSetDataPathRoot(tmp.path());
    }
    // Resets again so tests outside this fixture do not see roots pointing into a folder about to
    // be deleted.
    void TearDown() override { ofResetFoldersForTest(); }
    TempFolder tmp;
};

}  // namespace

// ---- numbers from text --------------------------------------------------------------

TEST(KitStrings, ToIntFollowsStreamReadingAndSaturates) {
    // Text is read as a stream reads an int: leading blanks are skipped and digits are taken up to
    // the first non-digit, so "3.9" gives 3, "0x10" stops at 'x' giving 0 and "1e3" gives 1; a
    // value out of range clamps to INT_MIN or INT_MAX instead of falling back to 0.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {" 12abc", 12},          {"abc", 0},
        {"", 0},                 {"-", 0},
        {"+7", 7},               {" \t-42x", -42},
        {"3.9", 3},              {"0x10", 0},
        {"1e3", 1},              {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"2147483648", INT_MAX},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"007", 7},              {"- 5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ofToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(KitStrings, ToFloatFollowsStreamReadingAndSaturates) {
    // Same rules for floats: an exponent with no digits ("1e", "1e+") is dropped and the mantissa
    // kept, overflow clamps to plus or minus FLT_MAX, underflow gives 0, and "inf" and "nan" are
    // not taken as numbers, so they give 0.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"1.5", 1.5f},
        {" -2.5e2xyz", -250.f},
        {"abc", 0.f},
        {".5", 0.5f},
        {"5.", 5.f},
        {"1e", 1.f},
        {"1e+", 1.f},
        {"2E-1", 0.2f},
        {"1e39", FLT_MAX},
        {"1e999", FLT_MAX},
        {"-1e999", -FLT_MAX},
        {"1e-999", 0.f},
        {"inf", 0.f},
        {"nan", 0.f},
        {"  +3.25;", 3.25f},
        {".", 0.f},
    };
    for (const auto& c : cases) EXPECT_EQ(ofToFloat(c.text), c.expected) << '"' << c.text << '"';
}

namespace {
// A facet that writes ',' as the decimal point and '.' between groups of three; under it, a stream
// on the global locale would print 0.5 as "0,5" and 1234567 as "1.234.567".
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};
}  // namespace

TEST(KitStrings, NumbersIgnoreTheGlobalLocale) {
    // Results are captured and the old locale restored before any assertion, so a failing check
    // cannot leave the comma locale in place for later tests; the locale takes over the facet made
    // with new.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string half = ofToString(0.5f);
    std::string big = ofToString(1234567);
    float back = ofToFloat("0.25");
    std::locale::global(previous);
    EXPECT_EQ(half, "0.5");
    EXPECT_EQ(big, "1234567");
    EXPECT_EQ(back, 0.25f);
}

TEST(KitStrings, TruncToIntSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    // Truncates toward zero and saturates: NaN gives 0 and anything at or past 2^31 gives INT_MAX;
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so it converts exactly, and -2^31 is
    // INT_MIN exactly.
    struct Case {
        float value;
        int expected;
    } cases[] = {
        {std::nanf(""), 0}, {inf, INT_MAX},           {-inf, INT_MIN},          {1e20f, INT_MAX},
        {-1e20f, INT_MIN},  {2147483648.f, INT_MAX},  {2147483520.f, 2147483520}, {-2147483648.f, INT_MIN},
        {-2.7f, -2},        {2.7f, 2},                {-0.5f, 0},               {0.f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncToInt(c.value), c.expected) << c.value;
}

// ---- splitting and replacing -------------------------------------------------------------

TEST(KitStrings, SplitKeepsEmptyPiecesAndTrimsNothing) {
    using V = std::vector<std::string>;
    // Empty pieces are kept wherever delimiters touch each other or an end: "," gives two empty
    // strings and "" gives one.
    EXPECT_EQ(ofSplitString("a,,b", ","), (V{"a", "", "b"}));
    EXPECT_EQ(ofSplitString(",", ","), (V{"", ""}));
    EXPECT_EQ(ofSplitString("", ","), (V{""}));
    EXPECT_EQ(ofSplitString(" a , b ", ","), (V{" a ", " b "}));
    // The delimiter is matched as a whole string, so "; " splits only where both characters appear
    // and "y;z" stays one piece.
    EXPECT_EQ(ofSplitString("x; y;z", "; "), (V{"x", "y;z"}));
    EXPECT_EQ(ofSplitString("abc", ""), (V{"abc"}));
    // The third argument drops empty pieces; the fourth trims spaces first, so " " becomes empty
    // and is dropped too.
    EXPECT_EQ(ofSplitString("a,,b,", ",", true), (V{"a", "b"}));
    EXPECT_EQ(ofSplitString(" a , ,b ", ",", true, true), (V{"a", "b"}));
}

TEST(KitStrings, ReplaceEveryOccurrenceOnce) {
    struct Case {
        std::string text, from, to, expected;
    } cases[] = {
        {"a\rb\r", "\r", "\n", "a\nb\n"},
        {"x; y; z", "; ", ";", "x;y;z"},
        {"aaa", "a", "aa", "aaaaaa"},   // replacement contains the pattern: no loop
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
    };
    // Each case is copied because ofStringReplace changes its first argument in place; scanning
    // goes on after the inserted text, so "aaa" with "a" to "aa" gives exactly six a's, and an
    // empty pattern changes nothing.
    for (auto c : cases) {
        ofStringReplace(c.text, c.from, c.to);
        EXPECT_EQ(c.text, c.expected);
    }
}

// ---- number text ------------------------------------------------------------------------------

TEST(KitStrings, ToStringUsesTheDefaultStreamForm) {
    struct Case {
        // Floats come out as a default stream writes them: six significant digits, switching to
        // exponent form for very small or large values, so 1234567 becomes "1.23457e+06" while
        // 100000 stays "100000".
        float value;
        const char* expected;
    } cases[] = {
        {1.f, "1"},           {0.5f, "0.5"},       {1.f / 3.f, "0.333333"}, {0.005f, "0.005"},
        {1e-5f, "1e-05"},     {1e6f, "1e+06"},     {1234567.f, "1.23457e+06"}, {8423.56f, "8423.56"},
        {-2.25f, "-2.25"},    {0.f, "0"},          {100000.f, "100000"},
    };
    for (const auto& c : cases) EXPECT_EQ(ofToString(c.value), c.expected);
    EXPECT_EQ(ofToString(42), "42");
    // An unsigned char is written as its number, not as a character.
    EXPECT_EQ(ofToString(static_cast<unsigned char>(200)), "200");
    // With a count of decimals, 1.23456 and 2 give "1.23"; for an int, width 3 and fill '0' give
    // "007".
    EXPECT_EQ(ofToString(1.23456, 2), "1.23");
    EXPECT_EQ(ofToString(7, 3, '0'), "007");
}

// ---- time ------------------------------------------------------------------------------------

TEST(KitTime, OverridePinsTheClock) {
    // Pins the clock in microseconds: millis is 5000123 / 1000 = 5000 and seconds 5.000123.
    ofSetElapsedTimeOverride(5'000'123);
    EXPECT_EQ(ofGetElapsedTimeMicros(), 5'000'123u);
    EXPECT_EQ(ofGetElapsedTimeMillis(), 5'000u);
    EXPECT_FLOAT_EQ(ofGetElapsedTimef(), 5.000123f);
    // -1 lifts the pin; after the reset the real counter starts near zero, so millis falls below
    // the pinned 5000.
    ofSetElapsedTimeOverride(-1);
    ofResetElapsedTimeCounter();
    EXPECT_LT(ofGetElapsedTimeMillis(), 5'000u);
}

// ---- folders --------------------------------------------------------------------------------

TEST_F(FolderTest, DataPathResolvesRelativePathsOnly) {
    // Relative paths get the data root in front; absolute ones pass through unchanged.
    EXPECT_EQ(ofToDataPath("a/b.txt"), tmp.path() + "a/b.txt");
    EXPECT_EQ(ofToDataPath("/etc/x"), "/etc/x");
    // An empty path gives the data root itself, which ends in '/'.
    EXPECT_EQ(ofToDataPath("", true), tmp.path());
    EXPECT_EQ(ofGetDataPathRoot().back(), '/');
}

TEST_F(FolderTest, DataFolderFollowsTheBaseFolderUntilSet) {
    // After a reset the data folder follows the base folder: base "bin" gains a trailing '/' and
    // the data root becomes base + "data/", until a data root set explicitly takes over.
    ofResetFoldersForTest();
    ofSetBaseFolder(tmp.path() + "bin");
    EXPECT_EQ(ofGetBaseFolder(), tmp.path() + "bin/");
    EXPECT_EQ(ofGetDataPathRoot(), tmp.path() + "bin/data/");
    ofSetDataPathRoot(tmp.path() + "elsewhere");
    EXPECT_EQ(ofGetDataPathRoot(), tmp.path() + "elsewhere/");
}

TEST_F(FolderTest, EnvironmentSetsTheFoldersOnFirstUse) {
    // After a reset both folders come from TVX_BASE_DIR and TVX_DATA_DIR on first use; they are
    // read while set and unset before asserting, so no later test sees them.
    ofResetFoldersForTest();
    ::setenv("TVX_BASE_DIR", (tmp.path() + "base").c_str(), 1);
    ::setenv("TVX_DATA_DIR", (tmp.path() + "dat").c_str(), 1);
    std::string base = ofGetBaseFolder();
    std::string data = ofGetDataPathRoot();
    ::unsetenv("TVX_BASE_DIR");
    ::unsetenv("TVX_DATA_DIR");
    EXPECT_EQ(base, tmp.path() + "base/");
    EXPECT_EQ(data, tmp.path() + "dat/");
}

TEST(KitFiles, ExecutableFolderIsAbsolute) {
    // The executable's folder comes back absolute, ending in '/'.
    std::string dir = ofFilePath::getCurrentExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
}

TEST_F(FolderTest, DirectoryIsSortedByBytesWithHiddenEntriesSkipped) {
    ::mkdir(tmp.file("list").c_str(), 0777);
    // Eight files, of which ".hidden" starts with a dot and is skipped, leaving seven.
    for (const char* name : {"b", "B", "a.txt", ".hidden", "\xC3\xA9t\xC3\xA9", "z", "A10", "A9"})
        writeFile(tmp.file(std::string("list/") + name), "x");
    ofDirectory dir;
    ASSERT_EQ(dir.listDir("list"), 7u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < dir.size(); ++i) names.push_back(dir.getName(i));
    // Byte order: capitals before lower case, "A10" before "A9" because '1' < '9', and the UTF-8
    // name, whose first byte is 0xC3, last.
    EXPECT_EQ(names, (std::vector<std::string>{"A10", "A9", "B", "a.txt", "b", "z", "\xC3\xA9t\xC3\xA9"}));
    // Paths are the listed folder joined with the name, relative to the data root; an index past
    // the end gives an empty string instead of failing.
    EXPECT_EQ(dir.getPath(2), "list/B");
    EXPECT_EQ(dir.getPath(99), "");
}

TEST_F(FolderTest, DirectoryExtensionFilterIgnoresCase) {
    ::mkdir(tmp.file("clips").c_str(), 0777);
    for (const char* name : {"a.mov", "b.MOV", "c.txt", "d"}) writeFile(tmp.file(std::string("clips/") + name), "x");
    // The folder named at construction is listed by listDir() with no argument, and its trailing
    // slash is not doubled; "b.MOV" matches "mov", while "c.txt" and the extensionless "d" are
    // left out.
    ofDirectory dir("clips/");
    dir.allowExt("mov");
    ASSERT_EQ(dir.listDir(), 2u);
    EXPECT_EQ(dir.getPath(0), "clips/a.mov");
    EXPECT_EQ(dir.getPath(1), "clips/b.MOV");
}

TEST_F(FolderTest, EmptyPathListsTheDataFolder) {
    writeFile(tmp.file("one.txt"), "1");
    ofDirectory dir;
    // An empty path lists the data root itself, and the relative paths it returns read back
    // through ofBufferFromFile.
    ASSERT_EQ(dir.listDir(""), 1u);
    EXPECT_EQ(dir.getPath(0), "one.txt");
    EXPECT_EQ(ofBufferFromFile(dir.getPath(0)).getText(), "1");
}

TEST_F(FolderTest, MissingDirectoryListsNothing) {
    ofDirectory dir;
    // A folder that does not exist lists zero entries and leaves the list empty.
    EXPECT_EQ(dir.listDir("nope"), 0u);
    EXPECT_EQ(dir.size(), 0u);
}

TEST_F(FolderTest, BufferReadsWholeFilesAndMissingFilesAreEmpty) {
    // The length is given explicitly because the literal holds a NUL; the buffer must return the
    // bytes unchanged, with no conversion of "\r\n".
    std::string bytes("a\0b\r\nc", 6);
    writeFile(tmp.file("f.bin"), bytes);
    ofBuffer buf = ofBufferFromFile("f.bin");
    EXPECT_EQ(buf.getText(), bytes);
    // A missing file, an empty path, a folder and an endless device all give an empty buffer.
    EXPECT_TRUE(ofBufferFromFile("missing.txt").empty());
    EXPECT_TRUE(ofBufferFromFile("").empty());
    ::mkdir(tmp.file("dir").c_str(), 0777);
    EXPECT_TRUE(ofBufferFromFile("dir").empty());
    EXPECT_TRUE(ofBufferFromFile("/dev/zero").empty());   // would never end
}

TEST_F(FolderTest, FileNamesAndWritingTruncates) {
    // The old content is longer than "new", so any leftover tail would show that WriteOnly did not
    // truncate.
    writeFile(tmp.file("notes.old.txt"), "long old content");
    ofFile f("notes.old.txt", ofFile::WriteOnly);
    ASSERT_TRUE(f.is_open());
    f << "new";
    f.close();
    EXPECT_EQ(readFile(tmp.file("notes.old.txt")), "new");
    EXPECT_EQ(f.getFileName(), "notes.old.txt");
    // Base name and extension split at the last dot: "notes.old.txt" gives "notes.old" and "txt".
    EXPECT_EQ(f.getBaseName(), "notes.old");
    EXPECT_EQ(f.getExtension(), "txt");
    EXPECT_EQ(f.getAbsolutePath(), tmp.file("notes.old.txt"));
    EXPECT_EQ(f.getEnclosingDirectory(), tmp.path());
    EXPECT_TRUE(ofFile::doesFileExist("notes.old.txt"));
    EXPECT_FALSE(ofFile::doesFileExist("other.txt"));
    EXPECT_FALSE(ofFile::doesFileExist(""));
}

// ---- atomic write ------------------------------------------------------------------------------

TEST_F(FolderTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    writeFile(tmp.file("lastMacro.csv"), "old");
    // The content is replaced as a whole and temporariesIn must come back empty afterwards.
    ASSERT_TRUE(ofAtomicWrite("lastMacro.csv", "new content"));
    EXPECT_EQ(readFile(tmp.file("lastMacro.csv")), "new content");
    EXPECT_TRUE(temporariesIn(tmp.path()).empty());
    // Neither "drawings" nor "one" exists yet: the write creates the missing folders.
    ASSERT_TRUE(ofAtomicWrite("drawings/one/d.txt", "x"));
    EXPECT_EQ(readFile(tmp.file("drawings/one/d.txt")), "x");
}

TEST_F(FolderTest, AtomicWriteKeepsTheOldFileWhenTheWriteFails) {
    const std::string target = tmp.file("macro.csv");
    writeFile(target, "the performer's work");
    // The file size limit makes the write fail part way; run it in a child so
    // the limit does not touch this process.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ignores SIGXFSZ so writing past the limit fails with an error instead of killing
    // it, and it leaves by _exit so the test runner's exit work does not run twice.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is far below the 100000 the write needs, so the write fails part way.
        struct rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        bool ok = ofAtomicWrite(target, std::string(100000, 'z'));
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 3 means ofAtomicWrite reported failure; after it the old content must still be
    // whole and no temporary left behind.
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write should report failure";
    EXPECT_EQ(readFile(target), "the performer's work");
    EXPECT_TRUE(temporariesIn(tmp.path()).empty());
}

// Links are written through: a chain of links ends at the file that is replaced, a link to a file not
// there yet creates it, and a loop of links is refused. A file without write permission is kept.
TEST_F(FolderTest, AtomicWriteFollowsLinksAndKeepsReadOnlyFiles) {
    // The chain runs "second" to "first" to "real.txt"; the write must land in real.txt and leave
    // "second" a link, which lstat checks without following it.
    writeFile(tmp.file("real.txt"), "old");
    ASSERT_EQ(::symlink("real.txt", tmp.file("first").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("first").c_str(), tmp.file("second").c_str()), 0);
    ASSERT_TRUE(ofAtomicWrite("second", "new"));
    EXPECT_EQ(readFile(tmp.file("real.txt")), "new");
    struct stat st;
    ASSERT_EQ(::lstat(tmp.file("second").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    ::mkdir(tmp.file("later").c_str(), 0777);
    // The link's relative target resolves from the link's own folder, so writing "dangling"
    // creates later/made.txt.
    ASSERT_EQ(::symlink("later/made.txt", tmp.file("dangling").c_str()), 0);
    ASSERT_TRUE(ofAtomicWrite("dangling", "made"));
    EXPECT_EQ(readFile(tmp.file("later/made.txt")), "made");

    // Two links naming each other never reach a file, so the write returns false.
    ASSERT_EQ(::symlink("loopB", tmp.file("loopA").c_str()), 0);
    ASSERT_EQ(::symlink("loopA", tmp.file("loopB").c_str()), 0);
    EXPECT_FALSE(ofAtomicWrite("loopA", "x"));

    writeFile(tmp.file("locked.txt"), "kept");
    // Mode 0444 has no write permission: the write is refused and "kept" stays.
    ASSERT_EQ(::chmod(tmp.file("locked.txt").c_str(), 0444), 0);
    EXPECT_FALSE(ofAtomicWrite("locked.txt", "x"));
    EXPECT_EQ(readFile(tmp.file("locked.txt")), "kept");
    EXPECT_TRUE(temporariesIn(tmp.path()).empty());
    EXPECT_TRUE(temporariesIn(tmp.file("later")).empty());
}

// The temporary file is a new one of the writer's own: a link left (or planted) under the name a
// temporary once had is never written through.
TEST_F(FolderTest, AtomicWriteNeverWritesThroughALinkAtATemporaryName) {
    writeFile(tmp.file("victim.txt"), "somebody else's");
    // A link named as a temporary for macro.xml points at victim.txt; the write must succeed,
    // leave the victim untouched and make macro.xml a regular file.
    ASSERT_EQ(::symlink(tmp.file("victim.txt").c_str(), tmp.file("macro.xml.tmp").c_str()), 0);
    ASSERT_TRUE(ofAtomicWrite("macro.xml", "the state"));
    EXPECT_EQ(readFile(tmp.file("victim.txt")), "somebody else's");
    struct stat st;
    ASSERT_EQ(::lstat(tmp.file("macro.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(tmp.file("macro.xml")), "the state");
    EXPECT_EQ(temporariesIn(tmp.path()), std::vector<std::string>{"macro.xml.tmp"});  // the link, left as it was
}

// Two writers of one file never write into the same temporary: the file is always one writer's
// whole content, and every write succeeds.
TEST_F(FolderTest, AtomicWritersOfOneFileNeverShareATemporary) {
    // The two contents differ in letter and length, so any mix or partial file differs from both.
    const std::string a(100000, 'a'), b(150000, 'b');
    const int writes = 100;
    std::atomic<int> failed{0};
    std::atomic<bool> writing{true};
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (writing) {
            const std::string seen = readFile(tmp.file("one.csv"));
            // An empty read is allowed, since the file may not exist yet; at most five torn
            // samples are kept, 16 bytes each.
            if (!seen.empty() && seen != a && seen != b && torn.size() < 5) torn.push_back(seen.substr(0, 16));
        }
    });
    auto writer = [&](const std::string& content) {
        for (int i = 0; i < writes; i++)
            if (!ofAtomicWrite("one.csv", content)) failed++;
    };
    std::thread first(writer, a), second(writer, b);
    first.join();
    second.join();
    // Cleared only after both writers are joined, so the reader watches the whole run; torn is
    // read here only after the reader is joined.
    writing = false;
    reader.join();
    EXPECT_EQ(failed, 0);
    // The message is built only when the check fails, so torn.front() is called only when torn
    // holds a sample.
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, the first beginning \"" << torn.front() << "\"";
    const std::string last = readFile(tmp.file("one.csv"));
    EXPECT_TRUE(last == a || last == b) << last.size();
    EXPECT_TRUE(temporariesIn(tmp.path()).empty());
}

TEST_F(FolderTest, AtomicWriteOntoAFolderFailsAndKeepsIt) {
    ::mkdir(tmp.file("taken").c_str(), 0777);
    writeFile(tmp.file("taken/inside"), "keep");
    // Writing onto a folder fails and leaves the folder and its content; an empty name fails too.
    EXPECT_FALSE(ofAtomicWrite("taken", "x"));
    EXPECT_EQ(readFile(tmp.file("taken/inside")), "keep");
    EXPECT_FALSE(ofAtomicWrite("", "x"));
}

// ---- random ----------------------------------------------------------------------------------------

TEST(KitRandom, UpperBoundIsNeverReturned) {
    // A fixed seed makes any failing draw repeat on the next run.
    ofSeedRandom(1);
    // At 1e8 floats are 8 apart: without care every draw in the upper half
    // would round up to the bound.
    const float lo = 1e8f, hi = 1e8f + 8.f;
    for (int i = 0; i < 2000; ++i) {
        // Each draw must lie in [lo, hi): the upper bound is never returned.
        float v = ofRandom(lo, hi);
        ASSERT_GE(v, lo);
        ASSERT_LT(v, hi);
    }
    for (int i = 0; i < 100000; ++i) {
        float v = ofRandom(0.f, 1.f);
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
    }
    for (int i = 0; i < 2000; ++i) {
        // The same half-open rule holds with the bounds swapped: every draw lies in [2, 5).
        float v = ofRandom(5.f, 2.f);   // reversed bounds
        ASSERT_GE(v, 2.f);
        ASSERT_LT(v, 5.f);
    }
}

TEST(KitRandom, SingleBoundRanges) {
    ofSeedRandom(2);
    for (int i = 0; i < 20000; ++i) {
        // A single bound draws between 0 and it, zero included and the bound excluded: (-3, 0] for
        // -3 and [0, 3) for 3.
        float n = ofRandom(-3.f);
        ASSERT_GT(n, -3.f);
        ASSERT_LE(n, 0.f);
        float p = ofRandom(3.f);
        ASSERT_GE(p, 0.f);
        ASSERT_LT(p, 3.f);
    }
    // A zero bound or two equal bounds return that bound itself.
    EXPECT_EQ(ofRandom(0.f), 0.f);
    EXPECT_EQ(ofRandom(4.f, 4.f), 4.f);
}

TEST(KitRandom, ExtremeAndNonFiniteBoundsStayFinite) {
    ofSeedRandom(3);
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 1000; ++i) {
        // hi - lo here would be infinite in float arithmetic; every draw must still be finite and
        // below FLT_MAX.
        float v = ofRandom(-FLT_MAX, FLT_MAX);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LT(v, FLT_MAX);
    }
    // A NaN bound, an infinite bound or a NaN low bound each give 0.
    EXPECT_EQ(ofRandom(std::nanf("")), 0.f);
    EXPECT_EQ(ofRandom(0.f, inf), 0.f);
    EXPECT_EQ(ofRandom(std::nanf(""), 1.f), 0.f);
}

TEST(KitRandom, SameSeedSameSequenceAndNoHiddenDraws) {
    ofSeedRandom(42);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) first.push_back(ofRandom(0.f, 100.f));

    ofSeedRandom(42);
    std::vector<float> second;
    for (int i = 0; i < 50; ++i) {
        // Kit calls between draws must not take from the generator.
        ofNoise(i * 0.1f, 2.f);
        ofColor::fromHsb(i, 200, 200);
        ofMap(i, 0, 50, 0, 1, true);
        second.push_back(ofRandom(0.f, 100.f));
    }
    EXPECT_EQ(first, second);
    // Invalid calls still take exactly one draw each.
    ofSeedRandom(42);
    ofRandom(std::nanf(""));
    ofRandom(1.f, 1.f);
    float third = ofRandom(0.f, 100.f);
    // The two invalid calls took draws 0 and 1, so this draw must equal first[2].
    EXPECT_EQ(third, first[2]);
}

// ---- noise ------------------------------------------------------------------------------------------

TEST(KitNoise, RangeAndSmoothness) {
    // Start inverted so the first sample sets both; the checks at the end show the output reaches
    // below 0.25 and above 0.75.
    float lo = 1, hi = 0;
    for (int i = -200; i <= 200; ++i) {
        for (int j = -20; j <= 20; ++j) {
            // A grid of 401 by 41 points, x from about -34.6 to 34.6 and y from about -5.8 to 5.8.
            float x = i * 0.173f, y = j * 0.291f;
            float a = ofNoise(x, y);
            ASSERT_GE(a, 0.f);
            ASSERT_LE(a, 1.f);
            // Moving x by 0.001 must change the value by less than 0.02: the noise has no jumps.
            EXPECT_LT(std::fabs(ofNoise(x + 0.001f, y) - a), 0.02f);
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        float b = ofNoise(i * 0.173f);
        ASSERT_GE(b, 0.f);
        ASSERT_LE(b, 1.f);
        EXPECT_LT(std::fabs(ofNoise(i * 0.173f + 0.001f) - b), 0.02f);
    }
    EXPECT_LT(lo, 0.25f);   // it actually varies
    EXPECT_GT(hi, 0.75f);
}

TEST(KitNoise, ExtremeInputsStayInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    // 3e9 lies past the int range and 16777216.5f rounds to 2^24, where floats are 2 apart; every
    // variant must stay within [0, 1].
    for (float v : {std::nanf(""), inf, -inf, 1e30f, -1e30f, 3e9f, 16777216.5f}) {
        for (float n : {ofNoise(v), ofNoise(v, 1.f), ofNoise(1.f, v), ofNoise(v, v, v)}) {
            EXPECT_GE(n, 0.f) << v;
            EXPECT_LE(n, 1.f) << v;
        }
    }
}

TEST(KitMath, MapAndClamp) {
    // Linear: (5 - 0) / (10 - 0) * (200 - 100) + 100 = 150; 20 gives 300 unclamped and 200
    // clamped, and clamping also holds with the output range reversed.
    EXPECT_FLOAT_EQ(ofMap(5, 0, 10, 100, 200), 150);
    EXPECT_FLOAT_EQ(ofMap(20, 0, 10, 100, 200), 300);
    EXPECT_FLOAT_EQ(ofMap(20, 0, 10, 100, 200, true), 200);
    EXPECT_FLOAT_EQ(ofMap(20, 0, 10, 200, 100, true), 100);   // reversed output range
    // An empty input range returns the low output, 7, rather than dividing by zero.
    EXPECT_FLOAT_EQ(ofMap(3, 1, 1, 7, 9), 7);                 // empty input range
    EXPECT_FLOAT_EQ(ofClamp(-1, 0, 1), 0);
    // With bounds given high first, 0.5 still lies between them and comes back as is.
    EXPECT_FLOAT_EQ(ofClamp(0.5f, 1, 0), 0.5f);
    // Wrapping into [0, 360): -1 gives 359 and 720 gives 0, the end excluded.
    EXPECT_FLOAT_EQ(ofWrap(-1, 0, 360), 359);
    EXPECT_FLOAT_EQ(ofWrap(720, 0, 360), 0);
}

// ---- colour ------------------------------------------------------------------------------------------

TEST(KitColor, ComponentsClamp) {
    // One value gives a grey with alpha 255; each component clamps to 0..255, NaN gives 0, and
    // times 2 turns 200, 100, 50 into 255 (400 clamped), 200, 100.
    EXPECT_EQ(ofColor(300), ofColor(255, 255, 255, 255));
    EXPECT_EQ(ofColor(-5), ofColor(0, 0, 0, 255));
    EXPECT_EQ(ofColor(10, 20, 30, 400).a, 255);
    EXPECT_EQ(ofColor(std::nanf(""), 1, 2).r, 0);
    EXPECT_EQ(ofColor(200, 100, 50) * 2.f, ofColor(255, 200, 100));
}

TEST(KitColor, HueWheelHasPeriod255) {
    struct Case {
        float hue;
        ofColor expected;
    } cases[] = {
        {0, ofColor(255, 0, 0)},     {85, ofColor(0, 255, 0)},     {170, ofColor(0, 0, 255)},
        {127.5f, ofColor(0, 255, 255)}, {255, ofColor(255, 0, 0)}, {-85, ofColor(0, 0, 255)},
        {510 + 85, ofColor(0, 255, 0)}, {42.5f, ofColor(255, 255, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(ofColor::fromHsb(c.hue, 255, 255), c.expected) << c.hue;
    // A NaN hue gives red; zero saturation gives a grey at the brightness, whatever the hue.
    EXPECT_EQ(ofColor::fromHsb(std::nanf(""), 255, 255), ofColor(255, 0, 0));
    EXPECT_EQ(ofColor::fromHsb(100, 0, 77), ofColor(77, 77, 77));
}

TEST(KitColor, HsbRoundTrips) {
    const ofColor colours[] = {ofColor(255, 0, 0),   ofColor(12, 200, 99),  ofColor(1, 2, 3),
                               ofColor(250, 250, 5), ofColor(128, 0, 255),  ofColor(77, 77, 77),
                               ofColor(0, 0, 0),     ofColor(255, 254, 253), ofColor(30, 200, 201)};
    for (const ofColor& c : colours) {
        // Rounding to bytes allows 1 per channel; brightness must equal the largest channel.
        ofColor back = ofColor::fromHsb(c.getHue(), c.getSaturation(), c.getBrightness(), c.a);
        EXPECT_NEAR(back.r, c.r, 1) << c;
        EXPECT_NEAR(back.g, c.g, 1) << c;
        EXPECT_NEAR(back.b, c.b, 1) << c;
        EXPECT_EQ(c.getBrightness(), std::max({c.r, c.g, c.b}));
    }
}

TEST(KitColor, SetBrightnessKeepsHueAndSaturation) {
    ofColor c(200, 100, 50, 77);
    float hue = c.getHue(), sat = c.getSaturation();
    // Brightness changes while hue stays within 1.5, saturation within 3 and alpha exactly; hue 85
    // then makes green the largest channel.
    c.setBrightness(100);
    EXPECT_EQ(c.getBrightness(), 100);
    EXPECT_NEAR(c.getHue(), hue, 1.5f);
    EXPECT_NEAR(c.getSaturation(), sat, 3.f);
    EXPECT_EQ(c.a, 77);
    c.setHue(85);
    EXPECT_GT(c.g, c.r);
    EXPECT_GT(c.g, c.b);
}

// ---- the heap ----------------------------------------------------------------------------------

namespace {

// Exit codes of the child; kFine is 0, matching ExitedWithCode(kFine), and each other value names
// the check that failed first.
enum ReserveOutcome { kFine, kNotGrown, kNotAdvised, kOwnMapping, kOutside, kNotEligible, kReservedTwice };

// In a fresh process: reserves, then allocates as a start-up does; exits with what it found.
void reserveAndAllocate(bool huge) {
    // sbrk(0) is the current break: its rise across the reserve measures how much the heap grew,
    // which must be at least 64 MiB.
    const uintptr_t before = reinterpret_cast<uintptr_t>(::sbrk(0));
    const std::size_t advised = ofReserveHeap(std::size_t(64) << 20);
    const uintptr_t after = reinterpret_cast<uintptr_t>(::sbrk(0));
    if (after - before < (std::size_t(64) << 20)) std::_Exit(kNotGrown);
    // Where huge pages come on request, the advised size returned must be at least 48 MiB.
    if (huge && advised < (std::size_t(48) << 20)) std::_Exit(kNotAdvised);
    for (int round = 0; round < 2; ++round) {
        // RGBA frames: 1280 * 720 * 4 = 3686400 and 1920 * 1080 * 4 = 8294400 bytes; each block's
        // mapping must be "[heap]", and the second round checks this still holds after a free.
        for (const std::size_t size : {std::size_t(1280 * 720 * 4), std::size_t(1920 * 1080 * 4)}) {
            void* block = std::malloc(size);
            const bool inHeap = mappingOf(block).line.find("[heap]") != std::string::npos;
            std::free(block);
            if (!inHeap) std::_Exit(kOwnMapping);
        }
    }
    // the stretch starts at the first huge page boundary above the old top of the heap
    const std::size_t large = std::size_t(24) << 20;
    char* block = static_cast<char*>(std::malloc(large));
    // The middle of a 24 MiB block must lie between the old and new break, inside the stretch the
    // reserve added.
    const uintptr_t middle = reinterpret_cast<uintptr_t>(block + large / 2);
    if (middle < before || middle >= after) std::_Exit(kOutside);
    if (huge && mappingOf(block + large / 2).hugePageEligible != 1) std::_Exit(kNotEligible);
    std::free(block);
    // A second reserve must return 0.
    std::_Exit(ofReserveHeap(std::size_t(64) << 20) == 0 ? kFine : kReservedTwice);
}

}  // namespace

// After the reserve, blocks the size of a frame buffer come from the heap (not from mappings of their
// own), also after a free; a large block comes from the stretch the reserve added, which asks for huge
// pages where the system hands them out on request. A second reserve is refused. Run in a fresh
// process (the death test's own, started again from the beginning): the settings are the whole
// process's and the heap must be as a program's start finds it.
TEST(KitMemory, FrameBufferSizedBlocksComeFromTheHeapAndItsReservedStretch) {
    // The flag is process-wide and another suite sets it to "fast"; "threadsafe" starts the test
    // binary anew for the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool huge = hugePagesOnRequest();
    // the child's exit code is the ReserveOutcome it found
    EXPECT_EXIT(reserveAndAllocate(huge), ::testing::ExitedWithCode(kFine), "");
}
