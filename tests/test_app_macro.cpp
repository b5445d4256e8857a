// The program as a program with macros: it loads the last state at start-up, saves it at exit, steps
// to a macro slot and cross-fades into it. Started under Xvfb inside a private network namespace, driven
// only through its files: "./lastMacro.csv" (queued at start-up), "macroMap.csv" and the `loadMacro`
// parameter (a target of 1 steps to the next slot).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "programCopy.h"
#include "tempFolder.h"

namespace {

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// name -> value of the FX block of a written macro file
std::map<std::string, float> fxValues(const std::string& text) {
    std::map<std::string, float> values;
    size_t start = text.find("<FX>\n"), end = text.find("</FX>");
    if (start == std::string::npos || end == std::string::npos) return values;
    std::istringstream lines(text.substr(start + 5, end - start - 5));
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.rfind(',');
        if (comma != std::string::npos) values[line.substr(0, comma)] = std::stof(line.substr(comma + 1));
    }
    return values;
}

// A full macro: the given FX entries and the Feedback scene in layer 0.
std::string macro(const std::string& fx) {
    return "<xml version=\"v3\">\n<FX>\n" + fx + "</FX>\n<comments>\nend to end\n</comments>\n"
           "<parameterMapping>\n</parameterMapping>\n<featuredParameter id=\"66\"/>\n"
           "<scenes>\n<scene layer=\"0\">\n<feedback>\n</feedback>\n</scene>\n</scenes>\n</xml>\n";
}

// The state saved first, and the changed state the program runs in before it fades back to it.
const char* kSavedFx = "hue,0.3\nsaturation,0.6\ngamma,1.5\nmediaZ,0.2\nkaleiNb,4\ninvert,0\nglitch_mode ,0.25\n";
const char* kChangedFx = "hue,0.8\nsaturation,0.9\ngamma,2.5\nmediaZ,0.05\nkaleiNb,6\ninvert,1\nglitch_mode ,0.75\n";

class MacroRun : public ProgramCopyTest {
protected:
    void SetUp() override {
        ProgramCopyTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string out;
        ASSERT_EQ(runCommand("rm -f '" + base + "/data/lastMacro.csv' && mkdir -p '" + base + "/data/macros'", out), 0)
            << out;
    }
    std::string data(const std::string& name) const { return base + "/data/" + name; }

    // Run 1: the program starts in the saved state and writes it at exit; that file becomes slot 0.
    void saveTheFirstState() {
        writeFile(data("lastMacro.csv"), macro(kSavedFx));
        std::string output;
        ASSERT_EQ(start(20, output), 0) << output;
        EXPECT_NE(output.find("PARSING MACRO ./lastMacro.csv"), std::string::npos) << output;
        saved = readFile(data("lastMacro.csv"));
        std::map<std::string, float> values = fxValues(saved);
        ASSERT_EQ(values.size(), 330u) << saved;
        EXPECT_EQ(values["hue"], 0.3f);
        EXPECT_EQ(values["glitch_mode "], 0.25f);
        EXPECT_NE(saved.find("<featuredParameter id=\"66\"/>"), std::string::npos);
        EXPECT_NE(saved.find("<scene layer=\"0\">\n<feedback>\n</feedback>\n</scene>"), std::string::npos);
        writeFile(data("macros/saved.xml"), saved);
        writeFile(data("macros/macroMap.csv"), "// slot,name\n0,saved\n");
    }

    // Run 2: the changed state asks for the next slot (`loadMacro` 1) with a cross-fade of `fade` seconds.
    std::map<std::string, float> fadeBack(float fade, int frames, std::string& output) {
        writeFile(data("lastMacro.csv"),
                  macro(std::string(kChangedFx) + "macroFade," + std::to_string(fade) + "\nloadMacro,1\n"));
        EXPECT_EQ(start(frames, output), 0) << output;
        return fxValues(readFile(data("lastMacro.csv")));
    }

    std::string saved;
};

TEST_F(MacroRun, SavesAtExitAndFadesBackIntoASlot) {
    saveTheFirstState();
    std::string output;
    std::map<std::string, float> after = fadeBack(1, 120, output);
    size_t first = output.find("PARSING MACRO ./lastMacro.csv");
    size_t slot = output.find("PARSING MACRO macros/saved.xml");
    ASSERT_NE(first, std::string::npos) << output;
    ASSERT_NE(slot, std::string::npos) << output;
    EXPECT_LT(first, slot);

    // after the fade every value is the saved one, but for those the running program moves itself
    std::map<std::string, float> want = fxValues(saved);
    ASSERT_EQ(after.size(), want.size());
    const float kTolerance = 1e-6f;  // the fade ends by easing onto the target, exact up to float rounding
    for (const auto& entry : want) {
        const std::string& name = entry.first;
        // the Feedback scene flips the first on every drawn frame and turns the shape by the second
        if (name == "doubleInversion" || name == "curShapeRot") continue;
        // a stored ledTint above 1 is read on the 0..255 scale: the default 180 comes back as 180 / 255
        if (name == "ledTint") {
            EXPECT_NEAR(after[name], entry.second / 255, kTolerance);
            continue;
        }
        EXPECT_NEAR(after[name], entry.second, kTolerance) << "'" << name << "'";
    }
    EXPECT_EQ(after["macroFade"], 0);  // the saved state's own fade
}

TEST_F(MacroRun, ValuesBlendWhileTheFadeRuns) {
    saveTheFirstState();
    std::string output;
    // a fade far longer than the run: the program exits early in it
    std::map<std::string, float> during = fadeBack(1000, 40, output);
    ASSERT_NE(output.find("PARSING MACRO macros/saved.xml"), std::string::npos) << output;
    EXPECT_GT(during["hue"], 0.3f);
    EXPECT_LT(during["hue"], 0.8f);
    EXPECT_GT(during["gamma"], 1.5f);
    EXPECT_LT(during["gamma"], 2.5f);
    EXPECT_EQ(during["invert"], 0);   // switches at once
    // kaleiNb fades from 6 toward the saved 4: both values are above 1, so it blends rather than switches
    EXPECT_GT(during["kaleiNb"], 4);
    EXPECT_LT(during["kaleiNb"], 6);
}

TEST_F(MacroRun, TerminationSavesTheLastState) {
    writeFile(data("lastMacro.csv"), macro(kSavedFx));
    std::string output;
    // SIGTERM after 6 s, while the program runs frames: it closes its window and saves on the way out
    int code = runCommand("TVX_BASE_DIR='" + base + "/' timeout -s TERM 6 '" + std::string(TVX_BINARY) + "' 2>&1", output);
    EXPECT_EQ(code, 124) << output;  // timeout's own code: the program was terminated
    ASSERT_NE(output.find("NOW RUNNING"), std::string::npos) << output;
    const std::string text = readFile(data("lastMacro.csv"));
    EXPECT_EQ(text.substr(text.size() < 7 ? 0 : text.size() - 7), "</xml>\n");
    EXPECT_EQ(fxValues(text)["hue"], 0.3f);
    EXPECT_TRUE(temporariesIn(data("")).empty());
}

}  // namespace

namespace {

// The last state names clips for players 0 and 1 of the Cinema scene in layer 0; at start-up the scene
// loads bank 0's first clip in the frame the last state is recalled in. Both named clips are back after
// a few frames: the program saves them again at exit.
TEST_F(MacroRun, LastStateBringsBackTheClipsOfTwoPlayers) {
    std::string out;
    const std::string bank = data("cinema/startDB");
    const std::string make = "mkdir -p '" + bank + "' && cd '" + bank + "' && for c in a_first b_left c_right; do "
                             "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x36:rate=25:d=1 "
                             "-c:v ffv1 $c.mkv || exit 1; done";
    ASSERT_EQ(runCommand(make, out), 0) << out;
    const std::string cinema =
        "<cinema>\n\t<playerIntensities0>1</playerIntensities0>\n\t<vidPath0>cinema/startDB/b_left.mkv</vidPath0>\n"
        "\t<vidPosition0>0</vidPosition0>\n\t<playerIntensities1>0.5</playerIntensities1>\n"
        "\t<vidPath1>cinema/startDB/c_right.mkv</vidPath1>\n\t<vidPosition1>0</vidPosition1>\n</cinema>\n";
    std::string text = macro("");
    const std::string feedback = "<feedback>\n</feedback>\n";
    text.replace(text.find(feedback), feedback.size(), cinema);
    writeFile(data("lastMacro.csv"), text);
    std::string output;
    ASSERT_EQ(start(20, output), 0) << output;
    const std::string saved = readFile(data("lastMacro.csv"));
    EXPECT_NE(saved.find("<vidPath0>cinema/startDB/b_left.mkv</vidPath0>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<vidPath1>cinema/startDB/c_right.mkv</vidPath1>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<playerIntensities1>0.5</playerIntensities1>"), std::string::npos) << saved;
}

}  // namespace
