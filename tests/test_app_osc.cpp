// The program driven whole over OSC with liblo's oscsend and oscdump: parameters reach the picture,
// macros load, pings are answered, the start-up announcement goes out, bad input is survived.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "loopback.h"
#include "kit/ofxOsc.h"
#include "programUnderTest.h"

namespace {

// Pixels (on a 4-pixel grid) brighter than a dark grey: the default Feedback scene lights a few
// thousand of them; a black picture none.
int litPixels(const ofPixels& p) {
    int lit = 0;
    for (int y = 0; y < p.getHeight(); y += 4)
        for (int x = 0; x < p.getWidth(); x += 4) lit += p.getColor(x, y).getBrightness() > 24;
    return lit;
}

// The brightest pixel, 0..255 (every pixel: a thin outline can fall between the grid's points).
int maxBrightness(const ofPixels& p) {
    int most = 0;
    for (int y = 0; y < p.getHeight(); y++)
        for (int x = 0; x < p.getWidth(); x++) most = std::max(most, static_cast<int>(p.getColor(x, y).getBrightness()));
    return most;
}

// Pixels (same grid) whose channels differ by more than the rounding of a grey conversion.
int colouredPixels(const ofPixels& p) {
    int coloured = 0;
    for (int y = 0; y < p.getHeight(); y += 4)
        for (int x = 0; x < p.getWidth(); x += 4) {
            const ofColor c = p.getColor(x, y);
            const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            coloured += hi - lo > 3;
        }
    return coloured;
}

class AppOsc : public ::testing::Test {
protected:
    void SetUp() override {
        TVX_NEEDS_PROGRAM_RUN();
        program.reset(new ProgramUnderTest());
        ASSERT_FALSE(program->folder().empty());
    }
    // Runs `frames` frames; `whenListening` runs as soon as the receiver is bound, before the first
    // update. The last frame goes to `picture`.
    void runFrames(int frames, const std::function<void()>& whenListening, ofPixels& picture) {
        ProgramUnderTest::Options options;
        options.stopAfterFrames = frames;
        ASSERT_TRUE(program->start(options));
        ASSERT_TRUE(program->waitForAnnouncement()) << program->output();
        if (whenListening) whenListening();
        ASSERT_EQ(program->waitForExit(), 0) << program->output();
        ASSERT_TRUE(program->lastFrame(picture));
        ASSERT_EQ(picture.getWidth(), 1280);
        ASSERT_EQ(picture.getHeight(), 720);
    }
    std::unique_ptr<ProgramUnderTest> program;
};

TEST_F(AppOsc, StartUpAnnouncementGoesOutOnLoopback) {
    ASSERT_TRUE(program->start());
    std::string line;
    ASSERT_TRUE(program->waitForAnnouncement(30000, &line)) << program->output();
    const OscDump::Message m = OscDump::parse(line);
    EXPECT_EQ(m.address, "/Ping");
    EXPECT_EQ(m.types, "s");
    ASSERT_EQ(m.args.size(), 1u);
    EXPECT_EQ(m.args[0], "127.0.0.1");
    EXPECT_EQ(program->close(), 0) << program->output();
    EXPECT_NE(program->output().find("NOW RUNNING"), std::string::npos);
}

TEST_F(AppOsc, AParameterChangesThePictureWithinTwoFrames) {
    // The message waits in the queue when the first update runs: that update sets the target, the
    // second eases the value (rate 1) and draws it. The second frame is the one written at exit.
    // The shipped MIDI map glides its faders' parameters (brightness at rate 0.3, written when the
    // map is read at start-up); the copies here have a map without controllers, so the rate is 1.
    const char* noControllers = "// no controller: every parameter keeps the easing rate 1\n";
    ofPixels untouched, darkened;
    ASSERT_TRUE(program->writeFile("MIDIMap.csv", noControllers));
    ASSERT_NO_FATAL_FAILURE(runFrames(2, nullptr, untouched));
    EXPECT_GT(litPixels(untouched), 100);

    program.reset(new ProgramUnderTest());
    ASSERT_TRUE(program->writeFile("MIDIMap.csv", noControllers));
    ASSERT_NO_FATAL_FAILURE(runFrames(
        2, [&] { ASSERT_TRUE(program->send("/p/brightness", "f", {"0"})); }, darkened));
    EXPECT_EQ(litPixels(darkened), 0);
}

TEST_F(AppOsc, AParameterUnderAGlidingFaderFollowsItsRate) {
    // With the shipped map, brightness eases at 0.3 per update: the value after the second update is
    // 0.7, after the fourth 0.7^3 (about 0.34). The Feedback scene's white outline is the brightest
    // pixel, so that pixel shows the value times 255; 3 levels allow for rounding in the passes.
    ofPixels second, fourth;
    ASSERT_NO_FATAL_FAILURE(runFrames(
        2, [&] { ASSERT_TRUE(program->send("/p/brightness", "f", {"0"})); }, second));
    program.reset(new ProgramUnderTest());
    ASSERT_NO_FATAL_FAILURE(runFrames(
        4, [&] { ASSERT_TRUE(program->send("/p/brightness", "f", {"0"})); }, fourth));
    EXPECT_NEAR(maxBrightness(second), 255 * 0.7, 3);
    EXPECT_NEAR(maxBrightness(fourth), 255 * 0.7 * 0.7 * 0.7, 3);
}

TEST_F(AppOsc, AMacroLoadsFromItsSlot) {
    // slot 37 (row 4, column 5) holds a partial macro that takes the colour out of the picture
    const std::string macros = program->folder() + "macros/";
    ASSERT_TRUE(program->writeFile("macros/macroMap.csv", "// slot,name\n4x5,grey\n"));
    ASSERT_TRUE(program->writeFile("macros/grey.xml", "<xml version=\"v3\">\n<FX>\nsaturation,0\n</FX>\n</xml>\n"));
    ASSERT_TRUE(program->addConfig("macro_path", macros));

    ofPixels picture;
    ASSERT_NO_FATAL_FAILURE(runFrames(
        4, [&] { ASSERT_TRUE(program->send("/Macro", "ff", {"2", "5"})); }, picture));
    const std::string output = program->output();
    EXPECT_NE(output.find("PARSING MACRO " + macros + "grey.xml"), std::string::npos) << output;
    EXPECT_GT(litPixels(picture), 100);
    EXPECT_EQ(colouredPixels(picture), 0);
}

TEST_F(AppOsc, APingIsAnsweredWithTheMacroNames) {
    const std::string macros = program->folder() + "macros/";
    ASSERT_TRUE(program->writeFile("macros/macroMap.csv", "0,intro\n2x3,grid\n127,last\n128,beyond\n"));
    ASSERT_TRUE(program->addConfig("macro_path", macros));
    OscDump answers(ProgramUnderTest::kPingReplyPort);
    ASSERT_TRUE(answers.isListening()) << "port 55 needs root";

    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForAnnouncement()) << program->output();
    ASSERT_TRUE(program->send("/Ping", "", {}));
    std::string pingLine, namesLine;
    ASSERT_TRUE(answers.waitFor("/Ping", 20000, &pingLine)) << program->output();
    ASSERT_TRUE(answers.waitFor("/Macros/Names", 20000, &namesLine)) << program->output();
    EXPECT_EQ(program->close(), 0) << program->output();

    const OscDump::Message ping = OscDump::parse(pingLine);
    EXPECT_EQ(ping.types, "f");
    ASSERT_EQ(ping.args.size(), 1u);
    EXPECT_EQ(std::stof(ping.args[0]), 1.0f);
    const OscDump::Message names = OscDump::parse(namesLine);
    EXPECT_EQ(names.types, std::string(128, 's'));
    ASSERT_EQ(names.args.size(), 128u);
    EXPECT_EQ(names.args[0], "intro");
    EXPECT_EQ(names.args[19], "grid");
    EXPECT_EQ(names.args[127], "last");
    EXPECT_EQ(names.args[1], "");
}

TEST_F(AppOsc, OscInMovesTheReceiver) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForAnnouncement()) << program->output();
    ofPixels window;
    ASSERT_TRUE(program->waitForWindow(window, [](const ofPixels& p) { return litPixels(p) > 100; }));
    ASSERT_TRUE(program->send("/p/oscIn", "f", {"5556"}));
    bool dark = false;
    for (int attempt = 0; attempt < 20 && !dark; attempt++) {
        ASSERT_TRUE(program->send("/p/brightness", "f", {"0"}, 5556));
        dark = program->waitForWindow(window, [](const ofPixels& p) { return litPixels(p) == 0; }, 1000);
    }
    EXPECT_TRUE(dark) << litPixels(window) << " lit pixels";
    // the start port is free again
    OscInbox old(ProgramUnderTest::kOscPort);
    EXPECT_TRUE(old.isOpen());
    EXPECT_EQ(program->close(), 0) << program->output();
}

TEST_F(AppOsc, BadInputAndAFloodLeaveItRunningAndDrawing) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForAnnouncement()) << program->output();
    const int port = ProgramUnderTest::kOscPort;
    ofPixels window;
    ASSERT_TRUE(program->waitForWindow(window, [](const ofPixels& p) { return litPixels(p) > 100; }));

    // malformed datagrams
    for (const std::string& bytes :
         {std::string("hello"), std::string("/a\0\0,s\0\0abcd", 12), std::string(1, '\0'),
          std::string("#bundle\0\0\0\0\0\0\0\0\0\x7f\xff\xff\xff", 20), std::string("/x\0\0,i\0\0", 8),
          std::string(65000, '/')})
        EXPECT_TRUE(sendDatagram(port, bytes));

    // unknown addresses, wrong types, numbers that are no numbers, huge numbers, channel 99 (the
    // huge numbers go to parameters that cost nothing per frame: the effects that loop over a
    // parameter cap their own loops, at a cost per frame that is theirs)
    struct Send {
        const char* address;
        const char* types;
        std::vector<std::string> values;
    };
    const std::vector<Send> sends = {
        {"/no/such/address", "f", {"1"}},     {"/p/hue", "s", {"text"}},
        {"/p/hue", "f", {"nan"}},             {"/p/frameRate", "f", {"inf"}},
        {"/p/xpixellate", "f", {"-inf"}},     {"/p/hue", "h", {"9223372036854775807"}},
        {"/p/tintMode", "i", {"2147483647"}}, {"/p/mediaX", "d", {"-1e300"}},
        {"/MIDI/CC", "iii", {"7", "64", "99"}}, {"/MIDI/NoteOn", "iii", {"60", "100", "99"}},
        {"/MIDI/NoteOn", "iii", {"-2147483648", "2147483647", "-5"}},
        {"/MIDI/Audio", "fi", {"1e30", "2147483647"}}, {"/Macro", "ff", {"1e30", "-1e30"}},
        {"/Draw", "ff", {"1e30", "nan"}},     {"/Kinect", "TFNi", {"1"}},
        {"hue,saturation,,", "ssss", {"a", "b", "c", "d"}}, {"/oscIn", "f", {"70000"}},
        {"/p/oscIn", "f", {"-1"}},
    };
    for (const Send& s : sends) EXPECT_TRUE(program->send(s.address, s.types, s.values)) << s.address;

    // 100,000 messages in a burst, from a plain socket (oscsend would start 100,000 processes)
    const long before = program->residentKilobytes();
    ofxOscSender burst;
    ASSERT_TRUE(burst.setup("127.0.0.1", port));
    ofxOscMessage m;
    m.setAddress("/p/hue");
    m.addFloatArg(0.5f);
    for (int i = 0; i < 100000; i++) burst.sendMessage(m);
    const long after = program->residentKilobytes();
    // the receiver's queue holds at most 10,000 messages: a few MB at most
    EXPECT_LT(after - before, 64 * 1024) << before << " kB before, " << after << " kB after";

    // Still listening on 5555 (the bad "/p/oscIn" was no port), still dispatching and still drawing
    // what it is told. Datagrams sent while the socket's buffer is full are lost, as a controller's
    // would be: the message is repeated until it shows.
    auto showsWhenRepeated = [&](const char* brightness, const std::function<bool(const ofPixels&)>& wanted) {
        for (int attempt = 0; attempt < 30; attempt++) {
            if (!program->send("/p/brightness", "f", {brightness})) return false;
            if (program->waitForWindow(window, wanted, 2000)) return true;
        }
        return false;
    };
    EXPECT_TRUE(showsWhenRepeated("0", [](const ofPixels& p) { return litPixels(p) == 0; }));
    EXPECT_TRUE(showsWhenRepeated("1", [](const ofPixels& p) { return litPixels(p) > 100; }));
    ASSERT_TRUE(program->isRunning()) << program->output();
    EXPECT_EQ(program->close(), 0) << program->output();
}

}  // namespace
