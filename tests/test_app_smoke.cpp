// The program as a program: start bin/tarvionex on a copy of the shipped data, let it run frames, close it.
// It needs an X display and must run inside a private network namespace (only loopback), because the
// program announces itself on its local network at start-up.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "needsDisplay.h"
#include "ofMain.h"

namespace {

// /proc/net/dev lists the interfaces of the caller's own network namespace
bool onlyLoopback() {
    std::ifstream dev("/proc/net/dev");
    if (!dev) return false;
    std::string line;
    int lineNumber = 0;
    bool only = true;
    while (std::getline(dev, line)) {
        if (++lineNumber <= 2) continue;  // headings
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name != "lo") only = false;
    }
    return only;
}

int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) TVX_NEEDS_DISPLAY("no X display for the program's window");
        // the program announces itself on its local network: never run it outside the namespace
        if (!onlyLoopback()) GTEST_SKIP() << "must run inside a private network namespace (scripts/test-in-netns.sh)";
        char tmpl[] = "/tmp/tvx_smoke_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        std::string out;
        std::string src = std::string(TVX_SOURCE_DIR) + "/bin";
        ASSERT_EQ(run("cp -r '" + src + "/config.csv' '" + src + "/MIDIMap.csv' '" + src + "/data' '" + src +
                          "/shaders' '" + base + "/' 2>&1",
                      out),
                  0)
            << out;
    }
    void TearDown() override {
        if (!base.empty()) {
            std::string out;
            run("rm -rf '" + base + "'", out);
        }
    }
    int start(int frames, std::string& output) {
        std::string env = "TVX_BASE_DIR='" + base + "/' TVX_STOP_AFTER_FRAMES=" + std::to_string(frames) +
                          " TVX_DUMP_FRAME='" + base + "/frame.png' ";
        return run(env + "timeout 120 '" + std::string(TVX_BINARY) + "' 2>&1", output);
    }
    std::string base;
};

TEST_F(ProgramRun, StartsRunsFramesAndClosesCleanly) {
    std::string output;
    int code = start(60, output);
    ASSERT_EQ(code, 0) << output;
    size_t welcome = output.find(" ∞  WELCOME TO tarvionex v0.1 !  ∞ ");
    size_t running = output.find(" ∞  NOW RUNNING  ∞ ");
    ASSERT_NE(welcome, std::string::npos) << output;
    ASSERT_NE(running, std::string::npos) << output;
    EXPECT_LT(welcome, running);

    ofPixels picture;
    ASSERT_TRUE(ofLoadImage(picture, base + "/frame.png"));
    EXPECT_EQ(picture.getWidth(), 1280);
    EXPECT_EQ(picture.getHeight(), 720);

    // out of the box the feedback loop shows its shape trails, not a black screen
    int lit = 0;
    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2) lit += picture.getColor(x, y).getBrightness() > 100;
    EXPECT_GT(lit, 500);
}

TEST_F(ProgramRun, BadConfigurationStillStarts) {
    {
        std::ofstream config(base + "/config.csv", std::ios::trunc);
        config << "resolution,0x0\nwidth,100000\nheight,text\nlive_mode,abc\n,,\nresolution,native\n"
                  "macro_path,\nMIDIMap,missing.csv\nfp,noSuchParameter\n";
    }
    std::string output;
    int code = start(10, output);
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("NOW RUNNING"), std::string::npos) << output;
    ofPixels picture;
    ASSERT_TRUE(ofLoadImage(picture, base + "/frame.png"));
    EXPECT_EQ(picture.getWidth(), 1280);
    EXPECT_EQ(picture.getHeight(), 720);
}

TEST_F(ProgramRun, MissingDataStillStarts) {
    std::string out;
    run("rm -rf '" + base + "/data' '" + base + "/shaders' '" + base + "/config.csv'", out);
    std::string output;
    ASSERT_EQ(start(10, output), 0) << output;
    EXPECT_NE(output.find("NOW RUNNING"), std::string::npos) << output;
}

}  // namespace
