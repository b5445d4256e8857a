// The copy of bin/ that tests start from holds the shipped files only, whatever runs of the program
// left beside them, and git ignores what a run writes into bin/.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "shippedFiles.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Files of bin/ that the repository holds, and files that runs and the performer leave beside them.
const char* const kShipped[] = {"config.csv", "MIDIMap.csv", "data/macros/drift.xml", "data/draw/testDB/.gitkeep",
                                "data/uzi/abstractDB/a.png", "shaders/blend.frag", "parameterMappings/.gitkeep"};
const char* const kLeftByRuns[] = {"data/lastMacro.csv",           "data/midiLearnt.csv",  "data/record.csv",
                                   "data/capture/gif_7/12.jpg",    "data/capture/4431.png", "data/draw/testDB/0.csv",
                                   "data/macros/drift.jpg",         "tarvionex"};

// A program folder holding the shipped files, in a temporary folder of its own, removed after the test.
class ShippedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tvx_shipped_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // bin/ in `folder` with the shipped files; with `checkout`, a git checkout that tracks them.
    fs::path programFolder(const std::string& folder, bool checkout) {
        const fs::path bin = root / folder / "bin";
        for (const char* name : kShipped) write(bin / name, std::string("shipped ") + name);
        std::string out;
        if (checkout) {
            EXPECT_EQ(runCommand("cd '" + (root / folder).string() + "' && git init -q . && git add bin 2>&1", out), 0)
                << out;
        }
        return bin;
    }
    static void leaveRunFiles(const fs::path& bin) {
        for (const char* name : kLeftByRuns) write(bin / name, "left by a run");
    }
    // The copy of `bin`'s shipped files, and the files it holds.
    std::set<std::string> copy(const fs::path& bin) {
        const fs::path destination = bin.parent_path() / "copy";
        std::string error;
        EXPECT_TRUE(copyShippedFiles(destination.string(), error, bin.string())) << error;
        return filesBelow(destination);
    }
    fs::path root;
};

TEST_F(ShippedCopy, HoldsTheShippedFilesAloneWithAndWithoutGit) {
    const std::set<std::string> shipped(std::begin(kShipped), std::end(kShipped));
    for (bool checkout : {true, false}) {
        SCOPED_TRACE(checkout ? "git checkout" : "no git");
        const fs::path bin = programFolder(checkout ? "checkout" : "plain", checkout);
        leaveRunFiles(bin);
        EXPECT_EQ(copy(bin), shipped);
        std::ifstream in(bin.parent_path() / "copy/data/macros/drift.xml");
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "shipped data/macros/drift.xml");
    }
}

// In a checkout git says what is shipped: a performer's own clip is left out, a shipped file changed in
// the working tree is copied as it stands, one deleted there is not copied.
TEST_F(ShippedCopy, InACheckoutTheWorkingTreeOfTrackedFilesIsCopied) {
    const fs::path bin = programFolder("checkout", true);
    leaveRunFiles(bin);
    write(bin / "data/cinema/mineDB/clip.mov", "the performer's");
    write(bin / "shaders/blend.frag", "changed");
    fs::remove(bin / "data/macros/drift.xml");
    std::set<std::string> expected(std::begin(kShipped), std::end(kShipped));
    expected.erase("data/macros/drift.xml");
    EXPECT_EQ(copy(bin), expected);
    std::ifstream in(root / "checkout/copy/shaders/blend.frag");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "changed");
}

// What runs write into the repository's bin/ is ignored by git, so a run leaves `git status` clean, and
// no name the repository ships is (the rules alone are asked: --no-index).
TEST(ShippedFiles, GitIgnoresWhatARunWritesIntoBin) {
    std::string out;
    if (runCommand("git -C '" TVX_SOURCE_DIR "' rev-parse --is-inside-work-tree 2>&1", out) != 0) {
        std::printf("not a git checkout: nothing to ignore\n");
        return;
    }
    for (const char* name : kLeftByRuns) {
        const std::string path = std::string("bin/") + name;
        EXPECT_EQ(runCommand("git -C '" TVX_SOURCE_DIR "' check-ignore -q --no-index '" + path + "'", out), 0) << path;
    }
    for (const char* name : {"bin/data/macros/drift.xml", "bin/data/draw/testDB/.gitkeep", "bin/config.csv"})
        EXPECT_NE(runCommand("git -C '" TVX_SOURCE_DIR "' check-ignore -q --no-index '" + std::string(name) + "'", out), 0)
            << name;
}

}  // namespace
