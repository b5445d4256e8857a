// Application core without a window: configuration, window geometry, per-frame update, scene layers.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fxShared.h"
#include "kit/ofMemory.h"
#include "memoryMappings.h"
#include "sizeLimits.h"
#include "stderrCapture.h"
#include "tarvionex.h"
#include "testApp.h"
#include "terminalText.h"
#include "tempFolder.h"
#include "testScene.h"

namespace {

// Sizes are weighed against the memory the process can get: tests fix that amount, so that they
// decide the same on every machine.
class FixedMemory {
public:
    // Sets the memory figure that size checks weigh against for as long as this object lives; the
    // constructor and the destructor are the only members.
    explicit FixedMemory(uint64_t bytes) { setAvailableMemoryForTest(bytes); }
    // Hands 0 back on destruction, so the fixed amount ends with the scope. That lets a test fix 3
    // GB in an inner block and 2 GB after it, as the resolution test below does.
    ~FixedMemory() { setAvailableMemoryForTest(0); }
};
// Binary gigabytes: 8 * GB is 8,589,934,592 bytes, which needs the 64-bit unsigned type.
const uint64_t GB = 1024ull * 1024 * 1024;

// True when text holds a byte that a terminal takes as a control (anything below a blank but a line
// feed, and DEL).
bool holdsControlBytes(const std::string& text) {
    // Reading each byte as unsigned char keeps 0x80..0xff above 0x20. With a signed char they
    // would turn negative and every UTF-8 byte would count as a control.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
    return false;
}

// ------------------------------------------------------------------------------------------------
// Configuration

struct ConfigCase {
    const char* text;
    bool live, dual;
    int renderW, renderH;
    float outW, outH;
};

// Each row loads one text into a new object while memory is fixed at 8 GB. Render and canvas sizes
// must always agree; output sizes may differ. The default is 1280x720. Rows show that order
// matters: width after resolution gives output 2560 over a 1920 render, while a later resolution
// resets width. A blank after the key hides it ("live_mode ,1"), but a blank before the value does
// not. "dual_display,2" counts as on and "live_mode,yes" does not. Extra text such as "x3" is
// ignored, and a lone "1920" is refused.
TEST(Config, TableOfTexts) {
    FixedMemory memory(8 * GB);
    const ConfigCase cases[] = {
        {"live_mode,1\r\ndual_display,1\r\nresolution,1920x1080\r\n", true, true, 1920, 1080, 1920, 1080},
        {"resolution,native\nwidth,native\n", false, false, 1280, 720, 1280, 720},
        {"resolution,1920\n", false, false, 1280, 720, 1280, 720},
        {"resolution,1920x1080x3\n", false, false, 1920, 1080, 1920, 1080},
        {"resolution,1920x1080\nwidth,2560\n", false, false, 1920, 1080, 2560, 1080},
        {"width,2560\nresolution,1920x1080\n", false, false, 1920, 1080, 1920, 1080},
        {"live_mode ,1\n", false, false, 1280, 720, 1280, 720},
        {"live_mode, 1\n", true, false, 1280, 720, 1280, 720},
        {"live_mode,yes\ndual_display,2\n", false, true, 1280, 720, 1280, 720},
        // sizes that no window or buffer can have keep the previous ones
        {"resolution,0x0\n", false, false, 1280, 720, 1280, 720},
        {"resolution,-640x480\n", false, false, 1280, 720, 1280, 720},
        {"resolution,100000x720\n", false, false, 1280, 720, 1280, 720},
        {"resolution,axb\nwidth,huge\nheight,-3\n", false, false, 1280, 720, 1280, 720},
        {"resolution,800x600\nwidth,0\n", false, false, 800, 600, 800, 600},
        // beyond the texture limit, or more buffers than the memory holds (16384: 41 GB, 8192: 10 GB)
        {"resolution,16385x720\n", false, false, 1280, 720, 1280, 720},
        {"resolution,16384x16384\n", false, false, 1280, 720, 1280, 720},
        {"resolution,8192x8192\n", false, false, 1280, 720, 1280, 720},
        {"resolution,3840x2160\n", false, false, 3840, 2160, 3840, 2160},
        {"width,16384\nheight,16384\n", false, false, 1280, 720, 16384, 16384},
        {"width,16385\n", false, false, 1280, 720, 1280, 720},
        {"resolution,1920x1080\nresolution,16384x16384\n", false, false, 1920, 1080, 1920, 1080},
        {"", false, false, 1280, 720, 1280, 720},
        {"\n\n,,,\nnothing\n\x01\x02,\xff\n", false, false, 1280, 720, 1280, 720},
    };
    // SCOPED_TRACE prints the config text with any failure, so a failing row can be told apart
    // from the others.
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.text);
        tarvionex a;
        a.loadConfigText(c.text);
        EXPECT_EQ(a.liveMode, c.live);
        EXPECT_EQ(a.dualDisplay, c.dual);
        EXPECT_EQ(a.renderWidth, c.renderW);
        EXPECT_EQ(a.renderHeight, c.renderH);
        // The canvas follows the render size in every row, including rows where width or height
        // set a different output size.
        EXPECT_EQ(a.canvasWidth, c.renderW);
        EXPECT_EQ(a.canvasHeight, c.renderH);
        // The width and height keys only touch the output size. 16384x16384 passes there, although
        // the same size is refused as a render size for memory. Only 16385 and above are refused
        // for output.
        EXPECT_FLOAT_EQ(a.outputWidth, c.outW);
        EXPECT_FLOAT_EQ(a.outputHeight, c.outH);
    }
}

// Five entries, three refusals: 0x0, width 100000 and 16384x16384 each print one line. height,720
// and resolution,native print nothing. The memory line quotes the estimate and the free amount.
TEST(Config, RefusedSizesPrintOneLineEach) {
    FixedMemory memory(8 * GB);
    tarvionex a;
    std::stringstream out;
    // cout is pointed at a local buffer to catch what loading prints. It is restored two lines
    // down, before the assertions; otherwise cout would keep writing into out after the test
    // returns and out is destroyed.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    a.loadConfigText("resolution,0x0\nwidth,100000\nheight,720\nresolution,native\nresolution,16384x16384\n");
    std::cout.rdbuf(old);
    std::string text = out.str();
    // Counting line feeds checks the one-line-per-refusal rule: extra messages, or a value that
    // broke across lines, would change the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_NE(text.find("resolution,0x0"), std::string::npos);
    EXPECT_NE(text.find("width,100000"), std::string::npos);
    EXPECT_NE(text.find("1..16384"), std::string::npos) << "the line says the texture limit";
    EXPECT_NE(text.find("resolution,16384x16384 refused (it needs about 41 GB of memory, 8.0 GB are free)"),
              std::string::npos)
        << text;
}

// A refused value is shown with its control bytes escaped: a NUL, a bell, an escape sequence that
// clears the screen or sets the terminal title, a carriage return that would overwrite the line.
TEST(Config, RefusedValuesReachTheTerminalEscaped) {
    // The NUL is added as its own std::string because a literal would end at it when it is turned
    // into a string. "\x9b" and "1m" are split so that the 1 is not read as one more hex digit of
    // the escape.
    const std::string config = std::string("resolution,\x1b[2J\x1b]0;owned\x07") + std::string(1, '\0') +
                               "x5\nwidth,-1\x1b[31m\x7f\\\nheight,0\xc2\x9b" + "1m\xff\n";
    tarvionex a;
    std::stringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    a.loadConfigText(config);
    std::cout.rdbuf(old);
    const std::string text = out.str();
    // Three lines, one for each key's refused value. Besides the C0 and DEL checks, the raw
    // two-byte UTF-8 form of the C1 control sequence introducer must not survive either.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_FALSE(holdsControlBytes(text)) << text;
    // holdsControlBytes checks single bytes only, so the encoded C1 introducer (0xc2 0x9b) is
    // searched for separately.
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << "the 8-bit control sequence introducer in UTF-8";
    // Expected form: each control byte becomes a lowercase \xNN with two hex digits, the NUL
    // included. Everything between stays as text.
    EXPECT_NE(text.find("resolution,\\x1b[2J\\x1b]0;owned\\x07\\x00x5 refused"), std::string::npos) << text;
    // A backslash in the value comes out doubled, so an escaped \x1b in the output cannot be
    // mistaken for a literal backslash followed by x1b in the input.
    EXPECT_NE(text.find("width,-1\\x1b[31m\\x7f\\\\ refused"), std::string::npos) << text;
    EXPECT_NE(text.find("height,0\\xc2\\x9b1m\\xff refused"), std::string::npos) << text;
}

// printableText has two modes. By default it escapes line feed, tab and carriage return, and
// doubles backslashes. With true, line feed and tab stay raw and backslashes stay single, while
// carriage return is still escaped. Well-formed UTF-8 passes in both modes, the no-break space
// U+00A0 included. A C1 control, a truncated sequence, an overlong form, an encoded surrogate, a
// code point past U+10FFFF or a lone 0xff is escaped byte by byte.
TEST(TerminalText, EscapesWhatATerminalWouldObey) {
    struct Case {
        std::string in, value, message;
    };
    const Case cases[] = {
        {"plain 1920x1080", "plain 1920x1080", "plain 1920x1080"},
        {"", "", ""},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
        {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {"line\nnext\ttab\r", "line\\x0anext\\x09tab\\x0d", "line\nnext\ttab\\x0d"},
        {"back\\slash", "back\\\\slash", "back\\slash"},
        {"\x7f", "\\x7f", "\\x7f"},
        // UTF-8 text stays readable; C1 controls, broken and overlong sequences do not pass
        {"r\xc3\xa9solution \xe2\x88\x9e \xf0\x9d\x9b\x95", "r\xc3\xa9solution \xe2\x88\x9e \xf0\x9d\x9b\x95",
         "r\xc3\xa9solution \xe2\x88\x9e \xf0\x9d\x9b\x95"},
        {"\xc2\x9b", "\\xc2\\x9b", "\\xc2\\x9b"},
        {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        {"\xe2\x82", "\\xe2\\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xff", "\\xff", "\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(printableText(c.in), c.value);
        // The second call is the message mode, used where a line may span rows but must not move
        // the cursor back.
        EXPECT_EQ(printableText(c.in, true), c.message);
    }
}

// The enforce_MIDI value is split on commas into device names, each entered as false. macro_path
// keeps its trailing blank untrimmed, the colon list of map files is stored as one text, and fp
// stores a parameter name.
TEST(Config, TextKeys) {
    tarvionex a;
    a.loadConfigText("enforce_MIDI,APC Key 25,BCF2000\nmacro_path,foo/ \nMIDIMap,a.csv:b.csv\nfp,tintHue\n");
    ASSERT_EQ(a.midiDevices.size(), 2u);
    EXPECT_FALSE(a.midiDevices.at("APC Key 25"));
    EXPECT_FALSE(a.midiDevices.at("BCF2000"));
    EXPECT_EQ(a.macroFolder, "foo/ ");
    EXPECT_EQ(a.midiMapList, "a.csv:b.csv");
    EXPECT_EQ(a.featuredParameterName, "tintHue");

    tarvionex b;
    // An empty macro_path value yields an empty folder rather than being skipped.
    b.loadConfigText("macro_path,\n");
    EXPECT_EQ(b.macroFolder, "");
    // With no MIDIMap key, the map list keeps "MIDIMap.csv".
    EXPECT_EQ(b.midiMapList, "MIDIMap.csv");
}

// ------------------------------------------------------------------------------------------------
// Window geometry

TEST(WindowGeometry, Cases) {
    struct Case {
        int monitors;
        bool dual, preview, mirror, live;
        float w, h;
        int expW, expH;
        bool move;
        int x;
        bool dualAfter;
    };
    const Case cases[] = {
        {1, true, true, true, false, 1280, 720, 1280, 720, false, 0, false},
        {2, true, true, true, false, 1280, 720, 3360, 720, true, -2560, true},
        {2, true, true, false, false, 1280, 720, 2080, 720, true, -1280, true},
        {2, true, false, false, false, 1280, 720, 1280, 720, true, -1280, true},
        {2, false, true, true, true, 1280, 720, 1280, 720, true, 0, false},
        {2, true, true, true, true, 1280, 720, 3360, 720, true, -2560, true},
        {3, false, true, true, false, 1920, 1080, 1920, 1080, false, 0, false},
    };
    for (const Case& c : cases) {
        bool dual = c.dual;
        // dual is passed as a variable because the call may clear it: one monitor turns a dual
        // request off, and it stays off when it was not asked for. The last argument enters the
        // width: 3360 = 1280 + 1280 + 800 with mirror, 2080 = 1280 + 800 without it, and just 1280
        // with neither preview nor mirror.
        WindowGeometry g = tarvionex::computeWindowGeometry(c.monitors, dual, c.preview, c.mirror, c.live, c.w, c.h,
                                                            800);
        EXPECT_EQ(g.width, c.expW);
        EXPECT_EQ(g.height, c.expH);
        EXPECT_EQ(g.move, c.move);
        if (c.move) {
            // x is only meaningful when the window moves. The shifts follow the widths: -2560 with
            // a mirror, -1280 without, and 0 for a live window without dual. y is always 0.
            EXPECT_EQ(g.x, c.x);
        }
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(dual, c.dualAfter);
    }
}

// ------------------------------------------------------------------------------------------------
// Guru texts

TEST(GuruText, Splitting) {
    using V = std::vector<std::string>;
    // CR and LF both split, and splitting keeps empty pieces. A trailing separator yields an empty
    // last line, and an empty text yields one empty line rather than none.
    EXPECT_EQ(tarvionex::splitGuruText("a\rb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(tarvionex::splitGuruText("one\n"), (V{"one", ""}));
    EXPECT_EQ(tarvionex::splitGuruText("one"), (V{"one"}));
    EXPECT_EQ(tarvionex::splitGuruText(""), (V{""}));
    EXPECT_EQ(tarvionex::splitGuruText("a\n\nb"), (V{"a", "", "b"}));
}

// ------------------------------------------------------------------------------------------------
// Per-frame update

TEST(Update, EasingRule) {
    auto a = freshApp();
    const int s = P::hue;
    struct Step {
        float rate, start, target;
        std::vector<float> expected;
    };
    // Each update moves the value by rate times the remaining distance. Rate 0.5 from 0 toward 1
    // gives 0.5, then 0.75. Rate 1.5 overshoots to 1.5, then 1.5 + 1.5 * (1 - 1.5) = 0.75. Rate 1
    // lands at once, and rate 0 never moves.
    const Step steps[] = {
        {1, 0, 1, {1, 1}},
        {0, 0.2f, 1, {0.2f, 0.2f}},
        {0.5f, 0, 1, {0.5f, 0.75f}},
        {1.5f, 0, 1, {1.5f, 0.75f}},
    };
    for (const Step& st : steps) {
        a->parameterRates[s] = st.rate;
        // Value, target and rate are reset for every row, so no row starts from where the previous
        // one ended.
        a->parameterValues[s] = st.start;
        a->parameterTargets[s] = st.target;
        for (float e : st.expected) {
            a->update();
            EXPECT_FLOAT_EQ(a->parameterValues[s], e) << "rate " << st.rate;
        }
    }
    // a tiny result is exactly 0
    a->parameterRates[s] = 0.5f;
    // 0.0000015 halfway to 0 is 0.00000075, under the 0.000001 threshold, so it snaps to exactly
    // 0.
    a->parameterValues[s] = 0.0000015f;
    a->parameterTargets[s] = 0;
    a->update();
    EXPECT_EQ(a->parameterValues[s], 0.0f);
    // the float nearest 0.000001 lies just below it, so it counts as tiny too; the next float does not
    for (float sign : {1.0f, -1.0f}) {
        // With rate 1 the value lands on the target in one update. Targets of plus or minus
        // 0.000001f snap to 0, while the next float away from zero is kept, in both signs.
        a->parameterRates[s] = 1;
        a->parameterValues[s] = 0;
        a->parameterTargets[s] = sign * 0.000001f;
        a->update();
        EXPECT_EQ(a->parameterValues[s], 0.0f) << sign;
        const float above = std::nextafter(0.000001f, 1.0f);
        a->parameterTargets[s] = sign * above;
        a->update();
        EXPECT_EQ(a->parameterValues[s], sign * above) << sign;
    }
}

TEST(Update, OutsideNumbersNeverStick) {
    auto a = freshApp();
    const int s = P::hue;
    const float inf = INFINITY;
    struct Case {
        float value, target, rate;
    };
    // Every row would blow up under the plain rule. A rate of 5 or -3 multiplies the remaining
    // distance by 4 each frame, passing the float range within about 64 frames. NaN in value,
    // target or rate spreads, and 1e30 times 1e30 overflows. After 200 frames each value must
    // still be finite.
    const Case cases[] = {{0, NAN, 1}, {NAN, 0.5f, 0.5f}, {0, 1, 5}, {0, 1, -3}, {0, 1, NAN}, {0, inf, 1}, {0, 1e30f, 1e30f}};
    for (const Case& c : cases) {
        a->parameterValues[s] = c.value;
        a->parameterTargets[s] = c.target;
        a->parameterRates[s] = c.rate;
        for (int i = 0; i < 200; i++) a->update();
        EXPECT_TRUE(std::isfinite(a->parameterValues[s])) << c.value << " " << c.target << " " << c.rate;
    }
    // once the target is sane again, the value reaches it
    a->parameterTargets[s] = 0.25f;
    // The same slot is reused after the bad rows, so this proves no NaN or infinity stayed in its
    // state. Two updates are given.
    a->parameterRates[s] = 1;
    a->update();
    a->update();
    EXPECT_FLOAT_EQ(a->parameterValues[s], 0.25f);
}

TEST(Update, CrossFadeBlendsStartAndTarget) {
    auto a = freshApp();
    // Time is set by hand in microseconds, so the fade's pace depends only on these numbers and
    // not on the wall clock.
    ofSetElapsedTimeOverride(0);
    const int s = P::hue;
    a->parameterValues[s] = 0;
    a->fadeStartValues[s] = 0;
    a->parameterTargets[s] = 1;
    a->parameterRates[s] = 0;  // ignored while fading
    a->fadeDuration = 2;
    a->fadeProgress = 0;
    a->fadeStartMicros = 0;
    int steps = 0;
    // The 1000-step cap stops the loop if progress never reaches 1.
    while (a->fadeProgress < 1 && steps < 1000) {
        steps++;
        // Frames 40,000 microseconds apart make 25 per second. A 2-second fade therefore takes 50
        // frames, and frame 25 falls at 1 second, which is progress 0.5.
        ofSetElapsedTimeOverride(steps * 40000);  // 25 frames a second
        a->update();
        EXPECT_NEAR(a->parameterValues[s], a->fadeProgress * a->parameterTargets[s], 1e-5);
        // With start 0, the value is progress times target. Raising the target to 2 at the
        // midpoint makes the very next check expect progress times 2, with no lag.
        if (steps == 25) {
            EXPECT_FLOAT_EQ(a->fadeProgress, 0.5f);
            // a target changed mid-fade is followed at once
            a->parameterTargets[s] = 2;
        }
    }
    EXPECT_EQ(steps, 50);
    ofSetElapsedTimeOverride(-1);
}

// A fade of one second driven by frames of uneven length: the progress is the share of the second
// gone by, never above 1, and the first update at or past the second puts every value on its target
// exactly, also where the easing rate is 0 (the values then stay there).
TEST(Update, CrossFadeEndsOnTimeOnTheTargetsWithUnevenFrames) {
    auto a = freshApp();
    // The measured rate is forced to 12 while the frames below arrive at other paces. A progress
    // computed from frame counts or measured fps would then drift from elapsed time.
    ofSetMeasuredFrameRateOverride(12);  // what the kit measures has no say in the pace
    const int hue = P::hue, scale = P::scale, gamma = P::gamma;
    const float start[] = {0.1f, 0.7f, 3.0f}, target[] = {0.5f, 0.2f, -1.3f};
    const int slots[] = {hue, scale, gamma};
    for (int k = 0; k < 3; k++) {
        // Hue gets easing rate 0 and the others 0.3, so both cases are covered after the end: the
        // values must stay on their targets whatever the rate.
        a->parameterValues[slots[k]] = a->fadeStartValues[slots[k]] = start[k];
        a->parameterTargets[slots[k]] = target[k];
        a->parameterRates[slots[k]] = k == 0 ? 0.0f : 0.3f;
    }
    const int64_t t0 = 7000000;
    a->fadeDuration = 1;
    a->fadeProgress = 0;
    a->fadeStartMicros = t0;
    // The frames sum to 999,999 microseconds after the eighth-to-last entry. The single
    // 1-microsecond frame then lands exactly on 1 second, and two more frames run past it, to
    // 1,433,000.
    const int64_t frames[] = {16000, 130000, 8000, 250000, 41000, 300000, 90000, 151000, 13999, 1, 400000, 33000};
    int64_t t = t0;
    bool ended = false;
    for (int64_t frame : frames) {
        t += frame;
        ofSetElapsedTimeOverride(t);
        a->update();
        // The expected share is clamped at 1, because elapsed time keeps growing after the fade
        // ends while progress must not.
        const double share = std::min(1.0, static_cast<double>(t - t0) / 1e6);
        // Exact progress is only checked up to and including the frame that ends the fade. After
        // that the check is only that progress is at most 1.
        if (!ended) {
            EXPECT_FLOAT_EQ(a->fadeProgress, static_cast<float>(share)) << t - t0;
        }
        EXPECT_LE(a->fadeProgress, 1.0f);
        for (int k = 0; k < 3; k++) {
            if (share < 1) {
                EXPECT_NEAR(a->parameterValues[slots[k]], (1 - share) * start[k] + share * target[k], 1e-5) << t - t0;
            } else {
                // Exact equality, not nearness: the end frame must put the target itself in place,
                // not a blend that rounds near it.
                EXPECT_EQ(a->parameterValues[slots[k]], target[k]) << k << " at " << t - t0;
            }
        }
        ended = share >= 1;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(a->fadeProgress, 1.0f);
    ofSetElapsedTimeOverride(-1);
    ofSetMeasuredFrameRateOverride(0);
}

TEST(Update, FrameRateCap) {
    struct Case {
        float frameRate, cap;
    };
    // The cap is the frame rate clamped to 1..60: 75 becomes 60, 0 and -5 become 1, and in-range
    // values such as 29.9 pass unchanged.
    const Case cases[] = {{30, 30}, {75, 60}, {29.9f, 29.9f}, {0, 1}, {-5, 1}};
    for (const Case& c : cases) {
        auto a = freshApp();
        a->parameterValues[P::frameRate] = a->parameterTargets[P::frameRate] = c.frameRate;
        a->update();
        EXPECT_FLOAT_EQ(a->frameRateCap, c.cap) << c.frameRate;
    }
    // A fresh app is made for every row, so no cap carries over. This last one first sets 40, then
    // feeds NaN, and the cap must keep 40.
    auto a = freshApp();
    a->parameterValues[P::frameRate] = 40;
    a->parameterTargets[P::frameRate] = 40;
    a->update();
    a->parameterValues[P::frameRate] = NAN;
    a->parameterTargets[P::frameRate] = NAN;
    a->update();
    EXPECT_FLOAT_EQ(a->frameRateCap, 40);
}

TEST(Update, Triggers) {
    // A fixed seed makes the random targets repeat from run to run. The bounds below must hold in
    // all 20 rounds.
    ofSeedRandom(7);
    for (int round = 0; round < 20; round++) {
        auto a = freshApp();
        a->parameterValues[P::randomJump] = a->parameterTargets[P::randomJump] = 0.5f;
        a->parameterValues[P::mediaZ] = a->parameterTargets[P::mediaZ] = 0.2f;
        a->parameterValues[P::speed] = a->parameterTargets[P::speed] = 0.1f;
        a->update();
        // A jump acts once: one update clears both its value and its target.
        EXPECT_EQ(a->parameterValues[P::randomJump], 0);
        EXPECT_EQ(a->parameterTargets[P::randomJump], 0);
        // The jump sets the two position rates to the speed value and picks targets within plus or
        // minus the mediaZ value, 0.2.
        EXPECT_FLOAT_EQ(a->parameterRates[P::mediaX], 0.1f);
        EXPECT_FLOAT_EQ(a->parameterRates[P::mediaY], 0.1f);
        EXPECT_LE(std::fabs(a->parameterTargets[P::mediaX]), 0.2f);
        EXPECT_LE(std::fabs(a->parameterTargets[P::mediaY]), 0.2f);
    }
    // macro target 2.7 calls the canned look 1, which sets pertFreq in 1..10
    auto a = freshApp();
    // The macro trigger works like the jump: after one update both value and target are 0, and its
    // effect shows in the pertFreq target.
    a->parameterTargets[P::macro] = 2.7f;
    a->update();
    EXPECT_EQ(a->parameterTargets[P::macro], 0);
    EXPECT_EQ(a->parameterValues[P::macro], 0);
    EXPECT_GE(a->parameterTargets[P::pertFreq], 1);
    EXPECT_LT(a->parameterTargets[P::pertFreq], 10);
    // huge and undefined triggers do not crash and are cleared
    for (float t : {1e30f, NAN, INFINITY}) {
        // The same app is reused. Values beyond any look number, or not numbers at all, must still
        // leave the macro value cleared.
        a->parameterTargets[P::macro] = t;
        a->update();
        EXPECT_EQ(a->parameterValues[P::macro], 0);
    }
}

TEST(Update, RandomTint) {
    ofSeedRandom(3);
    auto a = freshApp();
    a->parameterValues[P::randomTint] = a->parameterTargets[P::randomTint] = 1;
    // With tint mode below 0, each update either leaves hue at 0 or puts it at -0.5. Over 200
    // updates with seed 3, the low end must come up more than 50 and fewer than 150 times.
    a->parameterTargets[P::tintMode] = -1;
    a->parameterTargets[P::hue] = 0;
    int atLowEnd = 0;
    for (int i = 0; i < 200; i++) {
        a->update();
        EXPECT_FLOAT_EQ(a->parameterValues[P::tintAmp], 1);
        EXPECT_GE(a->parameterValues[P::hue], -0.5f);
        EXPECT_LE(a->parameterValues[P::hue], 0.0f);
        if (a->parameterValues[P::hue] == -0.5f) atLowEnd++;
    }
    EXPECT_GT(atLowEnd, 50);
    EXPECT_LT(atLowEnd, 150);

    // Tint mode 0 with random tint still on: saturation and tint amplitude are forced to 0 despite
    // the 0.8 saturation target, while hue follows its own target.
    a->parameterTargets[P::tintMode] = 0;
    a->parameterTargets[P::hue] = 0.3f;
    a->parameterTargets[P::saturation] = 0.8f;
    a->update();
    EXPECT_EQ(a->parameterValues[P::saturation], 0);
    EXPECT_EQ(a->parameterValues[P::tintAmp], 0);
    EXPECT_FLOAT_EQ(a->parameterValues[P::hue], 0.3f);
}

TEST(Update, PausedKeepsEverything) {
    auto a = freshApp();
    // While paused, an update neither eases values nor drains the macro queue. The one entry that
    // loadMacro queued must still be there.
    a->paused = true;
    a->parameterTargets[P::hue] = 0.7f;
    a->loadMacro("./some.xml");
    a->update();
    EXPECT_EQ(a->parameterValues[P::hue], 0);
    // Once unpaused, a single update brings hue to 0.7 and empties the queue.
    EXPECT_EQ(a->macroQueue.size(), 1u);
    a->paused = false;
    a->update();
    EXPECT_FLOAT_EQ(a->parameterValues[P::hue], 0.7f);
    EXPECT_TRUE(a->macroQueue.empty());
}

// ------------------------------------------------------------------------------------------------
// Scene layers

struct Calls {
    // Shared by every scene of a test, so their setup and exit calls show up in one log in the
    // order they ran.
    std::vector<std::string> log;
};

class RecordingScene : public TestScene {
public:
    RecordingScene(AbstractApp* app, const std::string& n, Calls* calls) : TestScene(app, n), calls(calls) {}
    void setup() override {
        calls->log.push_back(name + ".setup");
        // The call is logged before the throw, so a test still sees that setup was reached.
        if (throwOnSetup) throw std::runtime_error("setup failed");
    }
    void exit() override { calls->log.push_back(name + ".exit"); }
    // Updates are counted but not logged, so the per-frame loop does not fill the log.
    void update() override { updates++; }
    Calls* calls;
    int updates = 0;
    bool throwOnSetup = false;
};

class Layers : public ::testing::Test {
protected:
    // Every test gets a fresh app and five recording scenes that the fixture owns.
    void SetUp() override {
        a = freshApp();
        feedback.reset(new RecordingScene(a.get(), "feedback", &calls));
        cinema.reset(new RecordingScene(a.get(), "cinema", &calls));
        draw.reset(new RecordingScene(a.get(), "draw", &calls));
        print.reset(new RecordingScene(a.get(), "print", &calls));
        lines.reset(new RecordingScene(a.get(), "lines", &calls));
    }
    // Members are destroyed in reverse order, so the scenes go before a. Clearing the slots first
    // keeps the app from reaching them after that; calls, declared first, outlives both.
    void TearDown() override {
        // the application does not own these test scenes
        a->sceneSlots.assign(NB_LAYERS, nullptr);
    }
    // Returns the log so far and clears it, so each expectation sees only the calls since the
    // previous take.
    std::vector<std::string> take() {
        std::vector<std::string> out = calls.log;
        calls.log.clear();
        return out;
    }
    using V = std::vector<std::string>;
    Calls calls;
    std::unique_ptr<tarvionex> a;
    std::unique_ptr<RecordingScene> feedback, cinema, draw, print, lines;
};

TEST_F(Layers, LoadScene) {
    a->loadScene(cinema.get(), 1);
    EXPECT_EQ(take(), (V{"cinema.setup"}));
    // Loading the scene that already fills a slot runs its setup again, with no exit before it.
    a->loadScene(cinema.get(), 1);
    EXPECT_EQ(take(), (V{"cinema.setup"}));
    a->loadScene(print.get(), 2);
    take();
    a->loadScene(nullptr, 2);
    EXPECT_EQ(take(), (V{"print.exit"}));
    EXPECT_EQ(a->sceneSlots[2], nullptr);
    // A layer outside the slots is ignored: no setup or exit runs, and the lock is left free, as
    // tryLock shows.
    for (int layer : {3, -1, 1000}) {
        a->loadScene(draw.get(), layer);
        EXPECT_TRUE(take().empty());
        EXPECT_TRUE(a->sceneLock.tryLock());
        a->sceneLock.unlock();
    }
    a->loadScene(cinema.get(), 0);
    take();
    // Cinema is also in slot 0 at this point, but replacing slot 1 still exits the old scene there
    // before the new one's setup runs.
    a->loadScene(lines.get(), 1);
    EXPECT_EQ(take(), (V{"cinema.exit", "lines.setup"}));
}

TEST_F(Layers, LoadSoloScene) {
    // Three slots filled directly. The solo load walks them in order, exits every other scene and
    // sets up the chosen one in slot 0.
    a->sceneSlots = {feedback.get(), draw.get(), cinema.get()};
    a->loadSoloScene(draw.get());
    EXPECT_EQ(take(), (V{"feedback.exit", "draw.setup", "cinema.exit"}));
    EXPECT_EQ(a->sceneSlots, (std::vector<Scene*>{draw.get(), nullptr, nullptr}));
}

TEST_F(Layers, ThrowingSetupReleasesTheLock) {
    draw->throwOnSetup = true;
    // The exception from setup reaches the caller of loadScene, and the next line checks that the
    // lock was released on the way out.
    EXPECT_THROW(a->loadScene(draw.get(), 0), std::runtime_error);
    EXPECT_TRUE(a->sceneLock.tryLock());
    a->sceneLock.unlock();
}

TEST(AbstractAppAccess, DeletingThroughTheBasesIsWellDefined) {
    // Checked at compile time. Deleting through a base without a virtual destructor would skip the
    // derived destructor.
    static_assert(std::has_virtual_destructor<Scene>::value, "scenes are deleted through Scene pointers");
    static_assert(std::has_virtual_destructor<AbstractApp>::value, "the application through AbstractApp");
    Calls calls;
    struct Watched : RecordingScene {
        Watched(Calls* c) : RecordingScene(nullptr, "watched", c) {}
        // The logged line shows that deleting through Scene* ran the derived destructor.
        ~Watched() override { calls->log.push_back("destroyed"); }
    };
    Scene* scene = new Watched(&calls);
    delete scene;
    EXPECT_EQ(calls.log, (std::vector<std::string>{"destroyed"}));
    AbstractApp* application = new tarvionex();
    delete application;
}

// ------------------------------------------------------------------------------------------------
// Standard-error capture

TEST(Startup, HeadlessSetupBuildsLayersAndRestoresStandardError) {
    // The stream that cerr starts with is saved and restored at the end, and a stringstream stands
    // in for the terminal in between.
    std::streambuf* before = std::cerr.rdbuf();
    // stands for the terminal the program was started from
    std::stringstream terminal;
    std::cerr.rdbuf(terminal.rdbuf());
    {
        std::unique_ptr<tarvionex> a(new tarvionex());
        a->featuredParameterName = "tintHue";
        // Welcome must come before NOW RUNNING on stdout, so the setup steps run in that order.
        testing::internal::CaptureStdout();
        a->setup();
        std::string out = testing::internal::GetCapturedStdout();
        size_t welcome = out.find("WELCOME TO tarvionex v0.1 !");
        size_t running = out.find("NOW RUNNING");
        ASSERT_NE(welcome, std::string::npos);
        ASSERT_NE(running, std::string::npos);
        EXPECT_LT(welcome, running);
        EXPECT_EQ(a->sceneSlots.size(), 3u);
        EXPECT_EQ(a->allScenes.size(), 10u);
        EXPECT_EQ(a->allScenes[9], nullptr);
        EXPECT_EQ(a->sceneSlots[0], a->allScenes[0]);
        EXPECT_EQ(a->allScenes[0]->name, "feedback");
        EXPECT_EQ(a->allScenes[8]->name, "glitch");
        // The featured name "tintHue", set before setup, resolves to the hue slot.
        EXPECT_EQ(a->featuredParameter, P::hue);
        EXPECT_FLOAT_EQ(a->parameterRates[P::scale], 0.7f);
        EXPECT_EQ(a->parameterRates[P::autoSwitchImg], 0);
        // setup also sets the global app to this object. It is cleared before the object goes out
        // of scope.
        EXPECT_EQ(app, static_cast<AbstractApp*>(a.get()));

        // standard error lands in memory, bounded, and still reaches the terminal
        EXPECT_NE(std::cerr.rdbuf(), terminal.rdbuf());
        terminal.str("");
        std::string line(1000, 'x');
        // 500 lines of 1001 bytes are 500,500 bytes. All of them must reach the terminal, while
        // memory keeps at most 64 KiB of them.
        for (int i = 0; i < 500; i++) std::cerr << line << "\n";
        EXPECT_LE(a->stderrCapture.str().size(), 64u * 1024u);
        EXPECT_GT(a->stderrCapture.str().size(), 0u);
        EXPECT_EQ(terminal.str().size(), 500u * 1001u);

        // the kit's error lines too, with what a terminal would obey escaped there (kept as they are in
        // memory, where the overlay draws unprintable bytes as blanks)
        terminal.str("");
        // The kit's error log goes through the same cerr. The terminal gets the escaped form,
        // while memory keeps the raw bytes at its end.
        ofLogError() << "image \"\x1b]0;title\x07.png\": missing";
        EXPECT_EQ(terminal.str(), "image \"\\x1b]0;title\\x07.png\": missing\n");
        const std::string kept = a->stderrCapture.str();
        const std::string raw = "image \"\x1b]0;title\x07.png\": missing\n";
        ASSERT_GE(kept.size(), raw.size());
        EXPECT_EQ(kept.substr(kept.size() - raw.size()), raw);
        // Cleared before the object is destroyed, so the global does not point at a deleted app.
        app = nullptr;
    }
    EXPECT_EQ(std::cerr.rdbuf(), terminal.rdbuf());
    std::cerr.rdbuf(before);
}

TEST(Startup, CaptureKeepsTheNewestHalfPastItsLimit) {
    std::stringstream kept, terminal;
    BoundedCapture capture(kept, terminal.rdbuf(), 100);
    std::ostream out(&capture);
    for (int i = 0; i < 30; i++) out << "line " << i << "\n";
    const std::string text = kept.str();
    EXPECT_LE(text.size(), 100u);
    EXPECT_EQ(text.substr(text.size() - 8), "line 29\n");
    EXPECT_EQ(terminal.str().size(), 10u * 7u + 20u * 8u) << "the terminal gets every line";
}

// ------------------------------------------------------------------------------------------------
// Resolution changes that cannot be held

TEST(Resolution, RefusedSizesKeepThePreviousOne) {
    FixedMemory memory(8 * GB);
    struct Case {
        int w, h;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "each side must lie in 1..16384"},
        {-5, 720, "each side must lie in 1..16384"},
        {16385, 16385, "each side must lie in 1..16384"},
        {16384, 16384, "it needs about 41 GB of memory, 8.0 GB are free"},
        {8192, 8192, "it needs about 10 GB of memory, 8.0 GB are free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto a = freshApp();
        // A small valid size first, so each refusal can be shown to leave 640x360 in place.
        a->setResolution(640, 360);
        testing::internal::CaptureStdout();
        a->setResolution(c.w, c.h);
        const std::string out = testing::internal::GetCapturedStdout();
        // The whole of stdout must be exactly one line: "resolution WxH refused: " and the reason.
        EXPECT_EQ(out, "resolution " + std::to_string(c.w) + "x" + std::to_string(c.h) + " refused: " + c.why + "\n");
        EXPECT_EQ(a->renderWidth, 640);
        EXPECT_EQ(a->renderHeight, 360);
        EXPECT_EQ(a->canvasWidth, 640);
        EXPECT_FLOAT_EQ(a->outputHeight, 360);
        // The buffers keep their size too, not just the numbers, so a refused size never leaves
        // them half changed.
        EXPECT_EQ(a->grabImage.getWidth(), 640);
        EXPECT_EQ(a->sceneFbo->getWidth(), 640);
    }
    // what the current size holds is given back by the change: 4096x4096 fits after 3840x2160
    auto a = freshApp();
    {
        // Under 3 GB, 3840x2160 is taken. Under 2 GB, 4096x4096 (about twice the pixels) is still
        // taken, because what the current size holds counts as free for the change.
        FixedMemory little(3 * GB);
        a->setResolution(3840, 2160);
        ASSERT_EQ(a->renderWidth, 3840);
    }
    FixedMemory little(2 * GB);
    a->setResolution(4096, 4096);
    EXPECT_EQ(a->renderWidth, 4096);
}

// Memory that runs out while the buffers of a new size are made: the previous size stays, with its
// buffers made again, and the program goes on. The address space is limited for the duration, so the
// allocation really fails (and fails fast); the estimate is told there is room.
TEST(Resolution, AllocationFailureKeepsThePreviousSize) {
    auto a = freshApp();
    a->setResolution(320, 180);
    // The estimate gets 1024 GB, so only the real allocation can fail.
    FixedMemory plenty(1024 * GB);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    uint64_t vmSize = 0;
    {
        // Tokens are read one by one; the number after "VmSize:" is the address space in use, in
        // kB.
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmSize:") status >> vmSize;
    }
    ASSERT_GT(vmSize, 0u);
    struct rlimit tight = before;
    // The limit is the address space in use plus 512 MiB (536,870,912 bytes). 16000x16000 is 256
    // million pixels, whose grab image alone needs 768,000,000 bytes, so the allocation fails.
    tight.rlim_cur = vmSize * 1024 + 512ull * 1024 * 1024;  // half a gigabyte more than in use now
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    testing::internal::CaptureStdout();
    a->setResolution(16000, 16000);  // the grab image alone takes 768 MB
    const std::string out = testing::internal::GetCapturedStdout();
    // The old limit is restored before any assertion, so a failing check does not leave the
    // process limited.
    setrlimit(RLIMIT_AS, &before);

    EXPECT_NE(out.find("resolution 16000x16000 refused: its buffers cannot be allocated; staying at 320x180"),
              std::string::npos)
        << out;
    EXPECT_EQ(a->renderWidth, 320);
    EXPECT_EQ(a->renderHeight, 180);
    EXPECT_EQ(a->canvasWidth, 320);
    EXPECT_FLOAT_EQ(a->outputWidth, 320);
    EXPECT_EQ(a->grabImage.getWidth(), 320);
    // The buffers outside the app object go back to 320 as well.
    EXPECT_EQ(sortImage.getWidth(), 320);
    EXPECT_EQ(a->sceneFbo->getWidth(), 320);
    EXPECT_EQ(skewVector.size(), 320u);
    // and a size that fits still works afterwards
    a->setResolution(640, 360);
    EXPECT_EQ(a->renderWidth, 640);
    EXPECT_EQ(a->grabImage.getWidth(), 640);
}

// The exit codes of the child process below. Each tells which step decided.
enum TrimOutcome { kGivenBack, kNoReserve, kNotHeld, kKept };

// In a fresh process with the program's heap (freed memory kept): a change to a large size, then back
// to a small one; exits with what the second change did to the memory held.
void changeSizeAndBack() {
    // The program break before the reserve call. The difference after it shows whether 64 MiB
    // really was taken.
    const uintptr_t before = reinterpret_cast<uintptr_t>(::sbrk(0));
    ofReserveHeap(std::size_t(64) << 20);
    // When the heap did not grow by the full 64 MiB, the measurement below would mean nothing, so
    // the child exits with its own code.
    if (reinterpret_cast<uintptr_t>(::sbrk(0)) - before < (std::size_t(64) << 20)) std::_Exit(kNoReserve);
    auto a = freshApp(64, 36);
    a->setResolution(1920, 1080);
    // the grab and sort pictures alone hold 14 MB at this size
    const long long atLargeSize = residentBytes();
    if (a->grabImage.getWidth() != 1920 || sortImage.getWidth() != 1920) std::_Exit(kNotHeld);
    a->setResolution(64, 36);
    const long long given = atLargeSize - residentBytes();
    // The drop in resident memory must be at least 10 MiB of the 14 MB the large pictures held.
    // _Exit ends the child without destructors or atexit handlers, so only the code reports the
    // outcome.
    std::_Exit(given >= (10ll << 20) ? kGivenBack : kKept);
}

}  // namespace

// The heap keeps freed memory for the show, but a resolution change hands what the old size held back
// to the system. Run in a fresh process (the death test's own): the heap's settings are the whole
// process's.
TEST(Resolution, TheOldSizesMemoryGoesBackToTheSystem) {
    // The threadsafe style starts the child by running the test binary again, so it begins with a
    // fresh heap. The empty pattern accepts any stderr, and only the exit code decides.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // the child's exit code is the TrimOutcome it found
    EXPECT_EXIT(changeSizeAndBack(), ::testing::ExitedWithCode(kGivenBack), "");
}

namespace {

TEST(Reset, EmptiesTheMacroMappingAndKeepsTheControllerMapping) {
    // the controller mapping is read again from the MIDI map files
    TempFolder base;
    // The controller mapping file holds the same gamma line that is added as a controller command
    // below. It is what reset reads back.
    ofBufferToFile(base.file("MIDIMap.csv"), ofBuffer(std::string("CC,gamma,1/5,1,0,8\n")));
    ofSetBaseFolder(base.path());
    ofSetDataPathRoot(base.file("data/"));
    auto a = freshApp();
    a->addCommand("CC,hue,0/1,1,1,7", false);
    a->addCommand("AUDIO,saturation,0/1,1,2", false);
    // true sends the command to the controller list. The other two, added with false, go to the CC
    // and audio lists.
    a->addCommand("CC,gamma,1/5,1,0,8", true);
    ASSERT_EQ(a->ccAutos.size(), 1u);
    ASSERT_EQ(a->audioAutos.size(), 1u);
    ASSERT_EQ(a->controllerCcAutos.size(), 1u);
    a->parameterValues[P::hue] = 0.4f;
    // Reset empties the macro lists and the count of autos, keeps the controller mapping, and puts
    // defaults back in values and targets, where tint amplitude's default is 1.
    a->reset();
    EXPECT_TRUE(a->ccAutos.empty());
    EXPECT_TRUE(a->audioAutos.empty());
    EXPECT_EQ(a->getNumberOfAutos(), 0);
    EXPECT_EQ(a->controllerCcAutos.size(), 1u);
    // defaults are back in values and targets
    EXPECT_EQ(a->parameterValues[P::hue], 0);
    EXPECT_EQ(a->parameterTargets[P::hue], 0);
    EXPECT_FLOAT_EQ(a->parameterTargets[P::tintAmp], 1);
    // The app is destroyed before the folders are reset, while the temporary folder still exists.
    a.reset();
    ofResetFoldersForTest();
}

}  // namespace
