// The test harness itself: a GL test file without a display fails, and skips only when the machine
// is declared to have none, in words ctest reads as "Skipped". A driver or display change must never
// turn the GL tests into a quiet pass.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs a command through the shell; its exit status, and its output in `output`.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The smallest GL test file, run without any display.
const std::string kWithoutDisplay =
    "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(TVX_TEST_BINARY_DIR) + "/test_gl_programs'";

TEST(GlHarness, MissingDisplayFailsTheFile) {
    std::string output;
    EXPECT_NE(run("TVX_ALLOW_NO_DISPLAY= " + kWithoutDisplay, output), 0) << output;
    EXPECT_NE(output.find("no GL context"), std::string::npos) << output;
    EXPECT_EQ(output.find("[       OK ]"), std::string::npos) << "a GL test ran without a context:\n" << output;
}

TEST(GlHarness, DeclaredMissingDisplaySkipsInWordsCtestReads) {
    std::string output;
    EXPECT_EQ(run("TVX_ALLOW_NO_DISPLAY=1 " + kWithoutDisplay, output), 0) << output;
    // the expression tests/CMakeLists.txt gives ctest for GL files
    EXPECT_NE(output.find("skipped: TVX_ALLOW_NO_DISPLAY=1"), std::string::npos) << output;
    EXPECT_EQ(output.find("[       OK ]"), std::string::npos) << output;
}

}  // namespace
