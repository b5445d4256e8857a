// The overlay's texts: the prompt line and its completion list, the statistics block, and the
// surprise names written to standard output only while the statistics are shown.

#include <gtest/gtest.h>

#include "keysApp.h"

namespace {

// Splits on every line feed, so a text ending in a line feed gives a final empty piece: "a\n"
// gives {"a", ""} and an empty text gives {""}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    // The test is <= rather than <, so that after a final line feed (pos equal to the size) the
    // empty tail is still pushed before the loop breaks.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Each test gets its own KeysApp; a points at the app it owns and stays valid until that KeysApp
// is destroyed.
class OverlayText : public ::testing::Test {
protected:
    void SetUp() override { a = k.a.get(); }
    KeysApp k;
    tarvionex* a = nullptr;
};

TEST_F(OverlayText, EmptyPromptListsEveryNamedParameter) {
    a->promptOpen = true;
    const std::vector<std::string> l = lines(a->overlayPromptText(0));
    size_t named = 0;
    for (const std::string& n : a->parameterNames)
        if (!n.empty()) named++;
    // The count is every non-empty name plus three: the prompt line, the empty line after it, and
    // the empty piece that the final line feed leaves in lines().
    ASSERT_EQ(l.size(), named + 3);  // the prompt line, an empty line, the list, the final line break
    EXPECT_EQ(l[0], "   : ");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l.back(), "");
    EXPECT_GT(named, 300u);
}

// With promptName "glitch" and no completion, the list keeps slot order, not byte order, and
// prints each name exactly as stored.
TEST_F(OverlayText, CompletionListInSlotOrderWithTrailingSpaces) {
    a->promptName = "glitch";
    // The lookup name carries a trailing space, as does the stored name, which is why the expected
    // list line has two spaces before the colon.
    a->parameterValues[a->getParameterFromName("glitch_mode ")] = 2;
    const std::vector<std::string> l = lines(a->overlayPromptText(0));
    std::vector<std::string> expected;
    for (int s = 0; s < NB_PARAMETERS; s++) {
        const std::string& n = a->parameterNames[s];
        if (n.rfind("glitch", 0) == 0) {
            std::ostringstream os;
            os << n << " : " << a->parameterValues[s];
            expected.push_back(os.str());
        }
    }
    // Skips the prompt line and the empty line, and drops the empty piece after the last line
    // feed.
    ASSERT_EQ(std::vector<std::string>(l.begin() + 2, l.end() - 1), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "glitch_mode  : 2"), expected.end());
    EXPECT_NE(std::find_if(expected.begin(), expected.end(),
                           [](const std::string& s) { return s.rfind("glitch_thresh  : ", 0) == 0; }),
              expected.end());
}

// The first line blinks: "  " on frames 0..7 of 14, "| -> | " with the live value on 8..13.
TEST_F(OverlayText, PromptLineBlinksAndShowsTheLiveValue) {
    a->promptName = "tintH";
    a->promptCompletion = "tintHue";  // an alias: resolves, so its value shows
    a->promptValue = "0.5";
    a->parameterValues[P::hue] = 0.25f;
    struct Case {
        uint64_t frame;
        std::string first;
    };
    // The frames sit on each side of the switches the cases show: 7 and 8, then 27 and 28. The
    // "///" part shows the parameter's current value (0.25) beside the typed value (0.5).
    for (const Case& c : {Case{0, "  tintHue : 0.5"}, Case{7, "  tintHue : 0.5"},
                          Case{8, "| -> | tintHue : 0.5 /// 0.25"}, Case{27, "| -> | tintHue : 0.5 /// 0.25"},
                          Case{28, "  tintHue : 0.5"}}) {
        const std::vector<std::string> l = lines(a->overlayPromptText(c.frame));
        EXPECT_EQ(l[0], c.first) << c.frame;
        // the list holds full names only: no name starts with the alias
        EXPECT_EQ(l.size(), 3u) << c.frame;
    }
    // Without a completion the typed name is shown; "guru" resolves to no parameter, so no "///"
    // value follows.
    a->promptCompletion.clear();
    a->promptName = "guru";
    EXPECT_EQ(lines(a->overlayPromptText(8))[0], "| -> | guru : 0.5");
}

// At 60 fps the frame budget is 1000000 / 60, about 16667 µs. 8333 / 16667 truncates to 49%, 1000
// to 6% and 17 to 0%. The total, 9333, is render plus update only, so 55%. 29.97 fps shows
// truncated as "29.9".
TEST_F(OverlayText, StatisticsBlock) {
    a->maxFrameRate = 60;
    a->renderTime = 8333;
    a->updateTime = 1000;
    a->automationTime = 17;
    ofSetMeasuredFrameRateOverride(29.97f);
    a->sceneSlots[0] = k.recorder.get();
    a->currentMacroPath = "0123456789";
    a->midiListening = true;
    a->heardPorts[3] = true;
    a->heardPortNames[3] = "BCF2000";
    std::vector<std::string> l = lines(a->overlayStatisticsText());
    // Restores the measured rate, so the override does not carry into later tests.
    ofSetMeasuredFrameRateOverride(0);
    const std::vector<std::string> expected = {
        "FPS 29.9",
        std::string("Render\x14 \xF0\x9D\x9B\x95 8333 (49%)"),
        "Update \xF0\x9D\x9B\x95 1000 (6%)",
        "Auto \xF0\x9D\x9B\x95 17 (0%)",
        "Total \xF0\x9D\x9B\x95 9333 (55%)",
        "",
        "",  // the recording scene has no status text: an empty line
        "Crt. macro : []0123456789",
        "",
        "OSC  port 5555 | statuts: 0 rcv 0",
        "",
        "MIDI listening : 1 ",
        "\tport #3 BCF2000",
        "",
    };
    EXPECT_EQ(l, expected);

    // A long path shows only its last 25 characters, and 15 is the length of "Crt. macro : []".
    a->currentMacroPath = "/a/rather/long/folder/name/for/macro/x.xml";
    l = lines(a->overlayStatisticsText());
    EXPECT_EQ(l[7], "Crt. macro : []" + a->currentMacroPath.substr(a->currentMacroPath.size() - 25));
    EXPECT_EQ(l[7].size(), 15u + 25u);
}

// hue appears twice in the list and is printed twice, each name followed by one space.
TEST_F(OverlayText, SurpriseNamesOnlyWhileTheStatisticsShow) {
    a->surpriseParameters = {P::hue, P::kalei, P::hue};
    testing::internal::CaptureStdout();
    a->displayInfo(64, 36);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    a->showInfo = true;
    testing::internal::CaptureStdout();
    a->displayInfo(64, 36);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Surprise parameters\nhue kalei hue \n");
}

}  // namespace
