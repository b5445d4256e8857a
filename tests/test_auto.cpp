// Automations, automation commands, the two mappings in memory and mapping files, without a window.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auto.h"
#include "shippedFiles.h"
#include "tarvionex.h"
#include "testApp.h"

namespace {

// Every table entry that holds something, as (channel, index, automation).
struct Entry {
    // Index is the table's second subscript, which runs one below the MIDI number: the
    // ControllerTables cases expect controller 10 at index 9.
    int channel, index;
    Auto* automation;
};
// Walks channel by channel and, within a channel, by ascending index, so entries come out in that
// order. An automation filed under several numbers appears once per entry. ControllerTables relies
// on this order when it expects consecutive indexes.
std::vector<Entry> tableEntries(std::vector<Auto*> (&table)[NB_MIDI_CHANNELS][NB_MIDI_NUMBERS]) {
    std::vector<Entry> out;
    for (int c = 0; c < NB_MIDI_CHANNELS; c++) {
        for (int n = 0; n < NB_MIDI_NUMBERS; n++) {
            for (Auto* a : table[c][n]) out.push_back({c, n, a});
        }
    }
    return out;
}

// Sums the six macro lists. It is zero only when a command reached none of them; table entries are
// not counted.
size_t macroCount(tarvionex& app) {
    return app.audioAutos.size() + app.oscAutos.size() + app.noteOnAutos.size() + app.ccAutos.size() +
           app.leapAutos.size() + app.clockAutos.size();
}

// Counts the two controller lists only. Tables and stores are checked separately, since an
// automation can stay in a table or a store after leaving its list.
size_t controllerCount(tarvionex& app) { return app.controllerNoteAutos.size() + app.controllerCcAutos.size(); }

// Everything that makes an automation what it is (clock and random state aside).
void expectSameAutomation(const Auto& a, const Auto& b) {
    // Covers kind, slot, values, rate, the option word with every flag it sets, and the
    // kind-specific fields. Clock position, direction and random picks are left out, because they
    // change as the automation runs.
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.parameter, b.parameter);
    // values are written with six significant digits
    ASSERT_EQ(a.values.size(), b.values.size());
    for (size_t i = 0; i < a.values.size(); i++) {
        // The tolerance is relative, so it scales with the value. 0.333333333 read back from
        // "0.333333" differs by about 1e-6 of itself, which passes. A value of 0 allows no
        // difference at all.
        EXPECT_NEAR(a.values[i], b.values[i], std::fabs(a.values[i]) * 1e-5f) << "value " << i;
    }
    // The rate goes through the same six-digit text, so it gets the same relative tolerance.
    EXPECT_NEAR(a.rate, b.rate, std::fabs(a.rate) * 1e-5f);
    // Both the option word's text and each flag derived from it are compared. A word that sets no
    // flag, such as "transient", must therefore still survive the round trip.
    EXPECT_EQ(a.optionWord, b.optionWord);
    EXPECT_EQ(a.oscAddress, b.oscAddress);
    EXPECT_EQ(a.leapAxis, b.leapAxis);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.lowNumber, b.lowNumber);
    EXPECT_EQ(a.highNumber, b.highNumber);
    EXPECT_EQ(a.randomMode, b.randomMode);
    EXPECT_EQ(a.invertMode, b.invertMode);
    EXPECT_EQ(a.holdMode, b.holdMode);
    EXPECT_EQ(a.bars, b.bars);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.loopMode, b.loopMode);
    EXPECT_EQ(a.binMode, b.binMode);
    EXPECT_EQ(a.intMode, b.intMode);
    EXPECT_EQ(a.transientMode, b.transientMode);
    EXPECT_EQ(a.sawMode, b.sawMode);
}

// A scratch folder for the mapping-file tests. Its path ends in a slash so that file names can be
// appended directly.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/tvx_auto_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
        path += "/";
    }
    // The error_code overload keeps remove_all from throwing inside a destructor.
    // ofResetFoldersForTest then undoes any ofSetBaseFolder the test made, so later tests read
    // their files from the usual place again.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        ofResetFoldersForTest();
    }
    // Parent folders are created first, so names such as "parameterMappings/p.csv" can be written.
    // The text goes out in binary mode, exactly as given.
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path + name).parent_path());
        std::ofstream(path + name, std::ios::binary) << text;
    }
    std::string path;
};

// ------------------------------------------------------------------------------------------------
// Value lookup and the options of a step

struct LookupCase {
    // Slash-separated values, placed into the command's values field.
    const char* values;
    float input;
    float expected;
};

TEST(AutoStep, ValueLookup) {
    const LookupCase cases[] = {
        {"0/10", 0.3f, 3},        {"0/10", 1, 10},          {"0/10", 1.7f, 10},       {"0/10", -0.2f, 0},
        {"0/10", 0, 0},           {"0/10/0", 0.25f, 5},     {"0/10/0", 0.5f, 10},     {"0/10/0", 0.75f, 5},
        {"0/10/0", 1, 0},         {"1/0", 0.25f, 0.75f},    {"0.5", 0.9f, 0.5f},      {"0.5", -3, 0.5f},
        {"0/1/2/3/4", 0.6f, 2.4f}, {"0/1/2/3/4", 0.99f, 3.96f},
        // inputs from outside that are not numbers: the first value
        {"2/10", NAN, 2},         {"2/10", INFINITY, 10},   {"2/10", -INFINITY, 2},
        // values at the float limits stay finite
        {"-3e38/3e38", 0.5f, 0},  {"-3e38/3e38", 0.75f, 1.5e38f},
    };
    // For the float-limit cases, a difference taken as 3e38 - (-3e38) would exceed the float
    // maximum. The expected finite results (0 at the middle, 1.5e38 at three quarters) require the
    // lookup to avoid that overflow.
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.values) + " at " + std::to_string(c.input));
        auto app = freshApp();
        std::unique_ptr<Auto> a(app->createCommand(std::string("CC,scale,") + c.values + ",0.5,1,10"));
        ASSERT_TRUE(a);
        // The sentinel -99 lies outside every case's values, so a step that wrote nothing would
        // show.
        app->parameterTargets[P::scale] = -99;
        a->update(c.input);
        EXPECT_FLOAT_EQ(app->parameterTargets[P::scale], c.expected);
        // Alongside the target, the step also writes the command's rate of 0.5 into the
        // parameter's rate.
        EXPECT_EQ(app->parameterRates[P::scale], 0.5f);
    }
}

struct OptionCase {
    const char* option;
    float input;
    float expectedTarget;
};

TEST(AutoStep, BinAndIntShapeTheOutput) {
    const OptionCase cases[] = {
        {"bin", 0.00005f, 0}, {"bin", 0.0002f, 1}, {"bin", 0, 0},   {"int", 0.2f, 1},
        {"int", 0, 0},        {"int", 1, 1},       {"bint", 0.3f, 1}, {"print", 0.01f, 1},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.input));
        auto app = freshApp();
        std::unique_ptr<Auto> a(app->createCommand(std::string("CC,scale,0/1,1,1,10 ") + c.option));
        ASSERT_TRUE(a);
        a->update(c.input);
        EXPECT_EQ(app->parameterTargets[P::scale], c.expectedTarget);
    }
}

// The target flips on every update, starting from the 0 written here. Neither the input nor the
// values 0.3/0.7 decide the result: inputs 0.9, 0, 1, 0.5 give 1, 0, 1, 0.
TEST(AutoStep, InvertTogglesWhateverTheInput) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("CC,kalei,0.3/0.7,1,1,10 invert"));
    ASSERT_TRUE(a);
    app->parameterTargets[P::kalei] = 0;
    const float inputs[] = {0.9f, 0, 1, 0.5f};
    const float expected[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; i++) {
        a->update(inputs[i]);
        EXPECT_EQ(app->parameterTargets[P::kalei], expected[i]) << "step " << i;
    }
}

TEST(AutoStep, SawSetsRateOneOnPositiveInput) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("CC,scale,0/1,0.1,1,10 saw"));
    ASSERT_TRUE(a);
    a->update(0.5f);
    EXPECT_EQ(app->parameterRates[P::scale], 1.0f);
    a->update(0);
    EXPECT_FLOAT_EQ(app->parameterRates[P::scale], 0.1f);
}

// "transcient" is the spelling the option check looks for. Input 0.5 on 0/10 writes 5 straight
// into the value, and the target keeps the 7 set before.
TEST(AutoStep, TranscientWritesTheValueOnly) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("OSC,scale,0/10,1,/x transcient"));
    ASSERT_TRUE(a);
    app->parameterTargets[P::scale] = 7;
    a->update(0.5f);
    EXPECT_FLOAT_EQ(app->parameterValues[P::scale], 5);
    EXPECT_EQ(app->parameterTargets[P::scale], 7);
}

// Three updates, whatever their input, add 3 to both value (2 to 5) and target (5 to 8). The case
// shows this for a listening kind and for a random clock alike.
TEST(AutoStep, LedEventCountsEveryStep) {
    for (const char* command : {"CC,ledEvent,0/1,0.3,1,10", "DUR,ledEvent,5/6,1000 random"}) {
        SCOPED_TRACE(command);
        auto app = freshApp();
        std::unique_ptr<Auto> a(app->createCommand(command));
        ASSERT_TRUE(a);
        app->parameterValues[P::ledEvent] = 2;
        app->parameterTargets[P::ledEvent] = 5;
        a->update(0);
        a->update(0.7f);
        a->update(0);
        EXPECT_EQ(app->parameterValues[P::ledEvent], 5);
        EXPECT_EQ(app->parameterTargets[P::ledEvent], 8);
    }
}

// Seed 7 makes the 500 picks repeatable. Each pick must lie in [0, 1) and differ from the one
// before it by more than 0.2. The first pick is compared with 0.
TEST(AutoStep, RandomPicksMoveMoreThanAFifth) {
    ofSeedRandom(7);
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("CC,scale,0/1,0.4,1,10 random"));
    ASSERT_TRUE(a);
    app->parameterRates[P::scale] = 1;
    app->parameterTargets[P::scale] = -1;
    a->update(0);  // no positive input: only the rate
    EXPECT_FLOAT_EQ(app->parameterRates[P::scale], 0.4f);
    EXPECT_EQ(app->parameterTargets[P::scale], -1);

    float previous = 0;  // the pick before the first one
    for (int i = 0; i < 500; i++) {
        a->update(0.01f);
        const float t = app->parameterTargets[P::scale];
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 1);
        ASSERT_GT(std::fabs(t - previous), 0.2f) << "step " << i;
        previous = t;
    }
}

// These slots lie below, at and far above the bank size. An update writes no bank, and the core
// text comes out with an empty name, the value 1 and rate 1.
TEST(AutoStep, SlotOutsideTheBanksDoesNothing) {
    auto app = freshApp();
    for (int slot : {-1, NB_PARAMETERS, INT_MAX}) {
        Auto a(app.get(), slot);
        a.values = {1};
        a.update(1);
        EXPECT_EQ(a.getCoreStr(), ",1,1");
    }
}

// ------------------------------------------------------------------------------------------------
// Clock automations

// Steps the automation once per drawn frame from the current frame count up to `to`.
void stepFrames(tarvionex& app, Auto& a, int to) {
    // Time advances only on an update that follows a new frame. The counter is raised before each
    // update, so every call here counts one frame.
    while (app.frameCounter < to) {
        app.frameCounter++;
        a.update(0);
    }
}

// The expected positions give about 33 ms per frame. 15 frames make 15*1000/30 = 500 ms, so the
// target is 0.5. 30 frames reach the 1000 ms period, so the target is 1 and the position wraps to
// 0. One more frame puts the position at 33 (whole milliseconds).
TEST(AutoClock, DurationWrapsAtThePeriod) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("DUR,scale,0/1,1000"));
    ASSERT_TRUE(a);
    // The rate field of a clock command holds 1, because the number after the values is read as a
    // duration, not as a rate.
    EXPECT_EQ(a->rate, 1);
    a->update(0);  // first step: only the reading
    EXPECT_EQ(a->clockPosition, 0);
    EXPECT_EQ(app->parameterTargets[P::scale], 0);
    stepFrames(*app, *a, 15);
    EXPECT_EQ(a->clockPosition, 500);
    EXPECT_FLOAT_EQ(app->parameterTargets[P::scale], 0.5f);
    stepFrames(*app, *a, 30);
    EXPECT_EQ(app->parameterTargets[P::scale], 1);
    EXPECT_EQ(a->clockPosition, 0);
    stepFrames(*app, *a, 31);
    EXPECT_EQ(a->clockPosition, 33);
}

// An automation built without a command string has a period of one second. After 15 frames (500
// ms) it is therefore halfway.
TEST(AutoClock, DefaultDurationIsOneSecond) {
    auto app = freshApp();
    Auto a(app.get(), P::scale);
    a.kind = Auto::DUR;
    a.values = {0, 1};
    a.update(0);
    stepFrames(*app, a, 15);
    EXPECT_FLOAT_EQ(app->parameterTargets[P::scale], 0.5f);
}

// At 120 bpm a beat lasts 500 ms. Four bars then make the 8000 ms period named below, so a bar
// counts four beats.
TEST(AutoClock, BarsFollowTheTempo) {
    auto app = freshApp();
    app->parameterValues[P::bpm] = 120;
    std::unique_ptr<Auto> a(app->createCommand("BPM,scale,0/1,4"));
    ASSERT_TRUE(a);
    a->update(0);
    stepFrames(*app, *a, 120);  // 4000 ms of an 8000 ms period
    EXPECT_FLOAT_EQ(app->parameterTargets[P::scale], 0.5f);
    app->parameterValues[P::bpm] = 240;  // now a 4000 ms period: the next step ends it
    // The tempo is read again on every step. The doubled tempo halves the period to 4000 ms, so
    // position 4033 ends it: the target is 1, and 4033 - 4000 leaves 33.
    stepFrames(*app, *a, 121);
    EXPECT_EQ(app->parameterTargets[P::scale], 1);
    EXPECT_EQ(a->clockPosition, 33);
}

TEST(AutoClock, LoopRisesHoldsOneStepThenFalls) {
    auto app = freshApp();
    // "loop" sets loopMode to 2. The 100 ms period is only about three frames long, so the turns
    // at both ends show within twelve steps.
    std::unique_ptr<Auto> a(app->createCommand("DUR,scale,0/1,100 loop"));
    ASSERT_TRUE(a);
    a->update(0);
    std::vector<float> seen;
    for (int i = 0; i < 12; i++) {
        stepFrames(*app, *a, app->frameCounter + 1);
        seen.push_back(app->parameterTargets[P::scale]);
    }
    // positions 33, 66, 100 (reaches 1), 133 (passes the end and turns, still 1), 99, 65, 31,
    // -2 (back to 0, turns again), 34, 67, 100, 134
    const float expected[] = {0.33f, 0.66f, 1, 1, 0.99f, 0.65f, 0.31f, 0, 0.34f, 0.67f, 1, 1};
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(seen[i], expected[i]) << "step " << i;
}

// Seed 3 fixes the pick. Value and target stay at -5 through frame 5 (166 ms). At frame 6 (200 ms)
// the period ends, and the pick goes into both value and target, inside [0, 1).
TEST(AutoClock, RandomWritesOnlyWhenThePeriodEnds) {
    ofSeedRandom(3);
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("DUR,scale,0/1,200 random"));
    ASSERT_TRUE(a);
    app->parameterValues[P::scale] = -5;
    app->parameterTargets[P::scale] = -5;
    a->update(0);
    stepFrames(*app, *a, 5);  // 166 ms
    EXPECT_EQ(app->parameterValues[P::scale], -5);
    EXPECT_EQ(app->parameterTargets[P::scale], -5);
    stepFrames(*app, *a, 6);  // 200 ms: the period is over
    const float v = app->parameterValues[P::scale];
    EXPECT_EQ(app->parameterTargets[P::scale], v);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1);
}

TEST(AutoClock, StandsStillWhilePausedAndRestartsOnReset) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("DUR,scale,0/1,1000"));
    ASSERT_TRUE(a);
    a->update(0);
    stepFrames(*app, *a, 9);
    const int position = a->clockPosition;
    // Fifty updates with no change in frameCounter add no time. The position stays where 9 frames
    // (300 ms, target 0.3) left it.
    for (int i = 0; i < 50; i++) a->update(0);  // updates without drawn frames
    EXPECT_EQ(a->clockPosition, position);
    EXPECT_FLOAT_EQ(app->parameterTargets[P::scale], 0.3f);

    // The counter is set back below where it was. The next update restarts the clock at position 0
    // with direction 1, and 3 further frames bring it to 100 ms.
    app->frameCounter = 0;  // the reset key
    a->update(0);
    EXPECT_EQ(a->clockPosition, 0);
    EXPECT_EQ(a->direction, 1);
    stepFrames(*app, *a, 3);
    EXPECT_EQ(a->clockPosition, 100);
}

// Each case leaves no usable period. Durations are 0, negative or 0.9 (read as a whole number of
// milliseconds, so 0). Tempos are 0, negative or NaN, and one case has -1 bars. A hundred frames
// must then write neither target nor value.
TEST(AutoClock, NoPeriodNoWrite) {
    struct Case {
        const char* command;
        float bpm;
    } cases[] = {
        {"DUR,scale,0/1,0", 120},       {"DUR,scale,0/1,-40", 120}, {"DUR,scale,0/1,0.9", 120},
        {"BPM,scale,0/1,4", 0},         {"BPM,scale,0/1,4", -120},  {"BPM,scale,0/1,-1", 120},
        {"BPM,scale,0/1,4 random", 0},  {"BPM,scale,0/1,4", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto app = freshApp();
        app->parameterValues[P::bpm] = c.bpm;
        std::unique_ptr<Auto> a(app->createCommand(c.command));
        ASSERT_TRUE(a);
        app->parameterTargets[P::scale] = -7;
        app->parameterValues[P::scale] = -7;
        for (int i = 0; i < 100; i++) stepFrames(*app, *a, app->frameCounter + 1);
        EXPECT_EQ(app->parameterTargets[P::scale], -7);
        EXPECT_EQ(app->parameterValues[P::scale], -7);
    }
}

// The frame counts sit just below and above INT_MAX/1000, where frames times 1000 stops fitting in
// an int, and just below INT_MAX. The caps include 0, NaN and a negative value. Targets must stay
// within the 0/1 values and positions non-negative.
TEST(AutoClock, HugeFrameCountsAndOddCapsStayInRange) {
    struct Case {
        int frames;
        float cap;
    } cases[] = {
        {INT_MAX / 1000 - 5, 30}, {INT_MAX / 1000 + 5, 30}, {INT_MAX - 10, 1}, {INT_MAX - 10, 60},
        {1000, 0},                {1000, NAN},              {1000, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.cap));
        auto app = freshApp();
        app->frameRateCap = c.cap;
        std::unique_ptr<Auto> dur(app->createCommand("DUR,scale,0/1,700 loop"));
        std::unique_ptr<Auto> bpm(app->createCommand("BPM,hue,0/1,3"));
        app->frameCounter = c.frames;
        // The counter check stops the loop before frameCounter++ would go past INT_MAX.
        for (int i = 0; i < 12 && app->frameCounter < INT_MAX; i++) {
            dur->update(0);
            bpm->update(0);
            app->frameCounter++;
        }
        for (int slot : {P::scale, P::hue}) {
            EXPECT_GE(app->parameterTargets[slot], 0);
            EXPECT_LE(app->parameterTargets[slot], 1);
        }
        EXPECT_GE(dur->clockPosition, 0);
        EXPECT_GE(bpm->clockPosition, 0);
    }
}

// ------------------------------------------------------------------------------------------------
// Commands: reading and writing back

struct RoundTripCase {
    const char* command;
    const char* written;
};

TEST(AutoCommand, ReadWriteReadGivesTheSameAutomation) {
    // The written text always ends with a space followed by the option word, which may be empty.
    // Reading normalises it: "36/36" becomes "36", an empty value becomes 0, a value past the
    // second ("/7/9") is dropped, and 1500.7 ms becomes 1500. Numbers are written in %g style
    // ("1e+06"), and out-of-range numbers clamp to the float maximum or INT_MAX. "tintHue" is
    // written as "hue", and a second space leaves the option word empty.
    const RoundTripCase cases[] = {
        {"CC,scale,0/1,0.5,1,10", "CC,scale,0/1,0.5,1,10 "},
        {"CC,scale,0/1,0.5,1,10 randomloop", "CC,scale,0/1,0.5,1,10 randomloop"},
        {"CC,scale,0/1,0.5,1,10  hold", "CC,scale,0/1,0.5,1,10 "},
        {"CC,scale,0/1,0.5,1,10 hold extra words", "CC,scale,0/1,0.5,1,10 hold"},
        {"CC,scale,0/1,0.5,1,10 ", "CC,scale,0/1,0.5,1,10 "},
        {"NOTEON,kalei,0/1,1,0,36/48", "NOTEON,kalei,0/1,1,0,36/48 "},
        {"NOTEON,kalei,0/1,1,0,36/36", "NOTEON,kalei,0/1,1,0,36 "},
        {"NOTEON,kalei,0/1,1,3,40 hold", "NOTEON,kalei,0/1,1,3,40 hold"},
        {"NOTEON,kalei,0/1,1,3,40/", "NOTEON,kalei,0/1,1,3,40/0 "},
        {"NOTEON,kalei,0/1,1,3,/7/9", "NOTEON,kalei,0/1,1,3,0/7 "},
        {"DUR,hue,0/1/0,4000 loop", "DUR,hue,0/1/0,4000 loop"},
        {"DUR,hue,0/1,1500.7", "DUR,hue,0/1,1500 "},
        {"BPM,hue,0/1,2", "BPM,hue,0/1,2 "},
        {"BPM,hue,0.25/0.75,0.5 random", "BPM,hue,0.25/0.75,0.5 random"},
        {"AUDIO,scale,,1,0", "AUDIO,scale,0,1,0 "},
        {"AUDIO,scale,0.005/1000000,2.5,3 bin", "AUDIO,scale,0.005/1e+06,2.5,3 bin"},
        {"AUDIO,scale,0.333333333/1.23456789,0.1,12", "AUDIO,scale,0.333333/1.23457,0.1,12 "},
        {"OSC,gamma,1/5,0.3,/my/fader invert", "OSC,gamma,1/5,0.3,/my/fader invert"},
        {"OSC,gamma,0/1,1,/a b", "OSC,gamma,0/1,1,/a b"},
        {"OSC,gamma,0/1,1,", "OSC,gamma,0/1,1, "},
        {"LEAP,scale,0/1,1,y,0/2", "LEAP,scale,0/1,1,y "},
        {"LEAP,scale,0/1,0.2,z,a,b,c", "LEAP,scale,0/1,0.2,z "},
        {"CC,tintHue,0/1,1,1,7", "CC,hue,0/1,1,1,7 "},
        {"CC,scale,0/1,\t0.5,\t1,\t10", "CC,scale,0/1,0.5,1,10 "},
        {"CC,scale,0/1,0.5x,1abc,10.9", "CC,scale,0/1,0.5,1,10 "},
        {"CC,scale,a/b,x,y,z", "CC,scale,0/0,0,0,0 "},
        {"CC,scale,0/1,1,99,-5 transcient", "CC,scale,0/1,1,99,-5 transcient"},
        {"CC,scale,0/1,1,1,300 sawintbin", "CC,scale,0/1,1,1,300 sawintbin"},
        {"NOTEON,scale,0/1,1,0,-2000000000/2000000000", "NOTEON,scale,0/1,1,0,-2000000000/2000000000 "},
        {"CC,scale,1e39/-1e39,1,99999999999,1", "CC,scale,3.40282e+38/-3.40282e+38,1,2147483647,1 "},
        // a number ends where a character cannot continue it, a carriage return included
        {"CC,scale,0/1,0.5,1,10\r", "CC,scale,0/1,0.5,1,10 "},
        // the two names that end in a space cannot be written in a command: the space splits it
        {"CC,glitch_mode ,0/1,1,1,2", nullptr},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.command);
        auto app = freshApp();
        std::unique_ptr<Auto> first(app->createCommand(c.command));
        // A null "written" marks a command that must be refused outright.
        if (!c.written) {
            EXPECT_FALSE(first);
            continue;
        }
        ASSERT_TRUE(first);
        EXPECT_EQ(first->toString(), c.written);
        // Reading the written text again must give the same fields and, below, the same text. A
        // second round through the text therefore changes nothing.
        std::unique_ptr<Auto> second(app->createCommand(first->toString()));
        ASSERT_TRUE(second);
        expectSameAutomation(*first, *second);
        EXPECT_EQ(second->toString(), c.written);
    }
}

// A single controller number sets both low and high to it. For LEAP the field after the axis is
// ignored. An empty AUDIO value list reads as one value, 0.
TEST(AutoCommand, FieldsOfEachKind) {
    auto app = freshApp();
    std::unique_ptr<Auto> a(app->createCommand("NOTEON,kalei,0/1,0.25,3,36/48 hold"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, Auto::NOTEON);
    EXPECT_EQ(a->parameter, P::kalei);
    EXPECT_EQ(a->channel, 3);
    EXPECT_EQ(a->lowNumber, 36);
    EXPECT_EQ(a->highNumber, 48);
    EXPECT_TRUE(a->holdMode);

    a.reset(app->createCommand("DUR,hue,0/1,1500.7"));
    EXPECT_EQ(a->kind, Auto::DUR);
    EXPECT_EQ(a->duration, 1500);
    EXPECT_EQ(a->bars, 0);
    EXPECT_EQ(a->rate, 1);

    a.reset(app->createCommand("AUDIO,scale,,1,4"));
    EXPECT_EQ(a->values, std::vector<float>{0});
    EXPECT_EQ(a->channel, 4);

    a.reset(app->createCommand("CC,tintHue,0/1,1,1,7"));
    EXPECT_EQ(a->parameter, P::hue);
    EXPECT_EQ(a->lowNumber, 7);
    EXPECT_EQ(a->highNumber, 7);

    a.reset(app->createCommand("LEAP,scale,0/1,0.2,z,9"));
    EXPECT_EQ(a->kind, Auto::LEAP);
    EXPECT_EQ(a->leapAxis, "z");
    EXPECT_FLOAT_EQ(a->rate, 0.2f);
}

// Each option is found anywhere inside the word and the match is case-sensitive. So "RANDOM" and
// the spelling "transient" set nothing, while "xholdxsawxbinx" sets three flags. loopMode is 1
// without "loop" and 2 with it, and randomMode is 1 with "random".
TEST(AutoCommand, OptionWordIsASubstringTest) {
    struct Case {
        const char* word;
        float random;
        int loop;
        bool hold, invert, bin, intMode, transient, saw;
    } cases[] = {
        {"", 0, 1, false, false, false, false, false, false},
        {"random", 1, 1, false, false, false, false, false, false},
        {"loop", 0, 2, false, false, false, false, false, false},
        {"hold", 0, 1, true, false, false, false, false, false},
        {"invert", 0, 1, false, true, false, false, false, false},
        {"bin", 0, 1, false, false, true, false, false, false},
        {"int", 0, 1, false, false, false, true, false, false},
        {"transcient", 0, 1, false, false, false, false, true, false},
        {"saw", 0, 1, false, false, false, false, false, true},
        {"randomloop", 1, 2, false, false, false, false, false, false},
        {"print", 0, 1, false, false, false, true, false, false},
        {"transient", 0, 1, false, false, false, false, false, false},
        {"RANDOM", 0, 1, false, false, false, false, false, false},
        {"xholdxsawxbinx", 0, 1, true, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto app = freshApp();
        std::unique_ptr<Auto> a(app->createCommand(std::string("CC,scale,0/1,1,1,10 ") + c.word));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->optionWord, c.word);
        EXPECT_EQ(a->randomMode, c.random);
        EXPECT_EQ(a->loopMode, c.loop);
        EXPECT_EQ(a->holdMode, c.hold);
        EXPECT_EQ(a->invertMode, c.invert);
        EXPECT_EQ(a->binMode, c.bin);
        EXPECT_EQ(a->intMode, c.intMode);
        EXPECT_EQ(a->transientMode, c.transient);
        EXPECT_EQ(a->sawMode, c.saw);
    }
}

// The preset rate of 0.3 shows which kinds write their rate when created. CC, NOTEON, AUDIO and
// OSC write theirs. LEAP, DUR and BPM leave 0.3 in place.
TEST(AutoCommand, RateIsWrittenAtCreationForTheListeningKindsOnly) {
    struct Case {
        const char* command;
        float rate;
    } cases[] = {
        {"CC,scale,0/1,0.5,1,10", 0.5f},   {"NOTEON,scale,0/1,0.25,1,10", 0.25f},
        {"AUDIO,scale,0/1,0.75,1", 0.75f}, {"OSC,scale,0/1,0.125,/s", 0.125f},
        {"LEAP,scale,0/1,0.5,x", 0.3f},    {"DUR,scale,0/1,0.5", 0.3f},
        {"BPM,scale,0/1,0.5", 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto app = freshApp();
        app->parameterRates[P::scale] = 0.3f;
        std::unique_ptr<Auto> a(app->createCommand(c.command));
        ASSERT_TRUE(a);
        EXPECT_FLOAT_EQ(app->parameterRates[P::scale], c.rate);
    }
}

TEST(AutoCommand, CommandsThatDoNotFitChangeNothing) {
    // The refusals cover a wrong field count, a lowercase kind, the wrong case in a name, spaces
    // or a carriage return inside the kind or name field, and a trailing comma. They also cover a
    // leading space, other separators, an unknown name and an embedded NUL. LEAP is refused with a
    // single value or an empty one, although AUDIO accepts an empty list.
    const std::string cases[] = {
        "CC,scale,0/1,0.5,1",          "cc,scale,0/1,0.5,1,10",       "CC,Scale,0/1,0.5,1,10",
        "CC, scale,0/1,0.5,1,10",      "CC,scale ,0/1,0.5,1,10",      "CC,scale,0/1,0.5,1,10,",
        "LEAP,scale,1,1,y",            "LEAP,scale,,1,y",             "LEAP,scale,0/1,1",
        "",                            " ",                           "CC",
        "CC,scale",                    ",scale",                      "DUR,scale,0/1",
        "DUR,scale,0/1,100,5",         "BPM,scale,0/1",               "AUDIO,scale,0/1,0.5,1,2",
        "OSC,scale,0/1,0.5",           "NOTEON,scale,0/1,0.5,1",      "NOTEON,scale,0/1,0.5,1,2,3",
        " CC,scale,0/1,0.5,1,10",      "CC\r,scale,0/1,0.5,1,10",     "CC,scale\r,0/1,0.5,1,10",
        "CC;scale;0/1;0.5;1;10",       "CC,nosuchparameter,0/1,0.5,1,10",
        std::string("CC,sca") + '\0' + "le,0/1,0.5,1,10", "\xff\xfe,\x01,\x02",
    };
    for (const std::string& command : cases) {
        SCOPED_TRACE(command);
        auto app = freshApp();
        // A refused command must not write the rate partway through before failing. The odd preset
        // 0.123 would show such a write.
        app->parameterRates[P::scale] = 0.123f;
        std::unique_ptr<Auto> a(app->createCommand(command));
        EXPECT_FALSE(a);
        EXPECT_FLOAT_EQ(app->parameterRates[P::scale], 0.123f);
        // addCommand is tried with both flags. A refused line must reach neither the macro lists
        // nor the controller lists and tables.
        app->addCommand(command, false);
        app->addCommand(command, true);
        EXPECT_EQ(macroCount(*app), 0u);
        EXPECT_EQ(controllerCount(*app), 0u);
        EXPECT_TRUE(tableEntries(app->ccTable).empty());
        EXPECT_TRUE(tableEntries(app->noteTable).empty());
        EXPECT_FLOAT_EQ(app->parameterRates[P::scale], 0.123f);
    }
}

// Some slots in parameterNames have no name. The first such slot is taken, and its command text
// carries an empty name field.
TEST(AutoCommand, UnnamedSlotWritesAnEmptyName) {
    auto app = freshApp();
    int unnamed = -1;
    for (int i = 0; i < static_cast<int>(app->parameterNames.size()); i++) {
        if (app->parameterNames[i].empty()) {
            unnamed = i;
            break;
        }
    }
    ASSERT_GE(unnamed, 0);
    Auto a(app.get(), unnamed);
    a.kind = Auto::CC;
    a.values = {0, 1};
    a.channel = 2;
    a.lowNumber = a.highNumber = 9;
    EXPECT_EQ(a.toString(), "CC,,0/1,1,2,9 ");
}

TEST(AutoCommand, ManyValuesAndLongLines) {
    auto app = freshApp();
    std::string values;
    for (int i = 0; i < 10000; i++) values += (i ? "/" : "") + std::to_string(i);
    std::unique_ptr<Auto> a(app->createCommand("CC,scale," + values + ",1,1,10"));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->values.size(), 10000u);
    a->update(0.5f);
    // Input 0.5 over 10000 values 0..9999 lands at 0.5*9999 = 4999.5.
    EXPECT_NEAR(app->parameterTargets[P::scale], 4999.5f, 0.01f);
    a->update(1);
    EXPECT_EQ(app->parameterTargets[P::scale], 9999);

    // 5000 slashes separate 5001 empty values, and each empty value reads as 0.
    std::unique_ptr<Auto> empty(app->createCommand("CC,scale," + std::string(5000, '/') + ",1,1,10"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->values.size(), 5001u);

    std::string fields(100000, ',');
    // 100000 commas give far more fields than any kind takes, so the command is refused.
    EXPECT_FALSE(app->createCommand("CC,scale" + fields));
}

// ------------------------------------------------------------------------------------------------
// Filing into the two mappings

TEST(AutoFiling, MacroListsKeepTheNewestPerParameter) {
    // A new automation for a parameter already in the same list replaces the older one and goes to
    // the end. After scale, hue, scale the list holds hue first and then the scale automation on
    // channel 5.
    auto app = freshApp();
    app->addCommand("AUDIO,scale,0/1,1,2", false);
    app->addCommand("AUDIO,hue,0/1,1,3", false);
    app->addCommand("AUDIO,scale,0/1,1,5", false);
    ASSERT_EQ(app->audioAutos.size(), 2u);
    EXPECT_EQ(app->audioAutos[0]->parameter, P::hue);
    EXPECT_EQ(app->audioAutos[1]->channel, 5);

    // DUR and BPM share the clock list. The BPM automation for hue therefore replaces the DUR one
    // for hue.
    app->addCommand("DUR,hue,0/1,1000", false);
    app->addCommand("BPM,hue,0/1,2", false);
    ASSERT_EQ(app->clockAutos.size(), 1u);
    EXPECT_EQ(app->clockAutos[0]->kind, Auto::BPM);

    // macro-mapping NOTEON and CC never touch the tables
    app->addCommand("CC,scale,0/1,1,1,10", false);
    app->addCommand("NOTEON,scale,0/1,1,1,36/40", false);
    app->addCommand("OSC,scale,0/1,1,/s", false);
    app->addCommand("LEAP,scale,0/1,1,x", false);
    EXPECT_EQ(app->ccAutos.size(), 1u);
    EXPECT_EQ(app->noteOnAutos.size(), 1u);
    EXPECT_EQ(app->oscAutos.size(), 1u);
    EXPECT_EQ(app->leapAutos.size(), 1u);
    EXPECT_EQ(controllerCount(*app), 0u);
    EXPECT_TRUE(tableEntries(app->ccTable).empty());
    EXPECT_TRUE(tableEntries(app->noteTable).empty());
}

// With the controller flag set, only CC and NOTEON go to the controller side. AUDIO, DUR, OSC and
// LEAP still reach their macro lists.
TEST(AutoFiling, ControllerFlagOnlyMattersForNotesAndControllers) {
    auto app = freshApp();
    app->addCommand("AUDIO,scale,0/1,1,2", true);
    app->addCommand("DUR,scale,0/1,100", true);
    app->addCommand("OSC,scale,0/1,1,/s", true);
    app->addCommand("LEAP,scale,0/1,1,x", true);
    EXPECT_EQ(app->audioAutos.size(), 1u);
    EXPECT_EQ(app->clockAutos.size(), 1u);
    EXPECT_EQ(app->oscAutos.size(), 1u);
    EXPECT_EQ(app->leapAutos.size(), 1u);
    EXPECT_EQ(controllerCount(*app), 0u);
}

// A CC goes into ccTable[channel][number - 1]. A note range fills one entry per note: 36/48 makes
// 13 entries, 35..47. 120/200 is cut at 127, giving 8 entries, 119..126. A huge range covers
// 1..127, giving 127 entries. Channels 0..16 are accepted here. A channel outside that range, a
// number outside 1..127 or a reversed range keeps the automation in the list only.
TEST(AutoFiling, ControllerTables) {
    struct Case {
        const char* command;
        size_t noteEntries, ccEntries;
        int channel, firstIndex;  // of the first entry
    } cases[] = {
        {"CC,scale,0/1,0.5,1,10", 0, 1, 1, 9},
        {"CC,scale,0/1,0.5,16,127", 0, 1, 16, 126},
        {"CC,scale,0/1,0.5,0,1", 0, 1, 0, 0},
        {"NOTEON,kalei,0/1,1,0,36/48", 13, 0, 0, 35},
        {"NOTEON,kalei,0/1,1,5,60", 1, 0, 5, 59},
        {"NOTEON,kalei,0/1,1,2,120/200", 8, 0, 2, 119},
        {"NOTEON,kalei,0/1,1,2,-2000000000/2000000000", 127, 0, 2, 0},
        // outside the table: in the list only
        {"CC,scale,0/1,0.5,17,10", 0, 0, -1, -1},
        {"CC,scale,0/1,0.5,99,10", 0, 0, -1, -1},
        {"CC,scale,0/1,0.5,-1,10", 0, 0, -1, -1},
        {"CC,scale,0/1,0.5,1,0", 0, 0, -1, -1},
        {"CC,scale,0/1,0.5,1,128", 0, 0, -1, -1},
        {"CC,scale,0/1,0.5,1,-5", 0, 0, -1, -1},
        {"NOTEON,kalei,0/1,1,1,-5", 0, 0, -1, -1},
        {"NOTEON,kalei,0/1,1,1,48/36", 0, 0, -1, -1},
        {"NOTEON,kalei,0/1,1,17,36/48", 0, 0, -1, -1},
        {"NOTEON,kalei,0/1,1,-2147483648,36/48", 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto app = freshApp();
        app->addCommand(c.command, true);
        ASSERT_EQ(controllerCount(*app), 1u);
        // Each case files exactly one automation, so it is in whichever list is not empty.
        Auto* a = app->controllerNoteAutos.empty() ? app->controllerCcAutos[0] : app->controllerNoteAutos[0];
        std::vector<Entry> notes = tableEntries(app->noteTable);
        std::vector<Entry> ccs = tableEntries(app->ccTable);
        EXPECT_EQ(notes.size(), c.noteEntries);
        EXPECT_EQ(ccs.size(), c.ccEntries);
        std::vector<Entry> all = notes;
        all.insert(all.end(), ccs.begin(), ccs.end());
        // Every entry in a case shares one channel and arrives in index order from tableEntries.
        // The i-th entry must therefore sit at firstIndex + i and point at the one automation.
        for (size_t i = 0; i < all.size(); i++) {
            EXPECT_EQ(all[i].automation, a);
            EXPECT_EQ(all[i].channel, c.channel);
            EXPECT_EQ(all[i].index, c.firstIndex + static_cast<int>(i));
        }
        EXPECT_EQ(macroCount(*app), 0u);
    }
}

// Controller lists keep duplicates. The two commands on controller 11 both sit in ccTable[1][10].
TEST(AutoFiling, ControllerListsKeepEveryAutomation) {
    auto app = freshApp();
    app->addCommand("CC,scale,0/1,1,1,10", true);
    app->addCommand("CC,scale,0/1,1,1,11", true);
    app->addCommand("CC,scale,0/1,1,1,11", true);
    EXPECT_EQ(app->controllerCcAutos.size(), 3u);
    EXPECT_EQ(app->ccTable[1][9].size(), 1u);
    EXPECT_EQ(app->ccTable[1][10].size(), 2u);
}

// Slots 5, 7, 5, 9, 5 are mapped to controllers 10..14. The sanity check keeps only the newest per
// parameter, ordered by where that newest one stood: 7 (11), 9 (13), 5 (14).
TEST(AutoFiling, SanityCheckKeepsNewestInOrderAndTablesKeepDriving) {
    auto app = freshApp();
    const int params[] = {5, 7, 5, 9, 5};
    for (int i = 0; i < 5; i++) {
        app->addCommand("CC," + app->parameterNames[params[i]] + ",0/1,1,1," + std::to_string(10 + i), true);
    }
    ASSERT_EQ(app->controllerCcAutos.size(), 5u);
    app->automationsSanityCheck(&app->controllerCcAutos);
    ASSERT_EQ(app->controllerCcAutos.size(), 3u);
    EXPECT_EQ(app->controllerCcAutos[0]->parameter, 7);
    EXPECT_EQ(app->controllerCcAutos[1]->parameter, 9);
    EXPECT_EQ(app->controllerCcAutos[2]->parameter, 5);
    EXPECT_EQ(app->controllerCcAutos[2]->lowNumber, 14);
    // the automations taken out of the list still drive through the table
    ASSERT_EQ(app->ccTable[1][9].size(), 1u);
    // ccTable[1][9] holds the controller-10 automation for slot 5, which is no longer in the list.
    // Its update still writes the target, and the store still owns all five automations.
    app->parameterTargets[5] = -1;
    app->ccTable[1][9][0]->update(1);
    EXPECT_EQ(app->parameterTargets[5], 1);
    EXPECT_EQ(app->controllerAutoStore.size(), 5u);
}

// Replacing a macro automation frees the older one: its weak_ptr expires and the store shrinks
// back to one. A thousand repeats of one command leave one automation. A thousand CCs on scale
// leave one more, because each list keeps its own newest per parameter.
TEST(AutoFiling, MacroDuplicatesAreReleased) {
    auto app = freshApp();
    app->addCommand("AUDIO,scale,0/1,1,2", false);
    std::weak_ptr<Auto> older = app->macroAutoStore.back();
    app->addCommand("AUDIO,scale,0/1,1,3", false);
    EXPECT_TRUE(older.expired());
    EXPECT_EQ(app->macroAutoStore.size(), 1u);
    for (int i = 0; i < 1000; i++) app->addCommand("AUDIO,scale,0/1,1,3", false);
    for (int i = 0; i < 1000; i++) app->addCommand("CC,scale,0/1,1,3," + std::to_string(i), false);
    EXPECT_EQ(app->macroAutoStore.size(), 2u);
}

// Only the AUDIO, CC, NOTEON and clock macro lists are counted, in that order; OSC, LEAP and
// controller automations are not. Seven macro adds plus one controller add give 5: two AUDIO, one
// CC, one NOTEON, one DUR. Indexes outside 0..4 give nullptr.
TEST(AutoFiling, CountAndIndexTheCountedMacroLists) {
    auto app = freshApp();
    EXPECT_EQ(app->getNumberOfAutos(), 0);
    EXPECT_EQ(app->getAuto(0), nullptr);
    app->addCommand("DUR,hue,0/1,100", false);
    app->addCommand("NOTEON,hue,0/1,1,1,3", false);
    app->addCommand("CC,hue,0/1,1,1,3", false);
    app->addCommand("AUDIO,hue,0/1,1,1", false);
    app->addCommand("AUDIO,scale,0/1,1,1", false);
    app->addCommand("OSC,hue,0/1,1,/h", false);
    app->addCommand("LEAP,hue,0/1,1,x", false);
    app->addCommand("CC,gamma,0/1,1,1,3", true);
    ASSERT_EQ(app->getNumberOfAutos(), 5);
    const int kinds[] = {Auto::AUDIO, Auto::AUDIO, Auto::CC, Auto::NOTEON, Auto::DUR};
    for (int i = 0; i < 5; i++) EXPECT_EQ(app->getAuto(i)->kind, kinds[i]) << i;
    EXPECT_EQ(app->getAuto(5), nullptr);
    EXPECT_EQ(app->getAuto(-1), nullptr);
    EXPECT_EQ(app->getAuto(INT_MAX), nullptr);
}

// The accessors take the MIDI number from 1. (0, 1) maps to [0][0] and (16, 127) to [16][126].
// Channels outside 0..16 and numbers outside 1..127 give nullptr, even at the int limits.
TEST(AutoFiling, TableEntryAccessorsRejectOutsideNumbers) {
    auto app = freshApp();
    EXPECT_EQ(app->ccTableEntry(0, 1), &app->ccTable[0][0]);
    EXPECT_EQ(app->noteTableEntry(16, 127), &app->noteTable[16][126]);
    for (auto cn : std::vector<std::pair<int, int>>{{-1, 1}, {17, 1}, {0, 0}, {0, 128}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(app->ccTableEntry(cn.first, cn.second), nullptr);
        EXPECT_EQ(app->noteTableEntry(cn.first, cn.second), nullptr);
    }
}

// ------------------------------------------------------------------------------------------------
// Mapping text and files

const char* const ccA = "CC,scale,0/1,1,1,10";
// ccA and ccB use channel 1, controllers 10 and 11. In the tables they are ccTable[1][9] and
// ccTable[1][10].
const char* const ccB = "CC,gamma,0/1,1,1,11";

// Lines split on newlines, and carriage returns are dropped. ";" also splits, but only in a text
// of one line. AUDIO lines reach the macro lists even when a controller mapping is read. Only a
// macro mapping keeps comments, that is lines starting "//" or "<!" and empty lines, each ending
// in "\n". ";;;" gives four empty pieces, so four newlines. In "ccA; ccB\n" the first line is a
// single refused command and the second is empty.
TEST(MappingText, SplitRules) {
    struct Case {
        std::string text;
        bool controller;
        size_t macroAutos, controllerAutos;
        std::string comments;
    } cases[] = {
        {std::string(ccA) + ";" + ccB, true, 0, 2, ""},
        {std::string(ccA) + "\n" + ccB, true, 0, 2, ""},
        {std::string(ccA) + "\r\n" + ccB + "\r\n", true, 0, 2, ""},
        {std::string(ccA) + "; " + ccB, true, 0, 2, ""},
        {std::string(ccA) + "; " + ccB, false, 2, 0, ""},
        // ";" separates only in a text of one line
        {std::string(ccA) + ";" + ccB + "\nAUDIO,hue,0/1,1,0", true, 1, 0, ""},
        {std::string(ccA) + "; " + ccB + "\n", false, 0, 0, "\n"},
        // ";\r " keeps its "; " (the carriage return goes after the "; " replacement)
        {std::string(ccA) + ";\r " + ccB, true, 0, 1, ""},
        {"// first\r\n" + std::string(ccA) + "\r\n<!-- markup -->\r\n\r\n", false, 1, 0,
         "// first\n<!-- markup -->\n\n\n"},
        {"// first\r\n" + std::string(ccA) + "\r\n<!-- markup -->\r\n\r\n", true, 0, 1, ""},
        {"// a;b", false, 0, 0, "// a\n"},
        {"/ not a comment\nnor this\n" + std::string(ccA), false, 1, 0, ""},
        {"AUDIO,hue,0/1,1,0\n" + std::string(ccA), true, 1, 1, ""},
        {"\n", false, 0, 0, "\n\n"},
        {";;;", false, 0, 0, "\n\n\n\n"},
        {"\r\r\r", false, 0, 0, "\n"},
        {std::string("\0\xff\n\x01;\x02", 6), false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto app = freshApp();
        // The preset "old\n" shows that reading replaces the comments rather than appending to
        // them.
        app->mappingComments = "old\n";
        app->loadMapping(c.text, c.controller, false);
        EXPECT_EQ(macroCount(*app), c.macroAutos);
        EXPECT_EQ(controllerCount(*app), c.controllerAutos);
        EXPECT_EQ(app->mappingComments, c.comments);
    }
}

// Without erase, reading adds. The macro text files two automations (AUDIO and a macro CC) and
// keeps its comment line.
TEST(MappingText, EraseEmptiesOnlyTheMappingBeingRead) {
    auto app = freshApp();
    app->loadMapping(std::string(ccA) + "\n" + ccB + "\nNOTEON,hue,0/1,1,0,1/127", true, false);
    app->loadMapping("AUDIO,hue,0/1,1,0\nCC,hue,0/1,1,1,3\n// kept", false, false);
    EXPECT_EQ(controllerCount(*app), 3u);
    EXPECT_EQ(macroCount(*app), 2u);
    EXPECT_EQ(app->mappingComments, "// kept\n");

    // reading any text clears the comments, also an empty one
    app->loadMapping("", true, false);
    EXPECT_EQ(app->mappingComments, "");
    EXPECT_EQ(controllerCount(*app), 3u);

    // Erasing the macro mapping replaces the two macro automations with the one DUR and leaves the
    // three controller automations alone.
    app->loadMapping("DUR,hue,0/1,100", false, true);
    EXPECT_EQ(macroCount(*app), 1u);
    EXPECT_EQ(app->clockAutos.size(), 1u);
    EXPECT_EQ(controllerCount(*app), 3u);

    // Erasing the controller side empties its lists, both tables and its store. The macro DUR
    // stays.
    app->loadMapping("", true, true);
    EXPECT_EQ(controllerCount(*app), 0u);
    EXPECT_TRUE(tableEntries(app->ccTable).empty());
    EXPECT_TRUE(tableEntries(app->noteTable).empty());
    EXPECT_TRUE(app->controllerAutoStore.empty());
    EXPECT_EQ(macroCount(*app), 1u);
}

TEST(MappingText, ErasingReleasesEachAutomationOnce) {
    auto app = freshApp();
    // one automation in a list and in 127 table entries, plus one taken out of its list
    app->loadMapping("NOTEON,hue,0/1,1,0,0/300\nCC,gamma,0/1,1,1,7\nCC,gamma,0/1,1,1,8", true, true);
    app->automationsSanityCheck(&app->controllerCcAutos);
    app->loadMapping("AUDIO,hue,0/1,1,0\nOSC,hue,0/1,1,/h\nDUR,scale,0/1,10", false, true);
    std::vector<std::weak_ptr<Auto>> watched;
    // Controller automations are collected first, so entries 0..2 are the controller side and 3..5
    // the macro side.
    for (auto& owned : app->controllerAutoStore) watched.push_back(owned);
    for (auto& owned : app->macroAutoStore) watched.push_back(owned);
    ASSERT_EQ(watched.size(), 6u);

    app->eraseControlMapping(true);
    for (size_t i = 0; i < 3; i++) EXPECT_TRUE(watched[i].expired());
    for (size_t i = 3; i < 6; i++) EXPECT_FALSE(watched[i].expired());
    app->eraseControlMapping(false);
    for (auto& w : watched) EXPECT_TRUE(w.expired());
    EXPECT_EQ(macroCount(*app), 0u);
    // Erasing mappings that are already empty must do nothing harmful.
    app->eraseControlMapping(false);
    app->eraseControlMapping(true);
}

// Names are separated by colons and read from the base folder. Only the first file of a list
// erases, so ccTable[1][11] (controller 12, added before) is empty afterwards.
TEST(MappingFiles, ListsReadFromTheBaseFolder) {
    TempFolder dir;
    ofSetBaseFolder(dir.path);
    dir.write("a.csv", std::string("// a\n") + ccA + "\n");
    dir.write("b.csv", std::string("// b\n") + ccB + "\n");
    dir.write("parameterMappings/p.csv", "CC,hue,0/1,1,1,20\n");
    dir.write("parameterMappings/b.csv", "CC,kalei,0/1,1,1,21\n");

    // This controller automation on controller 12 is there to show the first file's erase.
    auto app = freshApp();
    app->addCommand("CC,hue,0/1,1,1,12", true);

    // only the first file erases
    app->loadMappingFiles("a.csv:b.csv", true, true);
    ASSERT_EQ(app->controllerCcAutos.size(), 2u);
    EXPECT_EQ(app->controllerCcAutos[0]->lowNumber, 10);
    EXPECT_EQ(app->controllerCcAutos[1]->lowNumber, 11);
    EXPECT_TRUE(app->ccTable[1][11].empty());

    // a reload replaces
    app->loadMappingFiles("a.csv:b.csv", true, true);
    EXPECT_EQ(app->controllerCcAutos.size(), 2u);
    EXPECT_EQ(app->controllerAutoStore.size(), 2u);
    EXPECT_EQ(tableEntries(app->ccTable).size(), 2u);

    // without erase the files add
    app->loadMappingFiles("a.csv", true, false);
    EXPECT_EQ(app->controllerCcAutos.size(), 3u);

    // macro mapping: only the comments of the last file stay
    app->loadMappingFiles("a.csv:b.csv", false, true);
    EXPECT_EQ(app->ccAutos.size(), 2u);
    // The comments of a.csv are dropped when b.csv is read. "// b\n" is followed by the empty
    // piece after b.csv's last newline.
    EXPECT_EQ(app->mappingComments, "// b\n\n");  // the comment and the empty last line

    // only the first name carries the folder given by the caller
    app->loadMappingFiles("parameterMappings/p.csv:b.csv", false, true);
    ASSERT_EQ(app->ccAutos.size(), 2u);
    // The second name, b.csv, is the top-level file on gamma, not parameterMappings/b.csv on
    // kalei.
    EXPECT_EQ(app->ccAutos[0]->parameter, P::hue);
    EXPECT_EQ(app->ccAutos[1]->parameter, P::gamma);

    // names that are no readable file read as empty text; the erase still happens
    for (const char* list : {"missing.csv", "", "parameterMappings", "parameterMappings/", ":", "/dev/null",
                             "../../../../../../dev/zero"}) {
        SCOPED_TRACE(list);
        // a.csv is loaded first so that each list has something to erase. Names that are missing,
        // empty, folders or devices all end with no controller automations.
        app->loadMappingFiles("a.csv", true, true);
        app->loadMappingFiles(list, true, true);
        EXPECT_EQ(controllerCount(*app), 0u);
    }
}

// Lines that are empty or start with "//" or "<!" are skipped when counting. Every other line must
// become one controller CC on channel 0, with a parameter and a controller number used by no other
// line, and one table entry each.
TEST(MappingFiles, ShippedMidiMapIsAllValidFaderCommands) {
    ofSetBaseFolder(shippedCopy());
    std::ifstream in(shippedCopy() + "MIDIMap.csv", std::ios::binary);
    ASSERT_TRUE(in.good());
    size_t commands = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.rfind("//", 0) != 0 && line.rfind("<!", 0) != 0) commands++;
    }
    ASSERT_GT(commands, 0u);

    auto app = freshApp();
    // The base folder is reset straight after loading, so later tests do not read from the shipped
    // copy.
    app->loadMappingFiles(app->midiMapList, true, true);
    ofResetFoldersForTest();
    EXPECT_EQ(app->controllerCcAutos.size(), commands);
    EXPECT_TRUE(app->controllerNoteAutos.empty());
    EXPECT_EQ(macroCount(*app), 0u);
    std::set<int> parameters, controllers;
    for (Auto* a : app->controllerCcAutos) {
        EXPECT_EQ(a->channel, 0);
        parameters.insert(a->parameter);
        controllers.insert(a->lowNumber);
    }
    EXPECT_EQ(parameters.size(), commands);
    EXPECT_EQ(controllers.size(), commands);
    EXPECT_EQ(tableEntries(app->ccTable).size(), commands);
}

// ------------------------------------------------------------------------------------------------
// Bad input and threads

TEST(AutoBadInput, RandomLinesGiveNothingOrARoundTrippingAutomation) {
    // "," appears three times and "/" twice, which makes field and value separators more likely in
    // the random lines. The other tokens mix kinds, names (including one ending in a space),
    // option words, comment marks, line breaks, bytes and numbers at and beyond the float and int
    // limits.
    const std::vector<std::string> tokens = {
        "CC", "NOTEON", "AUDIO", "OSC", "LEAP", "DUR", "BPM", "scale", "hue", "tintHue", "glitch_mode ",
        ",", ",", ",", "/", "/", " ", ";", "; ", "\r", "\n", "0", "1", "-5", "99", "127", "128", "0.5",
        "1e39", "-1e39", "nan", "inf", "2147483648", "-2147483649", "random", "loop", "hold", "invert",
        "bin", "int", "transcient", "saw", "//", "<!", std::string("\0", 1), "\xff", "e", "+", ".",
    };
    // Seed 11 makes the 20000 lines repeatable.
    ofSeedRandom(11);
    auto app = freshApp();
    for (int i = 0; i < 20000; i++) {
        std::string line;
        // Each line joins at least one randomly chosen token.
        const int n = 1 + static_cast<int>(ofRandom(14));
        for (int k = 0; k < n; k++) line += tokens[static_cast<size_t>(ofRandom(static_cast<float>(tokens.size())))];
        std::unique_ptr<Auto> a(app->createCommand(line));
        // Any accepted line must give a non-empty list of finite values and a finite rate. Its
        // written text must read back and write out the same again, and a step with it must run.
        if (a) {
            ASSERT_FALSE(a->values.empty()) << line;
            for (float v : a->values) ASSERT_TRUE(std::isfinite(v)) << line;
            ASSERT_TRUE(std::isfinite(a->rate)) << line;
            std::unique_ptr<Auto> again(app->createCommand(a->toString()));
            ASSERT_TRUE(again) << line;
            ASSERT_EQ(again->toString(), a->toString()) << line;
            a->update(0.5f);
        }
        // Every line is also filed, with the controller flag alternating. Every 5000th line goes
        // through loadMapping as well, with flags taken from other bits of i.
        app->addCommand(line, (i & 1) != 0);
        if (i % 5000 == 0) app->loadMapping(line, (i & 2) != 0, (i & 4) != 0);
    }
    for (int slot = 0; slot < NB_PARAMETERS; slot++) {
        ASSERT_TRUE(std::isfinite(app->parameterTargets[slot])) << slot;
        ASSERT_TRUE(std::isfinite(app->parameterRates[slot])) << slot;
    }
    // every table entry points at an automation its mapping owns
    std::set<Auto*> owned;
    for (auto& o : app->controllerAutoStore) owned.insert(o.get());
    for (auto& e : tableEntries(app->ccTable)) ASSERT_TRUE(owned.count(e.automation));
    for (auto& e : tableEntries(app->noteTable)) ASSERT_TRUE(owned.count(e.automation));
}

// A walker on another thread, holding the mapping lock as the MIDI listener does, while the main
// thread reloads, extends, de-duplicates and erases both mappings.
TEST(AutoThreads, WalksUnderTheMappingLockSurviveReloads) {
    // The walker holds mappingLock for each pass over the tables and lists. While it does, the
    // main thread reloads both mappings, files commands, pushes into a list, de-duplicates and
    // erases.
    auto app = freshApp();
    std::atomic<bool> stop{false};
    std::atomic<long> steps{0};
    std::thread walker([&] {
        int n = 0;
        while (!stop.load()) {
            Poco::Mutex::ScopedLock lock(app->mappingLock);
            // ccTable[1][9] is ccA's controller 10. The note index cycles through channel 0, which
            // the NOTEON 1/127 line fills.
            for (Auto* a : app->ccTable[1][9]) a->update(0.5f);
            for (Auto* a : app->noteTable[0][n % NB_MIDI_NUMBERS]) a->update(0.25f);
            for (Auto* a : app->controllerCcAutos) a->update(0.75f);
            for (Auto* a : app->noteOnAutos) a->update(1);
            for (Auto* a : app->ccAutos) a->update(0);
            steps++;
            n++;
        }
    });
    const std::string controllerText = std::string(ccA) + "\nNOTEON,hue,0/1,1,0,1/127\n" + ccB + "\n";
    // the walker is running before the reloads start (a loaded machine may start it late)
    while (steps.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 300; i++) {
        app->loadMapping(controllerText, true, true);
        app->loadMapping("CC,scale,0/1,1,1,10\nNOTEON,kalei,0/1,1,1,5\nCC,scale,0/1,1,1,10", false, i % 2 == 0);
        app->addCommand("CC,hue,0/1,1,1,10", true);
        {
            // The direct push and the sanity check change controllerCcAutos in place. They run
            // under the same lock, so the walker never walks that list while it changes.
            Poco::Mutex::ScopedLock lock(app->mappingLock);
            // adoptAuto hands the new automation to a store and returns the plain pointer that the
            // list keeps.
            app->controllerCcAutos.push_back(app->adoptAuto(app->createCommand("CC,hue,0/1,1,1,10"), true));
            app->automationsSanityCheck(&app->controllerCcAutos);
        }
        // Every seventh round erases one side, alternating between controller and macro.
        if (i % 7 == 0) app->eraseControlMapping(i % 2 == 0);
    }
    // and walks at least once more over what the reloads left
    const long before = steps.load();
    while (steps.load() == before) std::this_thread::yield();
    stop = true;
    walker.join();
    EXPECT_GT(steps.load(), before);
}

}  // namespace
