// The parameter table (names, aliases, ranges, exclusions) and the operations that write whole groups of
// parameters: defaults, the random state, the canned looks and the stress step.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AbstractApp.h"
#include "parameterSlots.h"
#include "tarvionex.h"

namespace {

// The smallest application object: the table operations need nothing of the program around them.
class TableApp final : public AbstractApp {
public:
    // Every hook returns null or zero or does nothing, so these tests build and run the parameter
    // tables and banks with no frames or commands behind them.
    ofFbo* getPastFbo(int) override { return nullptr; }
    int getNumberOfAutos() override { return 0; }
    Auto* getAuto(int) override { return nullptr; }
    void addCommand(std::string, bool) override {}
    Auto* createCommand(std::string) override { return nullptr; }
    void setResolution(int) override {}
    void setResolution(int, int) override {}
};

// Each test starts from an object on which initParameterMap has run once, so names, aliases,
// ranges and the exclusion list are in place. The value, target and rate banks are left as the
// object constructed them until a test writes them.
std::unique_ptr<TableApp> makeApp() {
    auto a = std::make_unique<TableApp>();
    a->initParameterMap();
    return a;
}

// NaN and the infinities probe the guards in scaleGUIValue, the frame-rate division in
// initParameters and the rate check of the stress step.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Tests fill the banks with this value, or its negation, and then treat any slot still holding it
// as untouched by the operation under test.
constexpr float kSentinel = 12345.5f;  // no default, random or canned value is ever this

// Writes all three banks across every slot, unnamed ones included, so a later check can tell
// exactly which value, target or rate an operation changed.
void fillBanks(AbstractApp& a, float value, float target, float rate) {
    for (int i = 0; i < NB_PARAMETERS; i++) {
        a.parameterValues[i] = value;
        a.parameterTargets[i] = target;
        a.parameterRates[i] = rate;
    }
}

// reTintHue, skewVAmpMi, skewAmpMi, draw_simplify, audioGain, evolution
const int kKeptSlots[] = {0, 91, 92, 269, 286, 288};
// The twenty slots with an empty name, in ascending order, because the table test compares them
// element by element with a vector built in slot order.
const int kUnnamedSlots[] = {2, 3, 4, 84, 85, 153, 202, 284, 338, 339, 340, 341, 342, 343,
                             344, 345, 346, 347, 348, 349};

// ---------------------------------------------------------------------------------------------------
// table shape

TEST(ParameterTable, CountsOfNamesAliasesRangesAndExclusions) {
    auto a = makeApp();
    // Worked count: 332 map names minus the 2 second names that are not kept gives 330 named
    // slots. Adding the 20 unnamed slots gives 350, which is the bank size these expectations
    // together require.
    EXPECT_EQ(a->parameterMap.size(), 332u);
    EXPECT_EQ(a->parameterAliases.size(), 11u);
    // ASSERT rather than EXPECT, because the loops below index parameterNames up to NB_PARAMETERS
    // and a shorter vector would be read past its end.
    ASSERT_EQ(a->parameterNames.size(), static_cast<size_t>(NB_PARAMETERS));

    std::vector<int> unnamed;
    for (int i = 0; i < NB_PARAMETERS; i++)
        if (a->parameterNames[i].empty()) unnamed.push_back(i);
    // The vector is filled in slot order, so it can equal the sorted constant only if exactly
    // those twenty slots are unnamed.
    EXPECT_EQ(unnamed, std::vector<int>(std::begin(kUnnamedSlots), std::end(kUnnamedSlots)));

    EXPECT_EQ(a->parameterRanges.size(), static_cast<size_t>(NB_PARAMETERS));

    // The set removes repeats. A list length of 106 together with 106 distinct members proves that
    // no slot is listed twice.
    std::set<int> excluded(a->randomExcludedParameters.begin(), a->randomExcludedParameters.end());
    EXPECT_EQ(a->randomExcludedParameters.size(), 106u);
    EXPECT_EQ(excluded.size(), 106u) << "a slot is listed twice";
    for (int slot : excluded) {
        // These bounds are asserted first because the next check uses the slot as an index into
        // parameterNames.
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, NB_PARAMETERS);
        EXPECT_FALSE(a->parameterNames[slot].empty()) << "unnamed slot " << slot << " is excluded";
    }
}

// The tables are copied before a second initParameterMap call and compared after it. A rebuild
// that appended to the existing tables instead of replacing them would grow the exclusion vector
// or the map and fail here.
TEST(ParameterTable, BuildingTwiceGivesTheSameTables) {
    auto a = makeApp();
    auto names = a->parameterNames;
    auto map = a->parameterMap;
    auto ranges = a->parameterRanges;
    auto excluded = a->randomExcludedParameters;
    a->initParameterMap();
    EXPECT_EQ(a->parameterNames, names);
    EXPECT_EQ(a->parameterMap, map);
    EXPECT_EQ(a->parameterRanges, ranges);
    EXPECT_EQ(a->randomExcludedParameters, excluded);
}

// ---------------------------------------------------------------------------------------------------
// names

struct Lookup {
    // A slot of -1 means the name must not resolve.
    const char* name;
    int slot;
};

TEST(ParameterTable, LookupsMatchExactlyAndFallBackToAliases) {
    auto a = makeApp();
    // Lookups are exact: case, a leading or trailing space and a trailing newline all change the
    // result. The stored glitch names end in one space, so "glitch_mode " resolves and
    // "glitch_mode" does not. "tintHue" reaches 66 through the alias table, while "hue" is the map
    // name for that slot.
    const Lookup cases[] = {
        {"glitch_mode", -1},       {"glitch_mode ", 276},  {"glitch_mode  ", -1},  {"glitch_thresh", -1},
        {"glitch_thresh ", 277},   {"oDist", 6},           {"omg3D2Dist", 6},      {"FXInFeedbackLoop", 287},
        {"post_traitement", 287},  {"tintHue", 66},        {"hue", 66},            {"Scale", -1},
        {"scale", 165},            {"scale ", -1},         {" scale", -1},         {"SCALE", -1},
        {"", -1},                  {"o", 5},               {"oY", 7},              {"oX", 230},
        {"oRot", 13},              {"omg3D2Divergence", 14}, {"omg3D2YDivergence", 221},
        {"tintSaturation", 65},    {"tintBrightness", 67}, {"chromaSepMode", 310}, {"aDivergence", 322},
        {"reTintHue", 0},          {"illu", 337},          {"ledPeriod", 301},     {"gamma", 201},
        {"bw", 266},               {"user5", 315},         {"omg3d", -1},          {"scale\n", -1},
    };
    // getParameterFromName answers -1 for a name found in neither the map nor the aliases. The
    // name is printed in quotes so that stray spaces show in a failure.
    for (const Lookup& c : cases) EXPECT_EQ(a->getParameterFromName(c.name), c.slot) << '"' << c.name << '"';

    // a name with an embedded zero byte is a different name
    EXPECT_EQ(a->getParameterFromName(std::string("scale\0", 6)), -1);
}

// When two map names share a slot, parameterNames keeps the one that sorts last. Example: "oDist"
// and "omg3D2Dist" differ at their second byte, and 'D' sorts before 'm', so slot 6 keeps
// "omg3D2Dist". Likewise 'F' before 'p' makes slot 287 keep "post_traitement".
TEST(ParameterTable, SlotsAreWrittenBackUnderTheirLastSortingName) {
    auto a = makeApp();
    EXPECT_EQ(a->parameterNames[6], "omg3D2Dist");
    EXPECT_EQ(a->parameterNames[287], "post_traitement");
    EXPECT_EQ(a->parameterNames[66], "hue");
    EXPECT_EQ(a->parameterNames[276], "glitch_mode ");
    EXPECT_EQ(a->parameterNames[277], "glitch_thresh ");
    // Slot 84 is one of the unnamed slots, so its entry is the empty string rather than a missing
    // element.
    EXPECT_EQ(a->parameterNames[84], "");

    // every kept name leads back to its slot
    for (int i = 0; i < NB_PARAMETERS; i++) {
        if (!a->parameterNames[i].empty()) {
            // A round trip from slot to kept name and back to the same slot, which fails if two
            // slots were given one name.
            EXPECT_EQ(a->getParameterFromName(a->parameterNames[i]), i) << a->parameterNames[i];
        }
    }

    // exactly the two second names are not kept
    std::vector<std::string> notKept;
    // Map iteration follows key order, so the collected names come out sorted, with
    // "FXInFeedbackLoop" before "oDist".
    for (const auto& e : a->parameterMap)
        if (a->parameterNames[e.second] != e.first) notKept.push_back(e.first);
    EXPECT_EQ(notKept, (std::vector<std::string>{"FXInFeedbackLoop", "oDist"}));

    // aliases are reachable (no name hides them) and never written back
    for (const auto& e : a->parameterAliases) {
        // An alias must not also be a map key. Otherwise the exact map match would win and the
        // alias entry could never be reached.
        EXPECT_EQ(a->parameterMap.count(e.first), 0u) << e.first;
        EXPECT_EQ(a->getParameterFromName(e.first), e.second) << e.first;
        // An alias is never the kept name of its slot, and its slot always has some kept name, so
        // every alias points at a named slot.
        EXPECT_NE(a->parameterNames[e.second], e.first) << e.first;
        EXPECT_FALSE(a->parameterNames[e.second].empty()) << e.first;
    }
}

TEST(ParameterTable, SlotConstantsNameTheirSlots) {
    auto a = makeApp();
    const Lookup cases[] = {
        {"reTintHue", P::reTintHue},     {"saturation", P::saturation},   {"gamma", P::gamma},
        {"glitch_mode ", P::glitch_mode}, {"glitch_thresh ", P::glitch_thresh},
        {"omg3D2Dist", P::omg3D2Dist},   {"post_traitement", P::post_traitement},
        {"stressTest", P::stressTest},   {"stressTestRate", P::stressTestRate},
        {"ledPeriod", P::ledPeriod},     {"illu", P::illu},               {"bw", P::bw},
    };
    // Each P:: constant is used directly as a bank index. The glitch constants name slots whose
    // stored names carry the trailing space.
    for (const Lookup& c : cases) EXPECT_EQ(a->parameterNames[c.slot], c.name);
}

TEST(ParameterTable, ExclusionQueryAgreesWithTheList) {
    auto a = makeApp();
    int count = 0;
    // Counting over every slot gives the same 106 as the list, so isRandomExcluded reports no slot
    // that is missing from the list.
    for (int i = 0; i < NB_PARAMETERS; i++) count += a->isRandomExcluded(i) ? 1 : 0;
    EXPECT_EQ(count, 106);
    for (int slot : a->randomExcludedParameters) EXPECT_TRUE(a->isRandomExcluded(slot)) << slot;
    // No unnamed slot is protected, so the random operations may still write slots that have no
    // name.
    for (int slot : kUnnamedSlots) EXPECT_FALSE(a->isRandomExcluded(slot)) << slot;
    // Both stress-test controls are protected, so a random pass or a stress step never switches
    // the stress test itself.
    EXPECT_TRUE(a->isRandomExcluded(P::stressTest));
    EXPECT_TRUE(a->isRandomExcluded(P::stressTestRate));
    EXPECT_FALSE(a->isRandomExcluded(P::evolution));
    EXPECT_FALSE(a->isRandomExcluded(P::gamma));
    // outside the banks nothing may be written at random
    for (int slot : {-1, NB_PARAMETERS, INT_MIN, INT_MAX}) EXPECT_TRUE(a->isRandomExcluded(slot)) << slot;
}

// ---------------------------------------------------------------------------------------------------
// scaleGUIValue

struct Scaling {
    // A slot, a GUI input and the exact scaled value expected.
    int slot;
    float input;
    float expected;
};

TEST(ParameterScaling, MapsLinearlyAndClampsIncludingDownwardRanges) {
    auto a = makeApp();
    // Inputs are clamped to [0,1] and then mapped linearly from the range's first bound to its
    // second. Slot 266 gives 0 at 0 and -5 at 1, so 0.5 → 0 + 0.5 × (−5 − 0) = −2.5 and 2.0 clamps
    // to 1 → −5. Slot 201 runs from 1 to 5, so 0.5 → 3.
    const Scaling cases[] = {
        {266, 0.5f, -2.5f},  {266, 2.0f, -5.0f},   {266, -1.0f, 0.0f},  {266, 0.0f, 0.0f},   {266, 1.0f, -5.0f},
        {201, 2.0f, 5.0f},   {201, 0.0f, 1.0f},    {201, 0.5f, 3.0f},   {57, 0.0f, -0.5f},   {57, 1.0f, 0.5f},
        {165, 0.3f, 0.3f},   {165, -0.2f, 0.0f},   {165, 7.0f, 1.0f},   {120, 0.5f, 26.0f},  {13, 1.0f, 720.0f},
        {13, 0.0f, -720.0f}, {62, 0.25f, -90.0f},  {330, 0.0f, 0.5f},   {331, 1.0f, 0.5f},   {326, 0.5f, 0.05f},
        {84, 0.4f, 0.4f},    {15, 1.0f, 0.1f},     {15, 0.0f, -0.1f},
        // a slot with no range gives 0
        {-1, 0.5f, 0.0f},    {NB_PARAMETERS, 0.5f, 0.0f}, {INT_MAX, 1.0f, 0.0f},
    };
    // FLOAT_EQ allows the few units of rounding that the linear formula can introduce.
    for (const Scaling& c : cases)
        EXPECT_FLOAT_EQ(a->scaleGUIValue(c.slot, c.input), c.expected) << "slot " << c.slot << " v " << c.input;
    // looking up a slot without a range adds none
    EXPECT_EQ(a->parameterRanges.size(), static_cast<size_t>(NB_PARAMETERS));
}

// Every slot is checked against NaN, the infinities, the float extremes and values just either
// side of 0 and 1. The result must always be finite and inside the range.
TEST(ParameterScaling, OutsideInputNeverLeavesTheRange) {
    auto a = makeApp();
    const float inputs[] = {kNaN, -kNaN, kInf, -kInf, 1e9f, -1e9f, 1e-30f, 0.999999f, 1.000001f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    for (int slot = 0; slot < NB_PARAMETERS; slot++) {
        const float lo = a->parameterRanges[slot].first, hi = a->parameterRanges[slot].second;
        for (float v : inputs) {
            const float r = a->scaleGUIValue(slot, v);
            ASSERT_TRUE(std::isfinite(r)) << "slot " << slot << " v " << v;
            // min and max are used because a downward range such as slot 266 has lo above hi.
            ASSERT_GE(r, std::min(lo, hi)) << "slot " << slot << " v " << v;
            ASSERT_LE(r, std::max(lo, hi)) << "slot " << slot << " v " << v;
        }
        // NaN reads as the start of the range, infinities as its ends
        EXPECT_EQ(a->scaleGUIValue(slot, kNaN), lo);
        EXPECT_EQ(a->scaleGUIValue(slot, -kInf), lo);
        EXPECT_EQ(a->scaleGUIValue(slot, kInf), hi);
    }
    // A slot with no range and a NaN input still gives 0, not NaN.
    EXPECT_EQ(a->scaleGUIValue(-5, kNaN), 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// initParameters

TEST(ParameterDefaults, WritesNamedDefaultsAndCopiesValuesToTargets) {
    auto a = makeApp();
    // Targets start as the negated sentinel, so the later equality of targets and values can hold
    // only if initParameters copied every value into its target.
    fillBanks(*a, kSentinel, -kSentinel, 0.25f);
    // give each kept and unnamed slot its own mark so a swapped slot shows
    for (int slot : kKeptSlots) a->parameterValues[slot] = 100.0f + slot;
    for (int slot : kUnnamedSlots) a->parameterValues[slot] = 1000.0f + slot;
    // Runs after the marks are set, so any write to a kept or unnamed slot would replace its mark.
    a->initParameters();

    for (int i = 0; i < NB_PARAMETERS; i++) {
        EXPECT_EQ(a->parameterTargets[i], a->parameterValues[i]) << i;
        // Rates are outside initParameters: the 0.25 set above must survive everywhere.
        EXPECT_EQ(a->parameterRates[i], 0.25f) << i;
    }
    for (int slot : kKeptSlots) EXPECT_EQ(a->parameterValues[slot], 100.0f + slot) << slot;
    for (int slot : kUnnamedSlots) EXPECT_EQ(a->parameterValues[slot], 1000.0f + slot) << slot;

    // every other named slot was written
    std::set<int> untouched(std::begin(kKeptSlots), std::end(kKeptSlots));
    untouched.insert(std::begin(kUnnamedSlots), std::end(kUnnamedSlots));
    for (int i = 0; i < NB_PARAMETERS; i++)
        if (!untouched.count(i)) {
            // Any named slot outside the kept list still holding the sentinel was skipped by
            // initParameters.
            EXPECT_NE(a->parameterValues[i], kSentinel) << a->parameterNames[i];
        }

    struct Expect {
        const char* name;
        float value;
    };
    const Expect defaults[] = {
        {"oscIn", 5555},         {"frameRate", 30},     {"bpm", 120},           {"tintMode", -1},
        {"dualFocus", -1},       {"ledPeriod", 1000.0f / 60.0f}, {"scale", 0.95f}, {"glitch_mode ", 2},
        {"glitch_thresh ", 1},   {"omg3D2Dist", 1},     {"post_traitement", 1}, {"map_mode", 101},
        {"omg3D2Speed", 0.005f}, {"saturation", 1},     {"gamma", 1},           {"stressTest", 0},
        {"stressTestRate", 1},   {"ledSaturation", 255}, {"txt_rate", 387},     {"illu", 0},
        {"omg3D", 0},            {"draw_recInterval", 7}, {"map_remanence", 0.67f}, {"glitchFreq", 45},
    };
    for (const Expect& e : defaults) {
        // Defaults are found by name, trailing spaces included. ASSERT stops at -1, which would
        // otherwise index before the bank.
        const int slot = a->getParameterFromName(e.name);
        ASSERT_GE(slot, 0) << e.name;
        EXPECT_FLOAT_EQ(a->parameterValues[slot], e.value) << e.name;
    }
}

// ledPeriod is 1000 divided by maxFrameRate: 30 gives 33.33. The defaults test's 1000/60 shows a
// fresh object starts at 60.
TEST(ParameterDefaults, LedPeriodFollowsTheMaximumFrameRate) {
    auto a = makeApp();
    a->maxFrameRate = 30;
    a->initParameters();
    EXPECT_FLOAT_EQ(a->parameterValues[P::ledPeriod], 1000.0f / 30.0f);
    // Zero, negative and NaN frame rates must still give a finite period. Which finite value is
    // not fixed here.
    for (float bad : {0.0f, -60.0f, kNaN}) {
        a->maxFrameRate = bad;
        a->initParameters();
        EXPECT_TRUE(std::isfinite(a->parameterValues[P::ledPeriod])) << bad;
    }
}

// ---------------------------------------------------------------------------------------------------
// randomParameters

TEST(ParameterRandom, SeededRunsKeepExcludedDefaultsAndGammaAtOne) {
    // The reference holds the initParameters values. Every excluded slot of the randomized object
    // must equal them, which shows randomParameters writes defaults there rather than leaving old
    // values.
    auto reference = makeApp();
    reference->initParameters();

    auto a = makeApp();
    const int runs = 300;
    int nonZero = 0, samples = 0, saturationHits = 0, evolutionZero = 0;
    for (int seed = 1; seed <= runs; seed++) {
        // evolution is set to 0.7 before each run so that a run which leaves it there, rather than
        // drawing 0 or a number, is not counted as zero.
        a->parameterValues[P::evolution] = 0.7f;
        // A rate written before the call must still be there after it: randomParameters writes
        // values and targets only.
        a->parameterRates[P::hue] = 0.125f;
        ofSeedRandom(seed);
        a->randomParameters();

        // gamma ends at exactly 1 in both banks even when its own draw gave a number.
        ASSERT_EQ(a->parameterValues[P::gamma], 1.0f);
        ASSERT_EQ(a->parameterTargets[P::gamma], 1.0f);
        ASSERT_EQ(a->parameterRates[P::hue], 0.125f);
        for (int i = 0; i < NB_PARAMETERS; i++) {
            ASSERT_EQ(a->parameterValues[i], a->parameterTargets[i]) << i;
            const float v = a->parameterValues[i];
            if (a->isRandomExcluded(i)) {
                ASSERT_EQ(v, reference->parameterValues[i]) << a->parameterNames[i];
            } else if (i == P::saturation) {
                // saturation is either 0 or 1 plus a draw in [-0.5, 0.5), which gives [0.5, 1.5).
                ASSERT_TRUE(v == 0.0f || (v >= 0.5f && v < 1.5f)) << v;
                saturationHits += v != 0.0f;
            } else if (i != P::gamma) {
                ASSERT_TRUE(v >= 0.0f && v < 1.0f) << a->parameterNames[i] << " " << v;
                nonZero += v != 0.0f;
                samples++;
            }
        }
        evolutionZero += a->parameterValues[P::evolution] == 0.0f;
    }
    // one slot in ten gets a number
    const double share = static_cast<double>(nonZero) / samples;
    EXPECT_GT(share, 0.085);
    EXPECT_LT(share, 0.115);
    // About 30 of the 300 runs should give saturation a number. The bounds 10 and 60 leave room
    // for chance.
    EXPECT_GT(saturationHits, 10);
    EXPECT_LT(saturationHits, 60);
    // evolution draws 0 in about 270 of 300 runs. More than 240 is required, and fewer than all
    // 300, so that 0.7 is seen to be replaced.
    EXPECT_GT(evolutionZero, runs * 8 / 10);
    EXPECT_LT(evolutionZero, runs);
}

TEST(ParameterRandom, SameSeedGivesTheSameStateInFreshObjects) {
    auto a = makeApp();
    auto b = makeApp();
    ofSeedRandom(42);
    a->randomParameters();
    // The draw after the call shows that both objects consumed the same number of draws from the
    // shared generator, not just that they ended in the same state.
    const float nextA = ofRandom(1);
    ofSeedRandom(42);
    b->randomParameters();
    const float nextB = ofRandom(1);
    for (int i = 0; i < NB_PARAMETERS; i++) ASSERT_EQ(a->parameterValues[i], b->parameterValues[i]) << i;
    EXPECT_EQ(nextA, nextB);
}

TEST(ParameterRandom, DrawsOnlyForSlotsOutsideTheExclusionList) {
    // the order of draws is behaviour: one draw per slot that may change, in slot order, and a second
    // one right after it for a slot that gets a number
    auto a = makeApp();
    for (int seed : {1, 2, 77}) {
        auto expected = makeApp();
        expected->initParameters();
        ofSeedRandom(seed);
        for (int i = 0; i < NB_PARAMETERS; i++) {
            // Excluded slots consume no draw, so a slot moved into or out of the list shifts every
            // later draw.
            if (expected->isRandomExcluded(i)) continue;
            float number = 0;
            // The first draw decides, with odds of one in ten, whether the slot gets a number.
            // Only then is the second draw taken.
            if (ofRandom(1) < 0.1f)
                number = (i == P::saturation || i == P::gamma) ? 1 + ofRandom(-0.5f, 0.5f) : ofRandom(1);
            expected->parameterValues[i] = number;
        }
        // gamma is forced back to 1 after the loop, so its draw still advances the generator.
        expected->parameterValues[P::gamma] = 1;
        // This is the draw that should come next after a complete randomParameters pass. Equality
        // below proves the pass took exactly the draws listed above.
        const float next = ofRandom(1);

        ofSeedRandom(seed);
        a->randomParameters();
        for (int i = 0; i < NB_PARAMETERS; i++)
            ASSERT_EQ(a->parameterValues[i], expected->parameterValues[i]) << "seed " << seed << " slot " << i;
        EXPECT_EQ(ofRandom(1), next) << "seed " << seed;
    }
}

// ---------------------------------------------------------------------------------------------------
// niceRandom

// the nine targets every type sets first
void expectCommonStep(const AbstractApp& a, const std::set<int>& overwritten) {
    // Expected common targets. A slot that the type rewrites later is skipped via overwritten,
    // since its final target is no longer the common value.
    const std::pair<int, float> common[] = {{P::skewAmp, 0}, {P::reTint, 0},   {P::saturation, 1},
                                            {P::displaceAmp, 0}, {P::hueShift, 0}, {P::omg3D2, 0},
                                            {P::kalei, 0},   {P::pert, 0},     {P::nFreeze, 0}};
    for (const auto& c : common)
        if (!overwritten.count(c.first)) {
            // Only targets are checked: niceRandom moves targets and leaves current values alone.
            EXPECT_EQ(a.parameterTargets[c.first], c.second) << c.first;
        }
}

// slots a type may change, besides its writes to rates
std::set<int> writtenBy(int type) {
    // Every type may write these nine common targets. The types below add their own slots, and any
    // target outside the set must keep its sentinel.
    std::set<int> s = {P::skewAmp, P::reTint, P::saturation, P::displaceAmp, P::hueShift,
                       P::omg3D2,  P::kalei,  P::pert,       P::nFreeze};
    if (type == 0)
        s.insert({P::mediaRotZ, P::mediaZ, P::omg3D2Dist, P::omg3D2Rotation, P::omg3D2HardRotation, P::kaleiNb});
    if (type == 1) s.insert({P::sobel, P::pertEvoAuto, P::pertFreq});
    if (type == 2) s.insert({P::hue, P::hueShiftCrazy, P::sobel, P::displaceProba});
    return s;
}

TEST(NiceRandom, OtherTypesDoOnlyTheCommonStepAndDrawNothing) {
    // Types 3 and 7, negative values and the int extremes all fall outside 0 to 2.
    for (int type : {3, 7, -1, INT_MIN, INT_MAX}) {
        auto a = makeApp();
        fillBanks(*a, kSentinel, kSentinel, 0.5f);
        ofSeedRandom(9);
        applyNiceRandom(*a, type);
        // Reseeding and drawing again yields the same number only if applyNiceRandom took nothing
        // from the generator.
        const float next = ofRandom(1);
        ofSeedRandom(9);
        EXPECT_EQ(next, ofRandom(1)) << "type " << type << " consumed draws";

        expectCommonStep(*a, {});
        const std::set<int> written = writtenBy(type);
        for (int i = 0; i < NB_PARAMETERS; i++) {
            // Values and rates keep the sentinel for every slot, so these types change targets
            // only.
            EXPECT_EQ(a->parameterValues[i], kSentinel) << i;
            EXPECT_EQ(a->parameterRates[i], 0.5f) << i;
            if (!written.count(i)) {
                EXPECT_EQ(a->parameterTargets[i], kSentinel) << i;
            }
        }
    }
}

TEST(NiceRandom, EachTypeWritesOnlyItsTargetsWithinTheirRanges) {
    int zeroSobel = 0, zeroNFreeze = 0;
    const int runs = 400;
    for (int seed = 1; seed <= runs; seed++) {
        for (int type = 0; type <= 2; type++) {
            auto a = makeApp();
            fillBanks(*a, kSentinel, kSentinel, 0.5f);
            // mediaRotZ starts at 10 so the type-0 range can be checked as an offset. The same 10
            // is then the expected value for types that do not write it.
            a->parameterTargets[P::mediaRotZ] = 10;
            ofSeedRandom(seed);
            applyNiceRandom(*a, type);
            // Only a pointer to the target bank, taken after the call, so it reads the final
            // targets.
            const float* t = a->parameterTargets;

            const std::set<int> written = writtenBy(type);
            for (int i = 0; i < NB_PARAMETERS; i++) {
                ASSERT_EQ(a->parameterValues[i], kSentinel) << i;
                if (!written.count(i)) {
                    ASSERT_EQ(t[i], i == P::mediaRotZ ? 10 : kSentinel) << "type " << type << " wrote " << i;
                }
            }
            if (type == 0) {
                // Type 0 rewrites omg3D2 to 1 and kalei to a draw, so those two are excused from
                // the common check.
                expectCommonStep(*a, {P::omg3D2, P::kalei});
                // The offset drawn from [-120, 120) is added to the starting 10, giving [-110,
                // 130).
                EXPECT_GE(t[P::mediaRotZ], 10 - 120);
                EXPECT_LT(t[P::mediaRotZ], 10 + 120);
                EXPECT_GE(t[P::mediaZ], 0);
                EXPECT_LT(t[P::mediaZ], 0.3f);
                EXPECT_EQ(t[P::omg3D2], 1);
                EXPECT_GE(t[P::omg3D2Dist], 0.5f);
                EXPECT_LT(t[P::omg3D2Dist], 1);
                const float rot = t[P::omg3D2Rotation];
                // The rotation is a whole multiple of 45 drawn from twelve steps: 0 up to 11 × 45
                // = 495.
                EXPECT_TRUE(rot >= 0 && rot <= 495 && std::fmod(rot, 45.0f) == 0) << rot;
                EXPECT_EQ(t[P::omg3D2HardRotation], 1);
                EXPECT_GE(t[P::kalei], 0);
                EXPECT_LT(t[P::kalei], 1);
                const float nb = t[P::kaleiNb];
                // kaleiNb comes from a [0, 5) draw cut to a whole number, so it is 0 to 4.
                EXPECT_TRUE(nb >= 0 && nb <= 4 && nb == std::trunc(nb)) << nb;
                for (int i = 0; i < NB_PARAMETERS; i++) {
                    const bool eased = i == P::mediaRotZ || i == P::mediaZ || i == P::kalei;
                    // Type 0 alone eases three slots by setting their rate to 0.3. Every other
                    // rate keeps the 0.5 fill.
                    ASSERT_EQ(a->parameterRates[i], eased ? 0.3f : 0.5f) << i;
                }
            } else {
                for (int i = 0; i < NB_PARAMETERS; i++) ASSERT_EQ(a->parameterRates[i], 0.5f) << i;
            }
            if (type == 1) {
                expectCommonStep(*a, {P::pert, P::skewAmp});
                for (int slot : {P::sobel, P::pert, P::skewAmp}) EXPECT_TRUE(t[slot] >= 0 && t[slot] < 1) << slot;
                EXPECT_GE(t[P::pertEvoAuto], 0);
                EXPECT_LT(t[P::pertEvoAuto], 0.2f);
                EXPECT_GE(t[P::pertFreq], 1);
                EXPECT_LT(t[P::pertFreq], 10);
                // sobel is a draw times a truncated [0, 2) draw, so it is exactly 0 whenever the
                // second draw falls below 1.
                zeroSobel += t[P::sobel] == 0;
            }
            if (type == 2) {
                expectCommonStep(*a, {P::reTint, P::hueShift, P::pert, P::displaceAmp, P::nFreeze});
                for (int slot : {P::hue, P::reTint, P::hueShift, P::sobel, P::pert, P::displaceAmp,
                                 P::displaceProba})
                    EXPECT_TRUE(t[slot] >= 0 && t[slot] < 1) << slot;
                // A [0, 2) draw cut to a whole number, so only 0 or 1.
                EXPECT_TRUE(t[P::hueShiftCrazy] == 0 || t[P::hueShiftCrazy] == 1);
                // nFreeze is a [0, 6) draw times a 0-or-1 factor.
                EXPECT_TRUE(t[P::nFreeze] >= 0 && t[P::nFreeze] < 6);
                zeroNFreeze += t[P::nFreeze] == 0;
            }
        }
    }
    // each "a x truncate(b)" is 0 with even odds
    EXPECT_GT(zeroSobel, runs * 4 / 10);
    // With 400 runs, about 200 zeros are expected for each. The bounds 160 and 240 allow for
    // chance.
    EXPECT_LT(zeroSobel, runs * 6 / 10);
    EXPECT_GT(zeroNFreeze, runs * 4 / 10);
    EXPECT_LT(zeroNFreeze, runs * 6 / 10);
}

TEST(NiceRandom, TypeZeroAddsToTheCurrentRotationTarget) {
    auto a = makeApp();
    a->initParameters();
    a->parameterTargets[P::mediaRotZ] = 50;
    // each call draws mediaRotZ, mediaZ, omg3D2Dist, omg3D2Rotation, kalei, kaleiNb
    auto rotationOffset = [] {
        // Mirrors the six draws of one type-0 call, so two calls of the lambda step the generator
        // exactly as two applyNiceRandom calls do and yield each call's rotation offset.
        const float offset = ofRandom(-120, 120);
        ofRandom(0, 0.3f);
        ofRandom(0.5f, 1);
        ofRandom(0, 12);
        ofRandom(0, 1);
        ofRandom(0, 5);
        return offset;
    };
    ofSeedRandom(3);
    const float first = rotationOffset();
    const float second = rotationOffset();

    ofSeedRandom(3);
    applyNiceRandom(*a, 0);
    // The offset is added to the current target of 50, not to a default.
    EXPECT_FLOAT_EQ(a->parameterTargets[P::mediaRotZ], 50 + first);
    applyNiceRandom(*a, 0);
    // The second call starts from the first call's result, so offsets accumulate.
    EXPECT_FLOAT_EQ(a->parameterTargets[P::mediaRotZ], 50 + first + second);
}

TEST(NiceRandom, DrawsFollowTheGivenOrder) {
    // type 1: sobel (a, b), pert (a, b), pertEvoAuto, pertFreq, skewAmp (a, b)
    ofSeedRandom(11);
    float d[8];
    d[0] = ofRandom(0, 1);
    d[1] = ofRandom(0, 2);
    d[2] = ofRandom(0, 1);
    d[3] = ofRandom(0, 2);
    d[4] = ofRandom(0, 0.2f);
    d[5] = ofRandom(1, 10);
    d[6] = ofRandom(0, 1);
    d[7] = ofRandom(0, 2);
    auto a = makeApp();
    ofSeedRandom(11);
    applyNiceRandom(*a, 1);
    // Exact equality holds because the same float draws and the same truncation are repeated here
    // in the same order.
    EXPECT_EQ(a->parameterTargets[P::sobel], d[0] * std::trunc(d[1]));
    EXPECT_EQ(a->parameterTargets[P::pert], d[2] * std::trunc(d[3]));
    EXPECT_EQ(a->parameterTargets[P::pertEvoAuto], d[4]);
    EXPECT_EQ(a->parameterTargets[P::pertFreq], d[5]);
    EXPECT_EQ(a->parameterTargets[P::skewAmp], d[6] * std::trunc(d[7]));

    // type 2 ends with displaceProba = r^3 and nFreeze = m x truncate(b), m before b
    ofSeedRandom(12);
    // The draws of type 2 before the last three are taken only to advance the generator to the
    // same point.
    ofRandom(0, 1);  // hue
    ofRandom(0, 1);  // reTint
    ofRandom(0, 1);  // hueShift
    ofRandom(0, 2);  // hueShiftCrazy
    for (int i = 0; i < 3; i++) {  // sobel, pert, displaceAmp
        ofRandom(0, 1);
        ofRandom(0, 2);
    }
    const float r = ofRandom(0, 1);
    const float m = ofRandom(0, 6);
    const float b = ofRandom(0, 2);
    ofSeedRandom(12);
    applyNiceRandom(*a, 2);
    // Cubing a [0, 1) draw keeps displaceProba in [0, 1) but makes small values more likely.
    EXPECT_EQ(a->parameterTargets[P::displaceProba], r * r * r);
    EXPECT_EQ(a->parameterTargets[P::nFreeze], m * std::trunc(b));
}

// ---------------------------------------------------------------------------------------------------
// doStressTest

TEST(StressTest, OffOrAtRateZeroNeverWrites) {
    auto a = makeApp();
    // fillBanks runs after initParameters, so both stress controls are then set explicitly below.
    a->initParameters();
    fillBanks(*a, kSentinel, kSentinel, 1);
    ofSeedRandom(5);
    a->parameterValues[P::stressTest] = 0;
    a->parameterValues[P::stressTestRate] = 1;
    for (int i = 0; i < 200; i++) stressTestStep(*a);
    const float next = ofRandom(1);
    ofSeedRandom(5);
    // With the switch at 0, the step returns before any draw.
    EXPECT_EQ(next, ofRandom(1)) << "a stopped stress test draws nothing";

    // With the switch on, a rate of zero, a negative rate or NaN must still produce no writes over
    // 2000 steps.
    for (float rate : {0.0f, -1.0f, kNaN}) {
        a->parameterValues[P::stressTest] = 1;
        a->parameterValues[P::stressTestRate] = rate;
        for (int i = 0; i < 2000; i++) stressTestStep(*a);
    }
    // The two stress controls are skipped because the loop above set their values itself.
    for (int i = 0; i < NB_PARAMETERS; i++)
        if (i != P::stressTest && i != P::stressTestRate) {
            ASSERT_EQ(a->parameterTargets[i], kSentinel) << i;
        }
    for (int i = 0; i < NB_PARAMETERS; i++)
        if (i != P::stressTest && i != P::stressTestRate) {
            ASSERT_EQ(a->parameterValues[i], kSentinel) << i;
        }
}

TEST(StressTest, AtRateOneWritesEveryPickThatIsNotExcluded) {
    auto a = makeApp();
    fillBanks(*a, kSentinel, kSentinel, 1);
    a->parameterValues[P::stressTest] = 1;
    a->parameterValues[P::stressTestRate] = 1;
    // Targets of the controls are set too, so the check that they stay 1 covers both banks.
    a->parameterTargets[P::stressTest] = 1;
    a->parameterTargets[P::stressTestRate] = 1;
    int writes = 0, zeros = 0;
    const int steps = 3000;
    for (int step = 0; step < steps; step++) {
        ofSeedRandom(step);
        // Reseeding with the same step number lets k predict the slot the step picks with its
        // first draw.
        const int k = truncToInt(ofRandom(NB_PARAMETERS));
        ofSeedRandom(step);
        stressTestStep(*a);
        for (int i = 0; i < NB_PARAMETERS; i++) {
            // Only a picked slot that may be written is skipped here. An excluded pick must leave
            // every slot unchanged.
            if (i == k && !a->isRandomExcluded(k)) continue;
            ASSERT_EQ(a->parameterTargets[i], i == P::stressTest || i == P::stressTestRate ? 1 : kSentinel)
                << "step " << step << " slot " << i;
            ASSERT_EQ(a->parameterValues[i], i == P::stressTest || i == P::stressTestRate ? 1 : kSentinel);
        }
        if (!a->isRandomExcluded(k)) {
            const float t = a->parameterTargets[k];
            // A written target lies in [0, 1), and the value in the same slot keeps the sentinel.
            ASSERT_TRUE(t >= 0 && t < 1) << "step " << step << " slot " << k << " target " << t;
            ASSERT_EQ(a->parameterValues[k], kSentinel) << "only the target moves";
            writes++;
            zeros += t == 0;
            // The target is reset so that the next step's check starts from a bank holding only
            // the sentinel.
            a->parameterTargets[k] = kSentinel;
        }
    }
    // about 244 picks in 350 fall outside the excluded slots, and half of the writes are 0
    EXPECT_GT(writes, steps * 6 / 10);
    EXPECT_LT(writes, steps * 8 / 10);
    EXPECT_GT(zeros, writes * 4 / 10);
    EXPECT_LT(zeros, writes * 6 / 10);
}

TEST(StressTest, ANonZeroSwitchOfAnyKindRuns) {
    // the switch is only tested against 0: negative and huge values run the stress test too
    for (float on : {-1.0f, 1e9f, 0.5f}) {
        auto a = makeApp();
        fillBanks(*a, kSentinel, kSentinel, 1);
        a->parameterValues[P::stressTest] = on;
        a->parameterValues[P::stressTestRate] = 1;
        int changed = 0;
        ofSeedRandom(1);
        for (int step = 0; step < 100; step++) stressTestStep(*a);
        // Counts targets no longer at the sentinel. At rate 1 about 70 of the 100 steps write, so
        // more than 20 distinct slots should change even with repeated picks.
        for (int i = 0; i < NB_PARAMETERS; i++) changed += a->parameterTargets[i] != kSentinel;
        EXPECT_GT(changed, 20) << on;
    }
}

}  // namespace
