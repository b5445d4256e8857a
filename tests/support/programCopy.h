#pragma once
// Runs of the real program on a private copy of the shipped bin/ (configuration, mapping files, data,
// programs; never what earlier runs left there: shippedFiles.h) in a temporary folder, removed after the
// test. The program announces itself on its local network, so a run happens only inside a network
// namespace that holds the loopback interface alone (scripts/test-in-netns.sh); outside one, or without
// a display, the test fails (loopback.h, needsDisplay.h).
//
//     class MyRun : public ProgramCopyTest {};
//     TEST_F(MyRun, Case) { std::string out; ASSERT_EQ(start(20, out), 0) << out; ... base + "/data/..." }

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "loopback.h"
#include "needsDisplay.h"
#include "shippedFiles.h"

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) TVX_NEEDS_DISPLAY("no X display for the program's window");
        TVX_NEEDS_PRIVATE_NETWORK();
        base = newShippedCopy("tvx_program_");
        ASSERT_FALSE(base.empty()) << "no copy of the shipped files";
        base.pop_back();   // the tests add "/<name>" themselves
        shipped = filesBelow(base);
    }
    void TearDown() override {
        if (base.empty()) return;
        std::string out;
        runCommand("rm -rf '" + base + "'", out);
    }
    // The program on the copy for `frames` frames (and at most two minutes), with `env` (assignments
    // "NAME='value' ") before it; its exit status, its standard output and error in `output`.
    int start(int frames, std::string& output, const std::string& env = "") {
        const std::string all = "TVX_BASE_DIR='" + base + "/' TVX_STOP_AFTER_FRAMES=" + std::to_string(frames) + " " + env;
        return runCommand(all + "timeout 120 '" + std::string(TVX_BINARY) + "' 2>&1", output);
    }
    std::string base;
    std::set<std::string> shipped;   // the copy's files before any run, relative to base
};
