// Macro files without a window: the written layout, the round trip of the whole state, the reader's
// edge cases, damaged files, the cross-fade set-up and atomic saving.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>

#include "auto.h"
#include "macroApp.h"
#include "shippedFiles.h"

namespace {

// A fraction with all the digits a float holds, different for every slot.
float oddValue(int slot) { return std::fmod((slot + 1) * 0.6180339887f, 1.0f); }

// Names the reader never applies; after a full load they hold their defaults.
bool readerSkips(const std::string& name) {
    // The match is exact, so a name that differs in case or in a trailing space is not skipped,
    // and the round trip then expects its saved value back.
    for (const char* n : {"draw_recording", "draw_destroy", "draw_destroyMode", "draw_currentDrawing", "oscIn"})
        if (name == n) return true;
    return false;
}

// Turns each mapping entry into its command text, keeping the list's order, so two mappings
// compare as string vectors; a reload must rebuild the entries in the same order for the
// round-trip checks to pass.
std::vector<std::string> commands(const std::vector<Auto*>& list) {
    std::vector<std::string> out;
    for (Auto* a : list) out.push_back(a->toString());
    return out;
}

// The 40-entry mapping of the round trip: every kind, each on a parameter of its own.
std::vector<std::string> fortyCommands() {
    // Forty distinct names, so no two commands land on the same parameter; this matters because a
    // newer command on a parameter replaces the older one, and the round trip would then count
    // fewer than forty entries.
    const char* names[] = {"hue",     "saturation", "gamma",  "scale",  "kalei",   "xpixellate", "ypixellate",
                           "sobel",   "invert",     "strobe", "skewAmp", "reTint", "hueShift",   "pert",
                           "pertFreq", "mediaX",    "mediaY", "mediaZ", "speed",   "omg3D2",     "omg3D2Dist",
                           "divergence", "blendType", "hMirror", "vMirror", "displaceAmp", "nFreeze", "mask",
                           "echoNb",  "flash",      "tiles",  "erode",  "threshold", "feedbackRemanence", "rot",
                           "upRot",   "shapeRot",   "camera", "doubleFeedback", "noSource"};
    std::vector<std::string> out;
    for (int i = 0; i < 40; i++) {
        std::string n = names[i];
        // i % 7 cycles through seven command shapes, so the forty commands cover every kind; for
        // example i = 9 is "strobe" and 9 % 7 = 2, giving "NOTEON,strobe,1/0,1,2,39/49 hold".
        // Shapes 1 and 6 are both CC, the second with the invert flag.
        switch (i % 7) {
        // For i = 7, "sobel", this gives "AUDIO,sobel,0/1,2,7", since 7 % 3 + 1 = 2 and 7 % 10 =
        // 7.
        case 0: out.push_back("AUDIO," + n + ",0/1," + std::to_string(i % 3 + 1) + "," + std::to_string(i % 10)); break;
        case 1: out.push_back("CC," + n + ",0/0.5/1,0.7,1," + std::to_string(i + 1)); break;
        case 2: out.push_back("NOTEON," + n + ",1/0,1,2," + std::to_string(30 + i) + "/" + std::to_string(40 + i) + " hold"); break;
        case 3: out.push_back("DUR," + n + ",0/1/0," + std::to_string(1000 + i) + " loop"); break;
        case 4: out.push_back("BPM," + n + ",0.25/0.75,2"); break;
        case 5: out.push_back("OSC," + n + ",0/1,1,/fader/" + std::to_string(i)); break;
        default: out.push_back("CC," + n + ",1/0,1,0," + std::to_string(i + 1) + " invert"); break;
        }
    }
    return out;
}

// Pins the exact text a save writes: the version header, the values block, comments with their
// empty lines dropped, the mapping, the parameter ids and the scene blocks in layer order.
TEST(MacroFiles, WrittenLayout) {
    MacroApp m;
    tarvionex& a = *m.a;
    a.parameterValues[P::hue] = 0.5f;
    a.parameterValues[P::scale] = 120;
    a.parameterValues[P::gamma] = 1e-05f;
    a.macroComments = "a\n\n\nb";
    // The CC command is added first, yet the expected text lists the AUDIO entry before it, so the
    // writer orders the mapping by kind rather than by insertion.
    a.addCommand("CC,scale,0/1,0.5,1,10", false);
    a.addCommand("AUDIO,hue,0/1,1,3", false);
    // The empty line between the two comment lines is not written back, as the expected mapping
    // text shows.
    a.mappingComments = "// one\n\n// two\n";
    a.featuredParameter = 66;
    // Slot 1 is null, so the file holds scene blocks for layers 0 and 2 only; print has an empty
    // key and is written with an empty key element.
    a.sceneSlots = {m.scene("print"), nullptr, m.scene("lines")};
    a.saveMacro("m.xml");
    EXPECT_EQ(a.currentMacroPath, "m.xml");
    const std::string text = m.read("m.xml");
    // 24 is the length of the header and the opening tag: the 18 characters of the root tag, a
    // line break, the four of "<FX>" and another line break.
    EXPECT_EQ(text.compare(0, 24, "<xml version=\"v3\">\n<FX>\n"), 0) << text.substr(0, 40);
    EXPECT_NE(text.find("\nhue,0.5\n"), std::string::npos);
    EXPECT_NE(text.find("\nscale,120\n"), std::string::npos);
    // A small value is written in exponent form; the same form appears in the number test below.
    EXPECT_NE(text.find("\ngamma,1e-05\n"), std::string::npos);
    // This slot's name ends in a space, and the search checks that the space is written before the
    // comma.
    EXPECT_NE(text.find("\nglitch_mode ,"), std::string::npos);
    EXPECT_NE(text.find("</FX>\n<comments>\nab\n</comments>\n"), std::string::npos);
    EXPECT_EQ(a.macroComments, "ab");
    EXPECT_NE(text.find("<parameterMapping>\nAUDIO,hue,0/1,1,3 ;\nCC,scale,0/1,0.5,1,10 ;\n// one\n// two\n"
                        "</parameterMapping>\n<featuredParameter id=\"66\"/>\n<leapXParameter id=\"-1\"/>\n"
                        "<leapYParameter id=\"-1\"/>\n<scenes>\n<scene layer=\"0\">\n<print>\n<key></key>\n"
                        "</print>\n</scene>\n<scene layer=\"2\">\n<lines>\n"),
              std::string::npos)
        << text;
    // 26 is the length of the closing scene tag, the closing scenes tag and the closing root tag,
    // each followed by a line break.
    EXPECT_EQ(text.substr(text.size() - 26), "</scene>\n</scenes>\n</xml>\n");
    // unnamed slots are skipped: 330 named slots, one line each
    size_t fxStart = text.find("<FX>\n") + 5, fxEnd = text.find("</FX>");
    // The count starts just past "<FX>\n" and stops at "</FX>"; each value line ends in its own
    // line break, so the count equals the number of named slots.
    EXPECT_EQ(std::count(text.begin() + fxStart, text.begin() + fxEnd, '\n'), 330);
    // no temporary file is left behind
    EXPECT_TRUE(temporariesIn(m.path("")).empty());
}

// Each value must come back bit for bit through ofToFloat. 16777217.0f already rounds to 16777216
// as a float literal, 3.4e38 is near the largest float, and 1e-38 lies below the smallest normal
// float, so the writer must keep every significant digit.
TEST(MacroFiles, NumbersReadBackExactly) {
    for (float v : {0.5f, 120.0f, 1e-05f, 0.1f, 1.0f / 3, 0.6180339887f, -179.99f, 16777217.0f, 3.4e38f, 1e-38f, 0.0f}) {
        const std::string s = tarvionex::macroNumber(v);
        EXPECT_EQ(ofToFloat(s), v) << s;
    }
    EXPECT_EQ(tarvionex::macroNumber(0.5f), "0.5");
    EXPECT_EQ(tarvionex::macroNumber(120), "120");
    EXPECT_EQ(tarvionex::macroNumber(1e-05f), "1e-05");
    // 0.333333f reads back exactly from six digits, whereas 1.0f/3 in the loop above cannot be
    // written as "0.333333", since that text reads back as a different float.
    EXPECT_EQ(tarvionex::macroNumber(0.333333f), "0.333333");
}

TEST(MacroFiles, RoundTripOfTheWholeState) {
    MacroApp m;
    tarvionex& a = *m.a;
    // Each slot gets a different full-precision fraction, so a value read into the wrong slot or
    // rounded on the way shows up in the comparison below.
    for (int slot = 0; slot < NB_PARAMETERS; slot++) a.parameterValues[slot] = oddValue(slot);
    a.parameterValues[P::stressTest] = 0;  // a save does nothing while the stress test runs
    const std::vector<std::string> mapping = fortyCommands();
    for (const std::string& c : mapping) a.addCommand(c, false);
    // All forty commands must be accepted as separate entries; otherwise the comparisons after the
    // load would cover fewer kinds.
    ASSERT_EQ(a.audioAutos.size() + a.ccAutos.size() + a.noteOnAutos.size() + a.clockAutos.size() + a.oscAutos.size(), 40u);
    // The ampersand, the angle brackets and the quotes must be escaped when written and restored
    // when read; the line break checks how comments are condensed on load.
    a.macroComments = "first line\nsecond & <third> \"quoted\"";
    a.featuredParameter = 166;
    a.leapXParameter = 5;
    a.leapYParameter = 7;
    a.sceneSlots = {m.scene("print"), nullptr, m.scene("cinema")};
    // Keys are written inside scene elements, so they go through the same escaping as the
    // comments.
    m.scene("print")->key = "I <3 U & \"you\"";
    m.scene("cinema")->key = "drum&bass.mov";
    float saved[NB_PARAMETERS];
    std::copy(a.parameterValues, a.parameterValues + NB_PARAMETERS, saved);
    const auto audio = commands(a.audioAutos), cc = commands(a.ccAutos), notes = commands(a.noteOnAutos),
               osc = commands(a.oscAutos), clock = commands(a.clockAutos);
    a.saveMacro("state.xml");

    // everything changes before the load
    for (int slot = 0; slot < NB_PARAMETERS; slot++) a.parameterValues[slot] = a.parameterTargets[slot] = -7;
    // The checks below expect the values, not only the targets, to equal the saved ones right
    // after parseMacro, with no blend from -7.
    a.parameterValues[P::macroFade] = 0;
    // The mapping is replaced by one unrelated CC, which a full load must discard, so the
    // comparisons show the file's forty entries only.
    a.eraseControlMapping(false);
    a.addCommand("CC,flash,0/1,1,1,99", false);
    a.macroComments = "other";
    a.featuredParameter = 3;
    a.leapXParameter = a.leapYParameter = 9;
    a.sceneSlots = {m.scene("glitch"), m.scene("draw"), m.scene("uzi")};
    m.scene("print")->key = m.scene("cinema")->key = "";
    const float brightnessBefore = a.parameterValues[P::brightness];

    a.parseMacro("state.xml");

    // A fresh instance set up in this order supplies the defaults that the skipped names fall back
    // to after the load.
    tarvionex defaults;
    defaults.initParameterMap();
    defaults.initParameters();
    for (int slot = 0; slot < NB_PARAMETERS; slot++) {
        const std::string& name = a.parameterNames[slot];
        if (name.empty()) continue;
        SCOPED_TRACE("'" + name + "'");
        if (slot == P::brightness) {
            EXPECT_EQ(a.parameterValues[slot], brightnessBefore);  // a macro never changes it
        } else if (readerSkips(name)) {
            EXPECT_EQ(a.parameterValues[slot], defaults.parameterValues[slot]);
        } else {
            EXPECT_EQ(a.parameterValues[slot], saved[slot]);
            EXPECT_EQ(a.parameterTargets[slot], saved[slot]);
        }
    }
    // These two slots are checked by slot here, as well as by name in the loop.
    EXPECT_EQ(a.parameterValues[P::glitch_mode], saved[P::glitch_mode]);
    EXPECT_EQ(a.parameterValues[P::glitch_thresh], saved[P::glitch_thresh]);
    EXPECT_EQ(commands(a.audioAutos), audio);
    EXPECT_EQ(commands(a.ccAutos), cc);
    EXPECT_EQ(commands(a.noteOnAutos), notes);
    EXPECT_EQ(commands(a.oscAutos), osc);
    EXPECT_EQ(commands(a.clockAutos), clock);
    EXPECT_EQ(a.featuredParameter, 166);
    EXPECT_EQ(a.leapXParameter, 5);
    EXPECT_EQ(a.leapYParameter, 7);
    EXPECT_EQ(a.macroComments, "first line second & <third> \"quoted\"");  // line ends condense to spaces
    EXPECT_EQ(a.currentMacroPath, "state.xml");
    // Slot 1 held draw before the load and the file has no block for it, so the full load empties
    // that layer.
    EXPECT_EQ(a.sceneSlots, (std::vector<Scene*>{m.scene("print"), nullptr, m.scene("cinema")}));
    EXPECT_EQ(m.scene("print")->key, "I <3 U & \"you\"");
    EXPECT_EQ(m.scene("cinema")->key, "drum&bass.mov");

    // a second cycle keeps the text as it came back
    a.saveMacro("state.xml");
    // Clearing first means the check can pass only if the text comes back from the file.
    a.macroComments.clear();
    a.parseMacro("state.xml");
    EXPECT_EQ(a.macroComments, "first line second & <third> \"quoted\"");
    EXPECT_EQ(m.scene("print")->key, "I <3 U & \"you\"");
}

// ------------------------------------------------------------------------------------------------
// Reader edge cases

const char* kFullHead = "<xml version=\"v3\">\n";

// Each test starts from a known non-default state, with three scenes, a path, comments, featured
// parameter 12 and one CC on flash, so it can tell exactly what a parse changed. The log is
// cleared after set-up, so it holds only the scene calls made by the parse.
class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        a = m.a.get();
        a->sceneSlots = {m.scene("feedback"), m.scene("lines"), m.scene("uzi")};
        a->currentMacroPath = "before.xml";
        a->macroComments = "before";
        a->featuredParameter = 12;
        a->addCommand("CC,flash,0/1,1,1,99", false);
        m.log.clear();
    }
    // Every parse goes through the same file name, so after a full macro currentMacroPath becomes
    // "t.xml".
    void parse(const std::string& text) {
        m.write("t.xml", text);
        a->parseMacro("t.xml");
    }
    MacroApp m;
    tarvionex* a = nullptr;
};

// A root without a version attribute is a partial macro: only the named targets change, the
// mapping is extended rather than replaced, and the path, comments, layers and featured parameter
// stay. Entries are separated by spaces as well as line breaks.
TEST_F(Reader, PartialMacroChangesOnlyItsTargetsAndAddsItsMapping) {
    a->parameterTargets[P::saturation] = 0.3f;
    parse("<xml><FX>hue,0.25 oscIn,7 tintBrightness,0</FX><parameterMapping>AUDIO,scale,0/1,1,2 ;</parameterMapping></xml>");
    EXPECT_EQ(a->parameterTargets[P::hue], 0.25f);
    EXPECT_EQ(a->parameterValues[P::hue], 0.25f);
    EXPECT_EQ(a->parameterTargets[P::saturation], 0.3f);
    // oscIn is one of the names the reader never applies, so 7 is ignored.
    EXPECT_NE(a->parameterTargets[P::oscIn], 7.0f);
    EXPECT_EQ(a->ccAutos.size(), 1u);
    EXPECT_EQ(a->audioAutos.size(), 1u);
    EXPECT_EQ(a->currentMacroPath, "before.xml");
    EXPECT_EQ(a->macroComments, "before");
    EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{m.scene("feedback"), m.scene("lines"), m.scene("uzi")}));
    EXPECT_EQ(a->featuredParameter, 12);  // no element: the featured parameter stays
    EXPECT_TRUE(m.log.empty());
}

// A root with a version attribute is a full macro. Defaults come back and the mapping is replaced
// before the reader finds no FX element and stops, so the featured id and the scene block written
// after it are never applied.
TEST_F(Reader, FullMacroWithoutFXRestoresDefaultsReplacesTheMappingAndStops) {
    a->parameterValues[P::hue] = a->parameterTargets[P::hue] = 0.7f;
    parse(std::string(kFullHead) +
          "<comments>new</comments><parameterMapping>CC,hue,0/1,1,1,7 ;</parameterMapping>"
          "<featuredParameter id=\"3\"/><scenes><scene layer=\"1\"><cinema></cinema></scene></scenes></xml>");
    EXPECT_EQ(a->parameterValues[P::hue], 0);
    EXPECT_EQ(a->parameterTargets[P::hue], 0);
    // Defaults go into both the value and the target, with no fade between them.
    EXPECT_EQ(a->parameterTargets[P::tintAmp], a->parameterValues[P::tintAmp]);
    ASSERT_EQ(a->ccAutos.size(), 1u);
    EXPECT_EQ(a->ccAutos[0]->toString(), "CC,hue,0/1,1,1,7 ");
    EXPECT_EQ(a->macroComments, "new");
    EXPECT_EQ(a->currentMacroPath, "t.xml");
    EXPECT_EQ(a->featuredParameter, 12);
    EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{m.scene("feedback"), m.scene("lines"), m.scene("uzi")}));
}

// Without a version attribute, a scene element directly under the root is enough to make the macro
// full, so defaults and an empty mapping come first. The layers still stay, because only blocks
// inside a scenes element are applied.
TEST_F(Reader, SceneElementsUnderTheRootMakeAFullMacroThatKeepsTheLayers) {
    a->parameterTargets[P::gamma] = 3;
    parse("<xml><FX>hue,0.5</FX><scene layer=\"0\"><print/></scene></xml>");
    EXPECT_EQ(a->parameterTargets[P::gamma], 1);  // defaults first
    EXPECT_EQ(a->parameterTargets[P::hue], 0.5f);
    EXPECT_TRUE(a->ccAutos.empty());
    EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{m.scene("feedback"), m.scene("lines"), m.scene("uzi")}));
}

struct LayerCase {
    const char* blocks;
    std::vector<const char*> layers;  // scene names per layer, "" for empty
    std::vector<std::string> log;
};

// The log records each scene call as "name.exit", "name.setup" or "name.loadMacro key". In the
// first case, layer 0 swaps feedback for print with key p, layer 2 swaps uzi for glitch with an
// empty key, and only then is lines on layer 1, which has no block, exited.
TEST_F(Reader, SceneBlocks) {
    const LayerCase cases[] = {
        {"<scene layer=\"0\"><print><key>p</key></print></scene><scene layer=\"2\"><glitch/></scene>",
         {"print", "", "glitch"},
         {"feedback.exit", "print.setup", "print.loadMacro p", "uzi.exit", "glitch.setup", "glitch.loadMacro ",
          "lines.exit"}},
        {"<scene layer=\"1\"><nosuchscene/></scene>", {"", "", ""},
         {"lines.exit", "feedback.exit", "uzi.exit"}},
        {"<scene layer=\"0\"><cinema><key>a</key></cinema></scene><scene layer=\"1\"><cinema><key>b</key></cinema></scene>",
         {"cinema", "cinema", ""},
         {"feedback.exit", "cinema.setup", "cinema.loadMacro a", "lines.exit", "cinema.setup", "cinema.loadMacro b",
          "uzi.exit"}},
        // a missing or unknown layer attribute is layer 0; a block without a child empties its layer
        {"<scene><lines/></scene><scene layer=\"7\"></scene>", {"", "", ""},
         {"feedback.exit", "lines.setup", "lines.loadMacro ", "lines.exit", "lines.exit", "uzi.exit"}},
        // only the first three blocks count
        {"<scene layer=\"0\"><print/></scene><scene layer=\"1\"><print/></scene><scene layer=\"2\"><print/></scene>"
         "<scene layer=\"0\"><glitch/></scene>",
         {"print", "print", "print"},
         {"feedback.exit", "print.setup", "print.loadMacro ", "lines.exit", "print.setup", "print.loadMacro ",
          "uzi.exit", "print.setup", "print.loadMacro "}},
    };
    // An unknown scene name empties its layer. In the fourth case, the block with no layer
    // attribute puts lines on layer 0, the block with layer 7 also counts as layer 0 and, having
    // no child, exits it again; then layer 1's own lines and uzi are exited.
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.blocks);
        // Slots and log are reset for each case, so every expected log starts from feedback, lines
        // and uzi.
        a->sceneSlots = {m.scene("feedback"), m.scene("lines"), m.scene("uzi")};
        m.log.clear();
        parse(std::string(kFullHead) + "<FX>hue,0.1</FX><scenes>" + c.blocks + "</scenes></xml>");
        for (int layer = 0; layer < 3; layer++) {
            const std::string want = c.layers[layer];
            EXPECT_EQ(a->sceneSlots[layer], want.empty() ? nullptr : m.scene(want)) << "layer " << layer;
        }
        EXPECT_EQ(m.log, c.log);
    }
}

struct ValueCase {
    const char* fx;
    int slot;
    float target;
};

// Each line of the FX text is checked against the target it leaves. ledTint turns 200 into 200/255
// but keeps 0.5 as it is, kalei is capped at 1, 1e99 becomes the largest float, and lines with a
// wrong field count, a wrong case or a missing trailing space leave the target unchanged.
TEST_F(Reader, ValuesAndNames) {
    const ValueCase cases[] = {
        {"ledTint,200", P::ledTint, 200.0f / 255},
        {"ledTint,0.5", P::ledTint, 0.5f},
        {"hue,5", P::hue, 5},                          // out of range: taken as it is
        {"scale,-1000", P::scale, -1000},
        {"hue,abc", P::hue, 0},                        // not a number reads as 0
        {"hue,0.3,9", P::hue, 0.77f},                  // three fields: skipped
        {"hue", P::hue, 0.77f},
        {"Hue,0.4", P::hue, 0.77f},                    // names are exact
        {"tintHue,0.4", P::hue, 0.4f},                 // aliases count
        {"kalei,3", P::kalei, 1},                      // limited to 1
        {"brightness,0.2", P::brightness, 0.6f},       // never changed by a macro
        {"glitch_mode ,0.9", P::glitch_mode, 0.9f},    // the names that end in a space
        {"glitch_mode,0.9", P::glitch_mode, 0.77f},
        {"hue,1e99", P::hue, 3.4028235e38f},           // the number reader saturates
        {"draw_recording,1", P::draw_recording, 0.77f},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.fx);
        // Resetting to 0.77 before each case means an ignored line shows 0.77, not what the
        // previous case left behind.
        for (int slot : {P::hue, P::glitch_mode, P::draw_recording})
            a->parameterValues[slot] = a->parameterTargets[slot] = 0.77f;
        a->parameterValues[P::brightness] = a->parameterTargets[P::brightness] = 0.6f;
        parse(std::string("<xml><FX>") + c.fx + "</FX></xml>");
        // EXPECT_FLOAT_EQ allows a few units of rounding, which the 200/255 result needs.
        EXPECT_FLOAT_EQ(a->parameterTargets[c.slot], c.target);
    }
}

// Numeric ids are taken as slot numbers and names are resolved to their slots. -1, 350, an unknown
// name, a missing attribute and a missing element all leave the featured parameter at 12.
TEST_F(Reader, ParameterIds) {
    const struct {
        const char* element;
        int featured;
    } cases[] = {{"<featuredParameter id=\"166\"/>", 166}, {"<featuredParameter id=\"-1\"/>", 12},
                 {"<featuredParameter id=\"hue\"/>", P::hue}, {"<featuredParameter id=\"nothing\"/>", 12},
                 {"<featuredParameter id=\"350\"/>", 12},     {"<featuredParameter/>", 12},
                 {"", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        a->featuredParameter = 12;
        parse(std::string("<xml><FX>hue,0</FX>") + c.element + "</xml>");
        EXPECT_EQ(a->featuredParameter, c.featured);
    }
}

// Version "v1" still makes a full macro, so the setup's CC is gone and the comments are emptied.
// The FX nested under the unknown element is not read, so hue stays 0.4 rather than 0.9. Layers
// without a block end up empty.
TEST_F(Reader, OldAndExtendedFiles) {
    // an old file without comments, mapping, ids; extra elements and attributes are ignored
    parse("<xml version=\"v1\" extra=\"1\"><unknown>x</unknown><FX>hue,0.4\nsaturation,0.2</FX>"
          "<scenes><scene layer=\"0\" mood=\"blue\"><print><key>k</key><more/></print><other/></scene></scenes>"
          "<future><FX>hue,0.9</FX></future></xml>");
    EXPECT_EQ(a->parameterTargets[P::hue], 0.4f);
    EXPECT_EQ(a->parameterTargets[P::saturation], 0.2f);
    EXPECT_EQ(a->macroComments, "");
    EXPECT_TRUE(a->ccAutos.empty());
    EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{m.scene("print"), nullptr, nullptr}));
    EXPECT_EQ(m.scene("print")->key, "k");
}

// With a path attribute the mapping comes from parameterMappings/a.csv, and the inline CC on scale
// is not added, so only the file's hue CC appears.
TEST_F(Reader, MappingFilesNamedByTheMacro) {
    m.write("parameterMappings/a.csv", "CC,hue,0/1,1,1,7\nAUDIO,gamma,1/5,1,2\n");
    parse("<xml><FX>hue,0</FX><parameterMapping path=\"a.csv\">CC,scale,0/1,1,1,8 ;</parameterMapping>"
          "<scenes/></xml>");
    EXPECT_EQ(a->mappingPath, "a.csv");
    EXPECT_EQ(commands(a->ccAutos), (std::vector<std::string>{"CC,hue,0/1,1,1,7 "}));
    EXPECT_EQ(a->audioAutos.size(), 1u);
    // a partial macro without the element reads the same files again, adding to the mapping
    parse("<xml><FX>hue,0</FX></xml>");
    EXPECT_EQ(a->mappingPath, "a.csv");
    EXPECT_EQ(a->ccAutos.size(), 1u);  // the newer one on the same parameter replaces the older
}

// loadMacro only queues a path; the next update parses every queued file in order, so hue ends at
// the second file's 0.2 while saturation keeps the first file's 0.1.
TEST_F(Reader, TwoMacrosQueuedInOneFrameAreBothParsedInOrder) {
    m.write("one.xml", "<xml><FX>hue,0.1 saturation,0.1</FX></xml>");
    m.write("two.xml", "<xml><FX>hue,0.2</FX></xml>");
    a->loadMacro("one.xml");
    a->loadMacro("two.xml");
    testing::internal::CaptureStdout();
    a->update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(out.find("PARSING MACRO one.xml"), out.find("PARSING MACRO two.xml"));
    EXPECT_EQ(a->parameterTargets[P::hue], 0.2f);
    EXPECT_EQ(a->parameterTargets[P::saturation], 0.1f);
    EXPECT_TRUE(a->macroQueue.empty());
}

TEST_F(Reader, MissingFileChangesNothing) {
    a->parameterValues[P::hue] = 0.1f;
    a->parameterTargets[P::hue] = 0.9f;
    a->fadeDuration = 2;
    a->fadeProgress = 1;
    // Covers an empty path, a missing file, a folder and a path under a folder that does not
    // exist. Each must print exactly the two lines below and change nothing.
    for (const char* path : {"", "nothing.xml", "macros/", "/no/such/folder/x.xml"}) {
        testing::internal::CaptureStdout();
        a->parseMacro(path);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("PARSING MACRO ") + path + "\nmacro file missing, nothing changed: " + path + "\n");
    }
    EXPECT_EQ(a->parameterValues[P::hue], 0.1f);
    EXPECT_EQ(a->parameterTargets[P::hue], 0.9f);
    // The fade fields set before the loop remain, so no fade was started by the failed loads.
    EXPECT_EQ(a->fadeProgress, 1);
    EXPECT_EQ(a->ccAutos.size(), 1u);
}

// Each shipped sample must load from a fresh copy, leave feedback alone on layer 0, carry comments
// and get colour code 3. The macro map then links MIDI 2 to edges.xml.
TEST_F(Reader, ShippedSampleMacrosLoad) {
    for (const char* name : {"drift", "mirror", "edges"}) {
        SCOPED_TRACE(name);
        const std::string path = shippedCopy() + "data/macros/" + name + ".xml";
        a->sceneSlots = {nullptr, m.scene("lines"), nullptr};
        // The fade length is set to 0 before each sample, so its load does not start a blend.
        a->parameterValues[P::macroFade] = 0;
        testing::internal::CaptureStdout();
        a->parseMacro(path);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(a->currentMacroPath, path);
        EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{m.scene("feedback"), nullptr, nullptr}));
        EXPECT_FALSE(a->macroComments.empty());
        EXPECT_EQ(tarvionex::macroColourCode(path), 3);
    }
    a->macroFolder = shippedCopy() + "data/macros/";
    a->loadMacroMap();
    EXPECT_EQ(a->getMacroFromMIDI(2), a->macroFolder + "edges.xml");
}

// ------------------------------------------------------------------------------------------------
// Damaged files: whatever they hold, the load ends without a crash and leaves a sound state.

void expectSoundState(tarvionex& a, const std::vector<Scene*>& known) {
    // A value that is not finite would pass through every later blend; a scene pointer outside the
    // known list would dangle.
    for (int slot = 0; slot < NB_PARAMETERS; slot++) {
        ASSERT_TRUE(std::isfinite(a.parameterValues[slot])) << slot;
        ASSERT_TRUE(std::isfinite(a.parameterTargets[slot])) << slot;
    }
    ASSERT_EQ(a.sceneSlots.size(), 3u);
    for (Scene* s : a.sceneSlots)
        ASSERT_TRUE(s == nullptr || std::find(known.begin(), known.end(), s) != known.end());
}

TEST_F(Reader, DamagedFiles) {
    // a real file to cut
    a->sceneSlots = {m.scene("print"), nullptr, m.scene("cinema")};
    // The saved file carries all forty commands, two scenes and escaped comments, so the cuts
    // below land inside every kind of element.
    for (const std::string& c : fortyCommands()) a->addCommand(c, false);
    a->macroComments = "x & y";
    a->saveMacro("whole.xml");
    const std::string whole = m.read("whole.xml");
    std::vector<Scene*> known;
    for (auto& s : m.scenes) known.push_back(s.get());

    // Empty and blank input, plain text, raw bytes, cut and mismatched tags, bad entities, a lone
    // comment or declaration, and 100000 commas, spaces or opening brackets.
    std::vector<std::string> damaged = {
        "", " \n\t", "not xml at all", std::string("\x00\x01\x02garbage\xff\xfe", 12), "garbage\xff\xfe\x01<xml>", "<", "<xml", "<xml>", "</xml>",
        "<xml><FX>hue,0.5", "<xml><FX>hue,0.5</FX><scenes><scene layer=\"0\"><print>",
        "<xml><FX>hue,0.5</FX><scenes><scene layer=\"1\"><cinema><key>unterminated",
        "<xml><FX>hue,0.5</FX><scenes><scene layer=\"0\"></scenes></xml>",
        "<xml><FX>&bogus; &#99999999; &#x0;</FX></xml>", "<!-- only a comment -->", "<?xml version=\"1.0\"?>",
        "<xml><FX>" + std::string(100000, ',') + "</FX></xml>",
        "<xml><FX>" + std::string(100000, ' ') + "</FX></xml>",
        std::string(100000, '<'), std::string(20000, '<') + "a>",
    };
    std::string deep;
    // 100000 nested opening tags with no closing ones, added as a scenes element under the root.
    for (int i = 0; i < 100000; i++) deep += "<a>";
    damaged.push_back("<xml><scenes>" + deep);
    // The step of size/97 + 1 takes roughly a hundred prefixes of the whole file; a 9700-byte
    // file, for example, steps by 101 and cuts at 0, 101, ... 9696. The +1 keeps the step above
    // zero for a file shorter than 97 bytes.
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 97 + 1) damaged.push_back(whole.substr(0, cut));

    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 60));
        // The fade length is reset to 0 for each text, so every load that applies values sets them
        // at once.
        a->parameterValues[P::macroFade] = 0;
        testing::internal::CaptureStdout();
        parse(text);
        testing::internal::GetCapturedStdout();
        expectSoundState(*a, known);
    }

    // a file without any element is a partial macro that stops before the values: nothing changes
    a->parameterTargets[P::hue] = a->parameterValues[P::hue] = 0.42f;
    // None of these texts has an element, so each is a partial macro that stops before the values.
    for (const char* text : {"", "not xml", "<!-- c -->"}) {
        parse(text);
        EXPECT_EQ(a->parameterTargets[P::hue], 0.42f);
        EXPECT_EQ(a->parameterValues[P::hue], 0.42f);
    }
}

// ------------------------------------------------------------------------------------------------
// Cross-fade set-up

struct FadeCase {
    // Each case gives the state before the load, the FX text and the expected fade start values
    // and targets.
    const char* name;
    std::vector<std::pair<int, float>> before;  // targets before the load (values follow)
    const char* fx;
    std::vector<std::pair<int, float>> start;   // expected fade start values
    std::vector<std::pair<int, float>> target;  // expected targets
};

// With a fade length of 2, each load must set fadeDuration to 2, restart fadeProgress at 0 and
// leave every value for the update to blend. Switches, a kaleiNb leaving 1, a tunnel fading in,
// and a hue arriving with the saturation all start at their new values. A tunnel or colour that is
// fading out keeps its old look as the target.
TEST_F(Reader, CrossFadeSetUp) {
    const FadeCase cases[] = {
        {"plain parameters fade", {{P::scale, 0.2f}}, "scale,0.8", {{P::scale, 0.2f}}, {{P::scale, 0.8f}}},
        {"switches change at once", {{P::invert, 0}, {P::hMirror, 1}}, "invert,1 hMirror,0",
         {{P::invert, 1}, {P::hMirror, 0}}, {{P::invert, 1}}},
        {"kaleiNb from 1 at once", {{P::kaleiNb, 1}}, "kaleiNb,6", {{P::kaleiNb, 6}}, {{P::kaleiNb, 6}}},
        {"kaleiNb 4 to 6 fades", {{P::kaleiNb, 4}}, "kaleiNb,6", {{P::kaleiNb, 4}}, {{P::kaleiNb, 6}}},
        {"tunnel fading out keeps its look",
         {{P::omg3D2, 1}, {P::omg3D2Dist, 0.3f}, {P::omg3D2Nb, 0.4f}},
         "omg3D2,0 omg3D2Dist,0.9 omg3D2Nb,0.1",
         {{P::omg3D2, 1}, {P::omg3D2Dist, 0.3f}},
         {{P::omg3D2, 0}, {P::omg3D2Dist, 0.3f}, {P::omg3D2Nb, 0.4f}}},
        {"tunnel fading in shows its look at once", {{P::omg3D2, 0}, {P::divergence, 0.3f}},
         "omg3D2,1 divergence,0.9", {{P::omg3D2, 0}, {P::divergence, 0.9f}}, {{P::divergence, 0.9f}}},
        {"hue keeps its colour while the saturation goes", {{P::saturation, 1}, {P::hue, 0.3f}},
         "saturation,0 hue,0.8", {{P::hue, 0.3f}}, {{P::hue, 0.3f}}},
        {"hue at once when the saturation comes", {{P::saturation, 0}, {P::hue, 0.3f}}, "saturation,1 hue,0.8",
         {{P::hue, 0.8f}}, {{P::hue, 0.8f}}},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting all parameters keeps one case's values from leaking into the next.
        a->initParameters();
        for (auto& p : c.before) a->parameterValues[p.first] = a->parameterTargets[p.first] = p.second;
        // The fade length comes from macroFade, which this FX text does not change.
        a->parameterValues[P::macroFade] = 2;
        float valuesBefore[NB_PARAMETERS];
        std::copy(a->parameterValues, a->parameterValues + NB_PARAMETERS, valuesBefore);
        parse(std::string("<xml><FX>") + c.fx + "</FX></xml>");
        EXPECT_EQ(a->fadeDuration, 2);
        EXPECT_EQ(a->fadeProgress, 0);
        for (auto& p : c.start) EXPECT_FLOAT_EQ(a->fadeStartValues[p.first], p.second) << "start " << p.first;
        for (auto& p : c.target) EXPECT_FLOAT_EQ(a->parameterTargets[p.first], p.second) << "target " << p.first;
        // the values stay; the update blends them
        for (int slot = 0; slot < NB_PARAMETERS; slot++) ASSERT_EQ(a->parameterValues[slot], valuesBefore[slot]);
    }
}

TEST_F(Reader, FadeOfTwoSecondsEndsAtTwoSecondsOnTheTarget) {
    int64_t t = 3000000;
    ofSetElapsedTimeOverride(t);
    // The file also sets macroFade to 2, so the load leaves the fade length unchanged.
    a->parameterValues[P::macroFade] = a->parameterTargets[P::macroFade] = 2;
    a->parameterValues[P::scale] = a->parameterTargets[P::scale] = 0.2f;
    m.write("f.xml", "<xml><FX>scale,0.8 invert,1 macroFade,2</FX></xml>");
    a->loadMacro("f.xml");
    testing::internal::CaptureStdout();
    a->update();  // the load, and the fade's first step at its start
    EXPECT_EQ(a->parameterValues[P::invert], 1);  // at once
    EXPECT_EQ(a->fadeStartMicros, static_cast<uint64_t>(t));
    // 25 steps of 40000 microseconds make one second, half the fade; scale moves from 0.2 toward
    // 0.8, so it should be at 0.5 by then.
    for (int i = 0; i < 25; i++) {
        t += 40000;
        ofSetElapsedTimeOverride(t);
        a->update();
    }
    EXPECT_NEAR(a->parameterValues[P::scale], 0.5f, 1e-4);  // midway after one second
    int updates = 0;
    // The cap of 100 stops the loop if the fade never completes. Another 25 steps reach the
    // two-second mark.
    while (a->fadeProgress < 1 && updates < 100) {
        t += 40000;
        ofSetElapsedTimeOverride(t);
        a->update();
        updates++;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(updates, 25);
    // Exact equality: the last step lands on the target itself, not on a blended value near it.
    EXPECT_EQ(a->parameterValues[P::scale], 0.8f);
    // Removes the time override so later tests see real time again.
    ofSetElapsedTimeOverride(-1);
}

// ------------------------------------------------------------------------------------------------
// Atomic saving

TEST(MacroFiles, KilledWriterLeavesAWholeFile) {
    MacroApp m;
    tarvionex& a = *m.a;
    a.sceneSlots = {m.scene("print"), nullptr, nullptr};
    for (const std::string& c : fortyCommands()) a.addCommand(c, false);
    // The two expected files differ in hue and in comments 20000 or 40000 characters long, so an
    // interrupted write would differ in length from both.
    std::string texts[2];
    for (int k = 0; k < 2; k++) {
        a.parameterValues[P::hue] = k ? 0.9f : 0.1f;
        a.macroComments = std::string(20000 * (k + 1), k ? 'b' : 'a');  // long enough to be cut mid-way
        texts[k] = a.macroText();
    }
    a.saveMacro("victim.xml");
    tarvionex reader;
    reader.initParameterMap();
    reader.initParameters();
    reader.sceneSlots.assign(NB_LAYERS, nullptr);
    // A fixed seed makes the kill times the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 40; round++) {
        // The child inherits a copy of the state and saves alternately forever. After 200 to 5199
        // microseconds it is killed with SIGKILL, so it gets no chance to clean up.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int k = 0;; k ^= 1) {
                a.parameterValues[P::hue] = k ? 0.9f : 0.1f;
                a.macroComments = std::string(20000 * (k + 1), k ? 'b' : 'a');
                a.saveMacro("victim.xml");
            }
        }
        usleep(200 + random() % 5000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string text = m.read("victim.xml");
        // The file must equal one of the two whole texts; a partly written file would match
        // neither.
        ASSERT_TRUE(text == texts[0] || text == texts[1] || round == 0) << "round " << round << ": "
                                                                          << text.size() << " bytes";
        // and it loads
        reader.parameterTargets[P::hue] = 0.5f;
        testing::internal::CaptureStdout();
        reader.parseMacro("victim.xml");
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reader.parameterTargets[P::hue] == 0.1f || reader.parameterTargets[P::hue] == 0.9f);
    }
}

// The child limits file size to 100 bytes and ignores SIGXFSZ, so the oversized write fails with
// an error instead of killing the process. It exits 0 only if the expected message was printed,
// and _exit skips the test framework's exit handling in the forked copy.
TEST(MacroFiles, FailedWriteKeepsTheOldFileAndSaysSo) {
    MacroApp m;
    tarvionex& a = *m.a;
    a.saveMacro("kept.xml");
    const std::string before = m.read("kept.xml");
    ASSERT_FALSE(before.empty());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // files may not grow past 100 bytes: the write fails half-way
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        a.parameterValues[P::hue] = 0.123f;
        testing::internal::CaptureStdout();
        a.saveMacro("kept.xml");
        const std::string out = testing::internal::GetCapturedStdout();
        _exit(out == "macro not saved, the file on disk is unchanged: kept.xml\n" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The old file must be untouched, and no temporary file may remain after the failed write.
    EXPECT_EQ(m.read("kept.xml"), before);
    EXPECT_TRUE(temporariesIn(m.path("")).empty());
}

// A macro the performer made read-only stays as it is; a linked macro is saved into the file the link
// points at, and the link stays a link.
TEST(MacroFiles, ReadOnlyMacroIsRefusedAndALinkIsWrittenThrough) {
    MacroApp m;
    tarvionex& a = *m.a;
    a.saveMacro("locked.xml");
    const std::string before = m.read("locked.xml");
    // Mode 0444 makes the file read-only. The save must refuse, print the message, and keep both
    // the content and the mode.
    ASSERT_EQ(::chmod(m.path("locked.xml").c_str(), 0444), 0);
    a.parameterValues[P::hue] = 0.321f;
    testing::internal::CaptureStdout();
    a.saveMacro("locked.xml");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "macro not saved, the file on disk is unchanged: locked.xml\n");
    EXPECT_EQ(m.read("locked.xml"), before);
    struct stat st;
    ASSERT_EQ(::stat(m.path("locked.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // a link, relative to its own folder, into a shared set of macros
    m.write("shared/real.xml", "old");
    ASSERT_EQ(::chmod(m.path("shared/real.xml").c_str(), 0640), 0);
    // The link target is relative and resolves from the link's own folder. The save must write
    // through to that file, keep the link a link, and keep the target's 0640 mode.
    ASSERT_EQ(::symlink("shared/real.xml", m.path("linked.xml").c_str()), 0);
    a.saveMacro("linked.xml");
    ASSERT_EQ(::lstat(m.path("linked.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(m.read("shared/real.xml").find("0.321"), std::string::npos);
    ASSERT_EQ(::stat(m.path("shared/real.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(temporariesIn(m.path("")).empty());
    EXPECT_TRUE(temporariesIn(m.path("shared/")).empty());
}

// While the stress test runs, saveMacro records the path but writes no file.
TEST(MacroFiles, StressTestOnlyChangesThePath) {
    MacroApp m;
    m.a->parameterValues[P::stressTest] = 1;
    m.a->saveMacro("s.xml");
    EXPECT_EQ(m.a->currentMacroPath, "s.xml");
    EXPECT_FALSE(ofFile::doesFileExist("s.xml"));
}

}  // namespace
