// The command prompt as key sequences: completion order, live value editing, each command's effect,
// and how the prompt opens and closes.

#include <gtest/gtest.h>

#include <algorithm>

#include "auto.h"
#include "keysApp.h"

namespace {

const int kDown = OF_KEY_DOWN, kUp = OF_KEY_UP, kTab = OF_KEY_TAB, kEnter = OF_KEY_RETURN, kBack = OF_KEY_BACKSPACE;

class Prompt : public ::testing::Test {
protected:
    void SetUp() override {
        a = k.a.get();
        a->sceneSlots[0] = k.recorder.get();
    }
    // Presses each entry: a number is a key code, text is typed byte by byte.
    struct Step {
        Step(int key) : key(key) {}
        Step(const char* text) : text(text) {}
        int key = -1;
        std::string text;
    };
    void keys(std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            if (s.key >= 0)
                k.chord({s.key});
            else
                k.type(s.text);
        }
    }
    // Every parameter name, then every alias, that starts with the prefix, in byte order.
    std::vector<std::string> candidates(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto* names : {&a->parameterMap, &a->parameterAliases})
            for (auto& e : *names)
                if (e.first.rfind(prefix, 0) == 0) out.push_back(e.first);
        return out;
    }
    int slot(const std::string& name) { return a->getParameterFromName(name); }
    KeysApp k;
    tarvionex* a = nullptr;
};

TEST_F(Prompt, CompletionOrderAndLiveValue) {
    const std::vector<std::string> sat = candidates("hu");
    ASSERT_GE(sat.size(), 2u);
    keys({kEnter, "hu", kTab});
    EXPECT_EQ(a->promptCompletion, sat[0]);
    keys({kTab});
    EXPECT_EQ(a->promptCompletion, sat[1]);
    keys({kUp});
    EXPECT_EQ(a->promptCompletion, sat[0]);
    keys({kDown});
    EXPECT_EQ(a->promptCompletion, sat[1]);
    EXPECT_EQ(a->promptName, "hu");  // names no parameter: the completion is edited
    keys({kEnter});
    EXPECT_TRUE(a->promptValueMode);

    // one write per typed byte: "0.7" writes 0, 0, 0.7 into value and target
    const int s = slot(sat[1]);
    a->parameterValues[s] = a->parameterTargets[s] = 0.9f;
    const float rate = a->parameterRates[s] = 0.25f;
    std::vector<float> seen;
    for (char c : std::string("0.7")) {
        k.type(std::string(1, c));
        EXPECT_EQ(a->parameterValues[s], a->parameterTargets[s]);
        seen.push_back(a->parameterValues[s]);
    }
    EXPECT_EQ(seen, std::vector<float>({0.f, 0.f, 0.7f}));
    keys({kBack});
    EXPECT_EQ(a->parameterValues[s], 0.f);  // "0." reads 0
    keys({"5", kEnter});
    EXPECT_EQ(a->parameterValues[s], 0.5f);
    EXPECT_EQ(a->parameterTargets[s], 0.5f);
    EXPECT_EQ(a->parameterRates[s], rate);  // the easing rate is left alone
    EXPECT_FALSE(a->promptOpen);
    EXPECT_EQ(a->promptName, sat[1]);  // the completion became the name
    EXPECT_TRUE(k.recorder->keys.empty());
}

// Completion walks parameter names before aliases; an index below 0 shows the first, past the end none.
TEST_F(Prompt, CompletionBounds) {
    ASSERT_FALSE(a->parameterAliases.empty());
    const std::string alias = a->parameterAliases.begin()->first;
    const std::string prefix = alias.substr(0, 1);
    const std::vector<std::string> all = candidates(prefix);
    keys({kEnter, prefix.c_str()});
    for (size_t i = 0; i < all.size(); i++) {
        keys({kTab});
        ASSERT_EQ(a->promptCompletion, all[i]) << i;
    }
    // the aliases come last, after every name with the prefix
    EXPECT_NE(std::find(all.begin(), all.end(), alias), all.end());
    EXPECT_EQ(a->parameterMap.count(all.back()), 0u);
    keys({kTab});
    EXPECT_EQ(a->promptCompletion, "");
    keys({kTab});  // with no completion shown the index starts again at the first match
    EXPECT_EQ(a->promptCompletion, all[0]);
    keys({kUp});  // below 0: the first match
    EXPECT_EQ(a->promptCompletionIndex, -1);
    EXPECT_EQ(a->promptCompletion, all[0]);

    // an empty name matches every name; a name nothing starts with matches nothing
    a->promptOpen = false;
    keys({kEnter, kTab});
    EXPECT_EQ(a->promptCompletion, a->parameterMap.begin()->first);
    keys({kBack});  // Backspace on an empty name closes, even with a completion shown
    EXPECT_FALSE(a->promptOpen);
    keys({kEnter});
    a->promptName = "zzzz";
    a->promptCompletion.clear();
    keys({kTab});
    EXPECT_EQ(a->promptCompletion, "");
}

TEST_F(Prompt, BackspaceInTheNamePart) {
    const std::vector<std::string> gl = candidates("glo");
    ASSERT_FALSE(gl.empty());
    keys({kEnter, "glo", kTab});
    ASSERT_EQ(a->promptCompletion, gl[0]);
    keys({kBack});
    EXPECT_EQ(a->promptName, gl[0].substr(0, gl[0].size() - 1));
    EXPECT_EQ(a->promptCompletion, "");
    // typing does not clear a completion shown
    keys({kTab, "x"});
    EXPECT_FALSE(a->promptCompletion.empty());
    // Backspace on an empty name closes the prompt
    a->promptName.clear();
    a->promptCompletion.clear();
    keys({kBack});
    EXPECT_FALSE(a->promptOpen);
}

TEST_F(Prompt, KeysWithoutCharactersTypeNothing) {
    keys({kEnter, "ga", OF_KEY_LEFT, OF_KEY_F1, OF_KEY_SHIFT, OF_KEY_LEFT_SHIFT, OF_KEY_PAGE_UP, "mma", kEnter});
    EXPECT_EQ(a->promptName, "gamma");
    keys({"1", OF_KEY_RIGHT, OF_KEY_F12, OF_KEY_UP, OF_KEY_DOWN, ".5", kEnter});
    EXPECT_EQ(a->promptValue, "1.5");
    EXPECT_EQ(a->parameterValues[slot("gamma")], 1.5f);
}

TEST_F(Prompt, ValuesThatAreNoNumberApplyZeroAndAliasesWork) {
    a->parameterValues[P::hue] = a->parameterTargets[P::hue] = 0.4f;
    keys({kEnter, "hue", kEnter, "abc", kEnter});
    EXPECT_EQ(a->parameterValues[P::hue], 0.f);
    // "tintHue" is the alias of hue; a leading number is read
    keys({kEnter, "tintHue", kEnter, "0.25xyz", kEnter});
    EXPECT_EQ(a->parameterTargets[P::hue], 0.25f);
}

TEST_F(Prompt, LedTintTakesTheHueTarget) {
    a->parameterTargets[P::hue] = 0.6f;
    keys({kEnter, "ledTint", kEnter, "hu"});
    EXPECT_EQ(a->parameterValues[P::ledTint], 0.f);
    keys({"e"});
    EXPECT_EQ(a->parameterValues[P::ledTint], 0.6f);
    EXPECT_EQ(a->parameterTargets[P::ledTint], 0.6f);
}

// The value-part commands, each from a fresh prompt.
TEST_F(Prompt, ValueCommands) {
    keys({kEnter, "fp", kEnter, "gamma", kEnter});
    EXPECT_EQ(a->featuredParameter, slot("gamma"));
    keys({kEnter, "featuredParameter", kEnter, "nothing", kEnter});
    EXPECT_EQ(a->featuredParameter, -1);

    keys({kEnter, "BPM", kEnter, "gamma", kEnter});
    ASSERT_EQ(a->clockAutos.size(), 1u);
    EXPECT_EQ(a->clockAutos[0]->toString().rfind("BPM,gamma,0/1,4", 0), 0u) << a->clockAutos[0]->toString();
    keys({kEnter, "BPM", kEnter, "gamma,0.2/0.8", kEnter});
    ASSERT_EQ(a->clockAutos.size(), 1u);  // the newer automation of a parameter replaces the older
    EXPECT_EQ(a->clockAutos[0]->toString().rfind("BPM,gamma,0.2/0.8,4", 0), 0u) << a->clockAutos[0]->toString();

    keys({kEnter, "CMD", kEnter, "CC,scale,0/1,0.5,1,10", kEnter});
    ASSERT_EQ(a->ccAutos.size(), 1u);
    keys({kEnter, "CMD", kEnter, "CC,nothing,0/1,0.5,1,10", kEnter});
    EXPECT_EQ(a->ccAutos.size(), 1u);

    keys({kEnter, "txt", kEnter, "hello you", kEnter});
    EXPECT_EQ(k.print->currentText, "hello you");
    EXPECT_EQ(a->sceneSlots[0], k.recorder.get());  // layers untouched

    keys({kEnter, "MIDI", kEnter, "gamma", kEnter});
    EXPECT_EQ(a->learnTarget, slot("gamma"));
    keys({kEnter, "MIDI", kEnter, "nothing", kEnter});
    EXPECT_EQ(a->learnTarget, slot("gamma"));
    EXPECT_FALSE(a->promptOpen);

    // moviePos positions the Cinema scene's selected player; with no clip loaded it only closes
    keys({kEnter, "moviePos", kEnter, "0.5", kEnter});
    EXPECT_FALSE(a->promptOpen);

    // a name that is neither parameter nor command closes with no effect
    keys({kEnter, "nonsense", kEnter, "1", kEnter});
    EXPECT_FALSE(a->promptOpen);
    EXPECT_TRUE(k.recorder->keys.empty());
}

TEST_F(Prompt, ResolutionCommand) {
    testing::internal::CaptureStdout();
    keys({kEnter, "HD", kEnter, "0", kEnter});
    keys({kEnter, "HD", kEnter, "-5", kEnter});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a->renderWidth, 64);
    EXPECT_EQ(a->renderHeight, 36);
    EXPECT_NE(out.find("refused"), std::string::npos);
    keys({kEnter, "HD", kEnter, "48", kEnter});
    EXPECT_EQ(a->renderWidth, 48);
    EXPECT_EQ(a->renderHeight, 48);
    EXPECT_EQ(a->outputWidth, 48.f);
}

TEST_F(Prompt, NameCommands) {
    keys({kEnter, kEnter});
    EXPECT_FALSE(a->promptOpen);

    std::filesystem::remove(a->currentMacroPath);
    keys({kEnter, "save", kEnter});
    EXPECT_FALSE(a->promptOpen);
    EXPECT_TRUE(k.exists(a->currentMacroPath));

    // guru: a random line into the Print scene in layer 0, "//" as a line break
    a->quoteLines = {"first // second"};
    keys({kEnter, "guru", kEnter});
    EXPECT_FALSE(a->promptOpen);
    EXPECT_EQ(a->sceneSlots[0], k.print.get());
    EXPECT_EQ(a->parameterTargets[P::fontSize], 22.f);
    EXPECT_EQ(a->parameterTargets[P::randomFont], 0.f);

    // oblique with an empty list changes nothing but closes
    a->sceneSlots[0] = k.recorder.get();
    a->obliqueLines.clear();
    keys({kEnter, "oblique", kEnter});
    EXPECT_FALSE(a->promptOpen);
    EXPECT_EQ(a->sceneSlots[0], k.recorder.get());
}

TEST_F(Prompt, GuruLineBreaks) {
    a->quoteLines = {"a//b//c"};
    keys({kEnter, "guru", kEnter});
    // the scene's own text analysis may rebuild the text, but the breaks stay breaks
    EXPECT_EQ(k.print->currentText.find("//"), std::string::npos);
    EXPECT_NE(k.print->currentText.find('\n'), std::string::npos) << k.print->currentText;
}

// "open" and "map" start the launcher without a shell, one exact path per file.
TEST_F(Prompt, OpenAndMapUseTheLauncher) {
    a->currentMacroPath = k.folder.path() + "macros/a b $(touch pwned) -x.xml";
    keys({kEnter, "open", kEnter});  // missing file: nothing
    std::ofstream(a->currentMacroPath) << "<x/>";
    keys({kEnter, "open", kEnter});
    EXPECT_FALSE(a->promptOpen);

    std::ofstream(k.folder.path() + "-map one.csv") << "";
    std::ofstream(k.folder.path() + "map;two.csv") << "";
    std::ofstream(k.folder.path() + "../tvx_outside.csv") << "";
    a->midiMapList = "-map one.csv:missing.csv:../tvx_outside.csv:map;two.csv";
    testing::internal::CaptureStdout();
    keys({kEnter, "map", kEnter});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(a->promptOpen);  // "map" leaves the prompt open
    EXPECT_EQ(a->promptName, "map");
    EXPECT_NE(out.find("../tvx_outside.csv"), std::string::npos);
    std::filesystem::remove(k.folder.path() + "../tvx_outside.csv");

    // the launches run side by side: their records may come in any order
    auto launches = k.launches(3);
    std::sort(launches.begin(), launches.end());
    const std::vector<std::vector<std::string>> expected = {
        {k.folder.path() + "-map one.csv"}, {k.folder.path() + "macros/a b $(touch pwned) -x.xml"},
        {k.folder.path() + "map;two.csv"}};
    EXPECT_EQ(launches, expected);
    EXPECT_FALSE(k.exists(k.folder.path() + "pwned"));
}

}  // namespace
