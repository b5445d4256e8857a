// Macro slots without devices: the slot map, stepping through slots, pad colours, pad keys and the
// `loadMacro` parameter. The lights themselves go to a closed output here (see test_midi_macro_pads).

#include <gtest/gtest.h>

#include "macroApp.h"

namespace {

class Slots : public ::testing::Test {
protected:
    // SetUp points the macro folder at macros/ inside the test's own folder, with the trailing
    // slash, so that path() builds the same string that getMacroFromMIDI returns.
    void SetUp() override {
        a = m.a.get();
        a->macroFolder = m.folder.path() + "macros/";
    }
    // Loads are only queued here, never carried out; returning the queue and clearing it means
    // each check sees only what the calls since the last check queued.
    std::vector<std::string> queue() {
        std::vector<std::string> q = a->macroQueue;
        a->macroQueue.clear();
        return q;
    }
    // The map is cleared first, so each call replaces every earlier slot; slot n is named "m" + n,
    // e.g. slots({10, 159}) maps m10 and m159.
    void slots(std::initializer_list<int> numbers) {
        a->macroSlotMap.clear();
        for (int n : numbers) a->macroSlotMap[n] = "m" + std::to_string(n);
    }
    // For example, slot 85 gives the macro folder + "m85.xml".
    std::string path(int slot) { return a->macroFolder + "m" + std::to_string(slot) + ".xml"; }
    using Q = std::vector<std::string>;
    MacroApp m;
    tarvionex* a = nullptr;
};

TEST_F(Slots, SlotMapLines) {
    // The map text mixes CRLF, CR and LF line ends, a comment line, a line with no comma, an empty
    // slot field, extra fields and out-of-range slots. "RxC" reads as row R times 8 plus column C,
    // as 2x3 = 19 and "1x" = 8 show.
    m.write("macros/macroMap.csv",
            "// slot,name\r\n0,intro\r\n2x3,storm\r19,storm_alt,ignored\n600,far\n-1x0,neg\n512,edge\n511,last\n"
            "lonely\n,empty slot field\n7, spaced \nabc,letters\n1x,row only\n");
    // Slot 40 is set in both tables before loading, to show that loading only overwrites the slots
    // the file names.
    a->macroSlotNames[40] = "kept";
    a->macroSlotMap[40] = "kept";
    a->loadMacroMap();
    EXPECT_EQ(a->macroSlotMap[19], "storm_alt");  // 2x3 and 19 name the same slot, the later wins
    EXPECT_EQ(a->macroSlotNames[19], "storm_alt");
    EXPECT_EQ(a->macroSlotMap[7], " spaced ");    // names are taken as written
    EXPECT_EQ(a->macroSlotMap[511], "last");
    EXPECT_EQ(a->macroSlotMap[8], "row only");
    EXPECT_EQ(a->macroSlotMap[40], "kept");       // slots the file does not name stay
    // "abc" and "" read as slot 0, after "intro"
    EXPECT_EQ(a->macroSlotMap[0], "letters");
    EXPECT_EQ(a->macroSlotMap.count(600), 0u);
    EXPECT_EQ(a->macroSlotMap.count(512), 0u);
    // The six entries are 0, 7, 8, 19, 40 and 511; "-1x0", "lonely", 512 and 600 add none, so 511
    // is the highest slot accepted.
    EXPECT_EQ(a->macroSlotMap.size(), 6u);
    // The macro path is the folder, the mapped name and ".xml"; a slot with no entry gives the
    // empty string.
    EXPECT_EQ(a->getMacroFromMIDI(19), a->macroFolder + "storm_alt.xml");
    EXPECT_EQ(a->getMacroFromMIDI(20), "");
}

TEST_F(Slots, MacroFolder) {
    const struct {
        const char* folder;
        const char* after;
    } cases[] = {{"macros", "macros/"}, {"macros/", "macros/"}, {"", ""}, {"a b", "a b/"}};
    for (const auto& c : cases) {
        a->macroFolder = c.folder;
        a->loadMacroMap();
        EXPECT_EQ(a->macroFolder, c.after);
    }
    // a missing map changes nothing
    a->macroSlotMap[3] = "x";
    a->macroFolder = "nowhere/";
    a->loadMacroMap();
    EXPECT_EQ(a->macroSlotMap.size(), 1u);
    // an empty name is no macro
    a->macroSlotMap[3] = "";
    EXPECT_EQ(a->getMacroFromMIDI(3), "");
}

// loadNextMacro moves up to the next mapped slot and queues its file. When none is left, it parks
// the slot at 160, one past the last pad slot, queues nothing, and stays there on later calls.
TEST_F(Slots, NextMacro) {
    slots({10, 159});
    a->currentMacroSlot = 158;
    a->loadNextMacro();
    EXPECT_EQ(queue(), (Q{path(159)}));
    EXPECT_EQ(a->currentMacroSlot, 159);
    a->loadNextMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, 160);
    a->loadNextMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, 160);
    // from the start
    a->currentMacroSlot = -1;
    a->loadNextMacro();
    EXPECT_EQ(queue(), (Q{path(10)}));
    // slots past the pads are never stepped to
    slots({200});
    a->currentMacroSlot = -1;
    a->loadNextMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, 160);
}

// loadPrevMacro wraps around: from 3, with nothing mapped below it, it lands on 150, the highest
// mapped slot. From -1 it neither queues nor moves. With an empty map it goes once round and ends
// on its starting slot.
TEST_F(Slots, PreviousAndFirstMacro) {
    slots({10, 150});
    a->currentMacroSlot = 3;
    a->loadPrevMacro();
    EXPECT_EQ(queue(), (Q{path(150)}));
    EXPECT_EQ(a->currentMacroSlot, 150);
    a->loadPrevMacro();
    EXPECT_EQ(queue(), (Q{path(10)}));
    a->currentMacroSlot = -1;
    a->loadPrevMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, -1);
    slots({});
    a->currentMacroSlot = 3;
    a->loadPrevMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, 3);  // one full round
    // loadFirstMacro sets the slot to 0 even when nothing is mapped; with slot 0 mapped it also
    // queues that slot's file.
    a->loadFirstMacro();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroSlot, 0);
    slots({0});
    a->currentMacroSlot = 77;
    a->loadFirstMacro();
    EXPECT_EQ(queue(), (Q{path(0)}));
    a->currentMacroPath = "current.xml";
    // reloadMacro queues currentMacroPath exactly as it is set.
    a->reloadMacro();
    EXPECT_EQ(queue(), (Q{"current.xml"}));
}

// updateMacros steps only when the loadMacro target is exactly 1 (next) or -1 (previous), then
// resets it to 0, so a held value does not keep stepping.
TEST_F(Slots, LoadMacroParameterStepsOnce) {
    slots({2, 5});
    a->currentMacroSlot = 2;
    a->parameterTargets[P::loadMacro] = 1;
    a->updateMacros();
    EXPECT_EQ(queue(), (Q{path(5)}));
    EXPECT_EQ(a->parameterTargets[P::loadMacro], 0);
    a->updateMacros();
    EXPECT_TRUE(queue().empty());
    a->parameterTargets[P::loadMacro] = -1;
    a->updateMacros();
    EXPECT_EQ(queue(), (Q{path(2)}));
    EXPECT_EQ(a->parameterTargets[P::loadMacro], 0);
    // Any other value, including values close to -1 or beyond 1, neither steps nor gets reset.
    for (float other : {0.5f, 2.0f, -0.99f}) {
        a->parameterTargets[P::loadMacro] = other;
        a->updateMacros();
        EXPECT_TRUE(queue().empty());
        EXPECT_EQ(a->parameterTargets[P::loadMacro], other);
    }
}

// Each file is written as c<slot>.xml and mapped to its slot; analyzeMacros reads each one and
// stores a pad colour in analysis[slot]. The expected colours follow the scene types found; a file
// without a scenes element, readable or not, gives 30, and an empty scenes element gives 0.
TEST_F(Slots, PadColours) {
    const struct {
        const char* text;
        int colour;
    } files[] = {
        {"<xml><FX/><scenes><scene layer=\"0\"><cinema/></scene><scene layer=\"1\"><print/></scene></scenes></xml>", 1},
        {"<xml><scenes><scene layer=\"1\"><print/></scene></scenes></xml>", 62},
        {"<xml><scenes><scene layer=\"0\"><lines/></scene></scenes></xml>", 3},
        {"<xml><scenes><scene layer=\"0\"><uzi/></scene></scenes></xml>", 5},
        {"<xml><scenes><scene layer=\"0\"><feedback/></scene></scenes></xml>", 3},
        {"<xml><scenes><scene layer=\"0\"><glitch/></scene></scenes></xml>", 0},
        {"<xml><scenes><scene layer=\"0\"><uzi/><print/></scene></scenes></xml>", 62},  // the earlier row wins
        {"<xml><scenes></scenes></xml>", 0},
        {"<xml><FX>hue,0</FX></xml>", 30},
        {"not xml", 30},
    };
    a->midiDevices["APC Key 25"] = true;
    int slot = 0;
    for (const auto& f : files) {
        m.write("macros/c" + std::to_string(slot) + ".xml", f.text);
        a->macroSlotMap[slot] = "c" + std::to_string(slot);
        slot++;
    }
    a->macroSlotMap[slot] = "missing";
    // Both are preset to 44 to show that a missing file and an unmapped slot are reset to 0.
    a->analysis[slot] = 44;
    a->analysis[159] = 44;
    a->analyzeMacros();
    for (int i = 0; i < static_cast<int>(std::size(files)); i++) EXPECT_EQ(a->analysis[i], files[i].colour) << files[i].text;
    EXPECT_EQ(a->analysis[slot], 0);
    EXPECT_EQ(a->analysis[159], 0);

    // a macro saved with every layer empty shows no colour
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->macroSlotMap[20] = "empty";
    a->saveMacro(a->getMacroFromMIDI(20));
    EXPECT_EQ(a->analysis[20], 0);
    a->sceneSlots[0] = m.scene("cinema");
    a->saveMacro(a->getMacroFromMIDI(20));
    EXPECT_EQ(a->analysis[20], 1);

    // without the pad controller nothing is worked out
    a->midiDevices["APC Key 25"] = false;
    a->analysis[0] = 99;
    a->analyzeMacros();
    EXPECT_EQ(a->analysis[0], 99);
}

// A pad note n on page p selects slot 40 * p + n, so page 2, pad 5 gives slot 85. A nonzero
// velocity also queues the slot's file.
TEST_F(Slots, PadKeys) {
    slots({85, 3});
    a->setMacroPage(2);
    a->padControllerNote(5, 127);
    EXPECT_EQ(a->currentMacroSlot, 85);
    EXPECT_EQ(queue(), (Q{path(85)}));
    // a pad without a macro changes nothing, not even the current slot
    a->padControllerNote(6, 127);
    EXPECT_EQ(a->currentMacroSlot, 85);
    EXPECT_TRUE(queue().empty());
    // a release makes the slot current without loading
    a->setMacroPage(0);
    a->padControllerNote(3, 0);
    EXPECT_EQ(a->currentMacroSlot, 3);
    EXPECT_TRUE(queue().empty());
    // page keys stop at 0 and 3
    for (int i = 0; i < 5; i++) a->padControllerNote(64, 127);
    EXPECT_EQ(a->macroPage, 3);
    for (int i = 0; i < 5; i++) a->padControllerNote(65, 127);
    EXPECT_EQ(a->macroPage, 0);
    a->setMacroPage(7);
    EXPECT_EQ(a->macroPage, 0);
    // next-macro key
    a->padControllerNote(67, 127);
    EXPECT_EQ(queue(), (Q{path(85)}));
    // other notes do nothing
    a->padControllerNote(50, 127);
    a->padControllerNote(-3, 127);
    EXPECT_TRUE(queue().empty());
}

// While a name is being typed, a pad press saves the current parameters into that slot's file
// instead of loading it. It also ends the typing and makes that file the current path.
TEST_F(Slots, PadSavesWhileNameTyping) {
    slots({4});
    a->macroNameTyping = true;
    a->parameterValues[P::hue] = 0.25f;
    a->padControllerNote(4, 100);
    EXPECT_FALSE(a->macroNameTyping);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(a->currentMacroPath, path(4));
    EXPECT_NE(m.read("macros/m4.xml").find("\nhue,0.25\n"), std::string::npos);
}

using L = tarvionex::PadLight;

// pageLights returns 40 pad notes, each lit in the colour of slot 40 * page + pad, followed by CC
// 104 and 105 at 60. CC 104 is dark on page 0 and CC 105 is dark on page 3. For example, page 1,
// pad 3 shows colours[43] = 43 % 7 = 1.
TEST_F(Slots, PageLights) {
    int colours[tarvionex::kMacroPadSlots] = {};
    for (int slot = 0; slot < tarvionex::kMacroPadSlots; slot++) colours[slot] = slot % 7;
    const struct {
        int page;
        int cc104, cc105;
    } cases[] = {{0, 0, 60}, {1, 60, 60}, {3, 60, 0}};
    for (const auto& c : cases) {
        std::vector<L> lights = tarvionex::pageLights(c.page, colours);
        ASSERT_EQ(lights.size(), 42u);
        for (int pad = 0; pad < 40; pad++) EXPECT_EQ(lights[pad], (L{false, pad, (40 * c.page + pad) % 7}));
        EXPECT_EQ(lights[40], (L{true, 104, c.cc104}));
        EXPECT_EQ(lights[41], (L{true, 105, c.cc105}));
    }
}

// blinkLights sends something only on frames that are multiples of 5. On multiples of 10 it sends
// CC 107, at 15 on frame 100 and at 0 on frame 110, with the pad dark. On the frames between (105,
// 115) the pad shows its colour.
TEST_F(Slots, CurrentPadBlinksInItsColour) {
    int colours[tarvionex::kMacroPadSlots] = {};
    colours[85] = 62;
    // page 2, pad 5 is slot 85: 5 frames in its colour, 5 dark; the control light every 10 frames
    std::vector<std::vector<L>> seen;
    for (uint64_t f = 100; f < 120; f++) seen.push_back(tarvionex::blinkLights(f, 85, 2, colours));
    EXPECT_EQ(seen[0], (std::vector<L>{{true, 107, 15}, {false, 5, 0}}));
    EXPECT_EQ(seen[5], (std::vector<L>{{false, 5, 62}}));
    EXPECT_EQ(seen[10], (std::vector<L>{{true, 107, 0}, {false, 5, 0}}));
    EXPECT_EQ(seen[15], (std::vector<L>{{false, 5, 62}}));
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11, 19}) EXPECT_TRUE(seen[i].empty()) << i;
    // a slot on another page, before the first slot or past the last sends only the control light
    for (int slot : {85 - 40, -1, 160, 5000})
        EXPECT_EQ(tarvionex::blinkLights(100, slot, 2, colours), (std::vector<L>{{true, 107, 15}})) << slot;
}

}  // namespace
