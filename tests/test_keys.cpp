// The keyboard: the key map, what reaches the scene of the current layer, the save shortcuts, the
// control combinations, macro-name typing, and keys as the kit's translation delivers them.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "keysApp.h"

namespace {

using Keys = std::vector<int>;

class KeyMap : public ::testing::Test {
protected:
    void SetUp() override {
        a = k.a.get();
        a->sceneSlots[0] = k.recorder.get();
    }
    KeysApp k;
    tarvionex* a = nullptr;
};

// Each single-key command on a fresh state: its effect, and that the scene of layer 0 hears the key.
TEST_F(KeyMap, SingleKeyCommands) {
    struct Case {
        int key;
        std::function<bool(tarvionex&)> effect;
        const char* what;
    };
    const std::vector<Case> cases = {
        {OF_KEY_TAB, [](tarvionex& t) { return t.cursorVisible; }, "Tab shows the cursor"},
        {'$', [](tarvionex& t) { return t.exportRequested; }, "$ asks for an export"},
        {'&', [](tarvionex& t) { return t.showInfo; }, "& shows the statistics"},
        {',', [](tarvionex& t) { return t.parameterValues[P::randomJump] == 1 && t.parameterTargets[P::randomJump] == 1; },
         ", sets randomJump"},
        {'=', [](tarvionex& t) { return t.paused; }, "= pauses"},
        {'c', [](tarvionex& t) { return t.midiListening.load(); }, "c listens"},
        {'d', [](tarvionex& t) { return t.frameOffsetTarget.x == 5 && t.frameOffsetTarget.y == 0; }, "d moves right"},
        {'q', [](tarvionex& t) { return t.frameOffsetTarget.x == -5; }, "q moves left"},
        {'s', [](tarvionex& t) { return t.frameOffsetTarget.y == 5 && t.frameOffsetTarget.x == 0; }, "s moves down"},
        {'z', [](tarvionex& t) { return t.frameOffsetTarget.y == -5; }, "z moves up"},
        {'w', [](tarvionex& t) { return std::abs(t.keystoneAmount + 0.05f) < 1e-6f; }, "w keystone -0.05"},
        {'x', [](tarvionex& t) { return std::abs(t.keystoneAmount - 0.05f) < 1e-6f; }, "x keystone +0.05"},
        {'r', [](tarvionex& t) { return t.macroNameTyping && t.typedMacroName == t.macroFolder; }, "r arms typing"},
        {'y', [](tarvionex& t) { return t.sceneSlots[0] == t.drawScene && !t.sceneSlots[1]; }, "y: Draw alone"},
        {'f', [](tarvionex& t) { return t.fullscreen; }, "f goes full screen"},
        {'!', [](tarvionex& t) { return !t.fullscreen; }, "! without dual display does nothing"},
        {'A', [](tarvionex& t) { return !t.showInfo && !t.paused; }, "A has no command"},
    };
    for (const Case& c : cases) {
        KeysApp fresh;
        tarvionex& t = *fresh.a;
        t.sceneSlots[0] = fresh.recorder.get();
        t.keyPressed(c.key);
        EXPECT_TRUE(c.effect(t)) << c.what;
        // "y" puts the Draw scene in layer 0 before the key is forwarded: the recorder has left
        if (c.key != 'y') {
            EXPECT_EQ(fresh.recorder->keys, Keys({c.key})) << c.what << ": the scene hears the key";
        }
    }
}

TEST_F(KeyMap, FrameCounterAndToggles) {
    a->frameCounter = 77;
    k.chord({'0'});
    EXPECT_EQ(a->frameCounter, 0);
    k.chord({'&'});
    k.chord({'&'});
    EXPECT_FALSE(a->showInfo);
    k.chord({'='});
    k.chord({'='});
    EXPECT_FALSE(a->paused);
}

TEST_F(KeyMap, EnterOpensThePromptAndIsNotForwarded) {
    a->promptName = "old";
    a->promptValue = "1";
    a->promptValueMode = true;
    a->promptCompletionIndex = 4;
    k.chord({OF_KEY_RETURN});
    EXPECT_TRUE(a->promptOpen);
    EXPECT_FALSE(a->promptValueMode);
    EXPECT_EQ(a->promptName, "");
    EXPECT_EQ(a->promptValue, "");
    EXPECT_EQ(a->promptCompletionIndex, 0);
    // the open prompt takes every key: nothing reaches the scene or the key map
    k.type("&a");
    EXPECT_FALSE(a->showInfo);
    EXPECT_TRUE(k.recorder->keys.empty());
}

TEST_F(KeyMap, KaleidoscopeKey) {
    ofSeedRandom(5);
    for (int i = 0; i < 50; i++) {
        const float before = a->parameterTargets[P::kalei];
        k.chord({'k'});
        const float kalei = a->parameterTargets[P::kalei];
        if (before != 0)
            EXPECT_EQ(kalei, 0);
        else
            EXPECT_TRUE(kalei >= 0 && kalei < 1);
        const float nb = a->parameterTargets[P::kaleiNb];
        EXPECT_EQ(nb, std::trunc(nb));
        EXPECT_TRUE(nb >= 0 && nb <= 4) << nb;  // truncation toward zero of [-1, 5)
    }
}

TEST_F(KeyMap, SurprisePick) {
    ofSeedRandom(11);
    a->featuredParameter = -1;
    k.chord({'a'});
    ASSERT_EQ(a->surpriseParameters.size(), 7u);
    for (int slot : a->surpriseParameters) {
        EXPECT_TRUE(slot >= 0 && slot < 338) << slot;
        EXPECT_FALSE(a->isRandomExcluded(slot)) << slot;
    }
    EXPECT_EQ(a->featuredParameter, P::surprise);
}

TEST_F(KeyMap, GifKeyStartsAndStops) {
    k.chord({'g'});
    EXPECT_TRUE(a->gifCapturing);
    k.chord({'g'});
    EXPECT_FALSE(a->gifCapturing);
}

// Scene toggles and forwarding use layer currentScene truncated; outside 0..2 nothing happens.
TEST_F(KeyMap, SceneTogglesFollowTheCurrentLayer) {
    a->sceneSlots[0] = nullptr;
    a->parameterValues[P::currentScene] = 2.9f;
    k.chord({'u'});
    EXPECT_EQ(a->sceneSlots[2], a->uziScene);
    k.chord({'u'});
    EXPECT_EQ(a->sceneSlots[2], nullptr);

    struct Case {
        int key;
        Scene* scene;
    };
    for (const Case& c : {Case{'j', k.print.get()}, Case{'l', k.lines.get()}, Case{'o', k.feedback.get()},
                          Case{'p', k.cinema.get()}, Case{'u', k.uzi.get()}}) {
        a->parameterValues[P::currentScene] = 1;
        k.chord({c.key});
        EXPECT_EQ(a->sceneSlots[1], c.scene) << char(c.key);
        EXPECT_EQ(a->sceneSlots[0], nullptr);
    }

    a->sceneSlots.assign(NB_LAYERS, k.recorder.get());
    a->parameterValues[P::currentScene] = 3;
    k.chord({'u'});
    a->parameterValues[P::currentScene] = -1;
    k.chord({'u'});
    for (Scene* s : a->sceneSlots) EXPECT_EQ(s, k.recorder.get());
    EXPECT_TRUE(k.recorder->keys.empty());
}

// 210, control + s and control + alt + s save the current macro, with or without the live positions;
// afterwards the live positions are on again.
TEST_F(KeyMap, SaveShortcuts) {
    struct Case {
        std::vector<int> keys;
        bool livePositions;
    };
    const std::vector<Case> cases = {
        {{OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL, 's'}, true},
        {{OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL, OF_KEY_ALT, OF_KEY_LEFT_ALT, 's'}, false},
        {{210}, false},
    };
    for (const Case& c : cases) {
        k.recorder->savedLivePositions.clear();
        std::filesystem::remove(a->currentMacroPath);
        a->saveLivePositions = false;
        for (int key : c.keys) a->keyPressed(key);
        for (int key : c.keys) a->keyReleased(key);
        ASSERT_EQ(k.recorder->savedLivePositions.size(), 1u);
        EXPECT_EQ(k.recorder->savedLivePositions[0], c.livePositions);
        EXPECT_TRUE(a->saveLivePositions);
        EXPECT_TRUE(k.exists(a->currentMacroPath));
        // a save is no frame offset and reaches no scene
        EXPECT_EQ(a->frameOffsetTarget.y, 0);
    }
    EXPECT_EQ(k.recorder->keys, Keys({OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL, OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL,
                                      OF_KEY_ALT, OF_KEY_LEFT_ALT}));
    // the flags are clear after the releases: a later "s" moves the frame again
    k.chord({'s'});
    EXPECT_EQ(a->frameOffsetTarget.y, 5);
}

// Control + "p" opens the Uzi scene's picture with the launcher, the path as one argument.
TEST_F(KeyMap, ControlPOpensThePictureWithoutAShell) {
    struct Case {
        std::string imgpath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"uzi/bank/a b $(touch pwned) 'q\".png", ofToDataPath("", true) + "uzi/bank/a b $(touch pwned) 'q\".png"},
        {"-rf.png", ofToDataPath("", true) + "-rf.png"},
        {"/abs/dir/pic;ls.png", "/abs/dir/pic;ls.png"},  // absolute names are not prefixed
    };
    for (size_t i = 0; i < cases.size(); i++) {
        k.uzi->imgpath = cases[i].imgpath;
        testing::internal::CaptureStdout();
        k.chord({OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL, 'p'});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("CMD open " + cases[i].expected + "\n"), std::string::npos) << out;
        auto launches = k.launches(i + 1);
        ASSERT_EQ(launches.size(), i + 1);
        EXPECT_EQ(launches[i], std::vector<std::string>({cases[i].expected}));
    }
    EXPECT_FALSE(k.exists(k.folder.path() + "pwned"));
    EXPECT_FALSE(k.exists("pwned"));
    // no picture yet: nothing is opened and nothing is said
    k.uzi->imgpath.clear();
    testing::internal::CaptureStdout();
    k.chord({OF_KEY_CONTROL, OF_KEY_LEFT_CONTROL, 'p'});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(k.launches(cases.size() + 1, 300).size(), cases.size());
    // control + p is no scene toggle
    EXPECT_EQ(a->sceneSlots[0], k.recorder.get());
}

// Macro-name typing: "r", a name, Enter saves to the macro folder; Backspace edits and ends it.
TEST_F(KeyMap, MacroNameTyping) {
    k.chord({'r'});
    k.type("test");
    EXPECT_EQ(a->typedMacroName, a->macroFolder + "test");
    k.chord({OF_KEY_RETURN});
    EXPECT_FALSE(a->macroNameTyping);
    EXPECT_TRUE(k.exists(a->macroFolder + "test.xml"));
    EXPECT_EQ(a->currentMacroPath, a->macroFolder + "test.xml");
    EXPECT_EQ(a->typedMacroName, a->macroFolder);
    EXPECT_FALSE(a->promptOpen);  // the Enter was the typing's
    EXPECT_EQ(k.recorder->keys, Keys({'r'}));

    // Backspace erases the folder text byte by byte, then ends typing
    a->macroFolder = "ab";
    k.chord({'r'});
    k.chord({OF_KEY_BACKSPACE});
    k.chord({OF_KEY_BACKSPACE});
    EXPECT_TRUE(a->macroNameTyping);
    EXPECT_EQ(a->typedMacroName, "");
    k.chord({OF_KEY_BACKSPACE});
    EXPECT_FALSE(a->macroNameTyping);
}

TEST_F(KeyMap, MacroNameTypingIgnoresKeysWithoutCharacters) {
    k.chord({'r'});
    for (int key : Keys{OF_KEY_LEFT, OF_KEY_RIGHT, OF_KEY_UP, OF_KEY_DOWN, OF_KEY_F1, OF_KEY_F12, OF_KEY_HOME,
                    OF_KEY_INSERT, OF_KEY_SHIFT, OF_KEY_LEFT_SHIFT, OF_KEY_SUPER, 1200, 256})
        k.chord({key});
    k.type("n");
    a->keyPressed(0x4E9);  // a character above 1000 types nothing either
    EXPECT_EQ(a->typedMacroName, a->macroFolder + "n");
}

TEST_F(KeyMap, CapitalOSavesOverTheCurrentMacro) {
    k.chord({'r'});
    k.type("x");
    testing::internal::CaptureStdout();
    k.chord({'O'});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, a->currentMacroPath + "\n");
    EXPECT_TRUE(k.exists(a->currentMacroPath));
    EXPECT_FALSE(k.exists(a->macroFolder + "x.xml"));
    EXPECT_FALSE(a->macroNameTyping);
    EXPECT_EQ(a->typedMacroName, a->macroFolder);
}

TEST_F(KeyMap, TypedMacroNameStaysInTheMacroFolder) {
    k.chord({'r'});
    k.type("../outside");
    testing::internal::CaptureStdout();
    k.chord({OF_KEY_RETURN});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not saved"), std::string::npos);
    EXPECT_FALSE(k.exists(k.folder.path() + "outside.xml"));
    EXPECT_FALSE(a->macroNameTyping);
    // the folder text erased with Backspace and another folder typed in its place (a name typed here
    // must hold no capital O: that key saves over the current macro)
    const std::string outside = "/tmp/tvx_keys_outside_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(outside);
    const std::vector<std::string> names = {outside + "x", "x"};
    for (const std::string& name : names) {
        k.chord({'r'});
        for (size_t i = 0; i < a->macroFolder.size(); i++) k.chord({OF_KEY_BACKSPACE});
        EXPECT_EQ(a->typedMacroName, "");
        k.type(name);
        testing::internal::CaptureStdout();
        k.chord({OF_KEY_RETURN});
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not saved"), std::string::npos) << name;
        EXPECT_FALSE(a->macroNameTyping);
    }
    EXPECT_FALSE(k.exists(outside + "x.xml"));
    EXPECT_FALSE(k.exists(k.folder.path() + "x.xml"));  // (the data folder: where a relative name lands)
    std::filesystem::remove_all(outside);
    // a sub-folder of the macro folder is fine
    std::filesystem::create_directories(a->macroFolder + "set");
    k.chord({'r'});
    k.type("set/one");
    k.chord({OF_KEY_RETURN});
    EXPECT_TRUE(k.exists(a->macroFolder + "set/one.xml"));
}

// Keys as the kit's translation delivers them from GLFW key and char callbacks.
class TranslatedKeys : public KeyMap {
protected:
    void deliver(const std::vector<ofKeyEvent>& events) {
        for (const ofKeyEvent& e : events) {
            if (e.pressed)
                a->keyPressed(e.code);
            else
                a->keyReleased(e.code);
        }
    }
    ofKeyTranslator t;
};

TEST_F(TranslatedKeys, ShiftThenAReachesTheSceneAndReleasesClearTheFlags) {
    deliver(t.onKey(GLFW_KEY_LEFT_SHIFT, GLFW_PRESS, GLFW_MOD_SHIFT));
    deliver(t.onKey(GLFW_KEY_A, GLFW_PRESS, GLFW_MOD_SHIFT));
    deliver(t.onChar('A'));
    EXPECT_EQ(k.recorder->keys, Keys({OF_KEY_SHIFT, OF_KEY_LEFT_SHIFT, 'A'}));
    EXPECT_TRUE(a->keyStates[OF_KEY_SHIFT]);
    deliver(t.onKey(GLFW_KEY_A, GLFW_RELEASE, GLFW_MOD_SHIFT));
    deliver(t.onKey(GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE, 0));
    EXPECT_FALSE(a->keyStates['A']);
    EXPECT_FALSE(a->keyStates[OF_KEY_SHIFT]);
    EXPECT_FALSE(a->keyStates[OF_KEY_LEFT_SHIFT]);
    EXPECT_FALSE(a->surpriseParameters.size());  // "A" is not the surprise key
}

TEST_F(TranslatedKeys, ControlSSavesWithoutACharEvent) {
    deliver(t.onKey(GLFW_KEY_LEFT_CONTROL, GLFW_PRESS, GLFW_MOD_CONTROL));
    deliver(t.onKey(GLFW_KEY_S, GLFW_PRESS, GLFW_MOD_CONTROL));
    deliver(t.onKey(GLFW_KEY_S, GLFW_RELEASE, GLFW_MOD_CONTROL));
    deliver(t.onKey(GLFW_KEY_LEFT_CONTROL, GLFW_RELEASE, 0));
    EXPECT_EQ(k.recorder->savedLivePositions, std::vector<bool>({true}));
    EXPECT_EQ(a->frameOffsetTarget.y, 0);
    EXPECT_FALSE(a->keyStates[OF_KEY_CONTROL]);
    EXPECT_FALSE(a->keyStates['s']);
}

TEST_F(TranslatedKeys, PromptTypedThroughTheTranslation) {
    deliver(t.onKey(GLFW_KEY_ENTER, GLFW_PRESS, 0));
    deliver(t.onKey(GLFW_KEY_ENTER, GLFW_RELEASE, 0));
    for (const char* word : {"gamma", "\r", "2.5", "\r"}) {
        for (const char* c = word; *c; c++) {
            if (*c == '\r') {
                deliver(t.onKey(GLFW_KEY_ENTER, GLFW_PRESS, 0));
                deliver(t.onKey(GLFW_KEY_ENTER, GLFW_RELEASE, 0));
            } else {
                deliver(t.onChar(static_cast<unsigned>(*c)));
            }
        }
    }
    const int gamma = a->getParameterFromName("gamma");
    EXPECT_EQ(a->parameterValues[gamma], 2.5f);
    EXPECT_FALSE(a->promptOpen);
    EXPECT_TRUE(k.recorder->keys.empty());
}

}  // namespace
