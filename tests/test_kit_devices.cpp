// Device façades of the kit without devices: MIDI messages and ports, OSC
// messages, sound stream, movie player, camera, process launch.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofAppRunner.h"
#include "kit/ofFileUtils.h"
#include "kit/ofImage.h"
#include "kit/ofTrueTypeFont.h"
#include "kit/ofSoundStream.h"
#include "kit/ofSystem.h"
#include "kit/ofVideoGrabber.h"
#include "kit/ofVideoPlayer.h"
#include "kit/ofxMidi.h"
#include "kit/ofxOsc.h"

// Built before main and destroyed at exit, as the program's globals are.
namespace {
// These globals are constructed during static initialization, before the test runner's main
// starts, and destroyed at process exit, so each kit type's constructor and destructor has to work
// with no window, device or drawing context yet in place.
ofImage g_image;
ofTrueTypeFont g_font;
ofxMidiIn g_midiIn;
ofxMidiOut g_midiOut;
ofxOscReceiver g_oscIn;
ofxOscSender g_oscOut;
ofSoundStream g_sound;
ofVideoPlayer g_movie;
ofVideoGrabber g_camera;
}  // namespace

// The first checks show each global starting empty or closed; the last two lines give the image
// and the font real content, so their destructors at exit run with something to free.
TEST(KitGlobals, ObjectsBuiltBeforeMainAreUsable) {
    EXPECT_FALSE(g_image.isAllocated());
    EXPECT_FALSE(g_font.isLoaded());
    EXPECT_FALSE(g_midiIn.isOpen());
    EXPECT_FALSE(g_midiOut.isOpen());
    EXPECT_FALSE(g_oscIn.isListening());
    EXPECT_FALSE(g_oscOut.isReady());
    EXPECT_FALSE(g_sound.isOpen());
    EXPECT_FALSE(g_movie.isLoaded());
    EXPECT_FALSE(g_camera.isInitialized());
    g_image.allocate(3, 2, OF_IMAGE_COLOR_ALPHA);   // destroyed at exit with its content
    // Loading by family name here shows font lookup works on an object built before main; the
    // loaded font then stays alive until the process ends.
    EXPECT_TRUE(g_font.loadFont("Arial", 12));
}

// ---- MIDI ------------------------------------------------------------------------------

TEST(KitMidi, MessagesDecodeWithZerosWhereNothingApplies) {
    // Each row pairs raw bytes with every field the decoder fills; a field the message kind has no
    // use for is expected as zero, so a control change reports pitch 0 and a clock message reports
    // channel 0.
    struct Case {
        std::vector<unsigned char> bytes;
        int status, channel, pitch, velocity, control, value;
    } cases[] = {
        {{0x90, 60, 100}, MIDI_NOTE_ON, 1, 60, 100, 0, 0},
        {{0x9F, 60, 0}, MIDI_NOTE_ON, 16, 60, 0, 0, 0},        // velocity 0 stays a note-on
        {{0x83, 5, 64}, MIDI_NOTE_OFF, 4, 5, 64, 0, 0},
        {{0xB0, 7, 100}, MIDI_CONTROL_CHANGE, 1, 0, 0, 7, 100},  // no pitch for a control change
        {{0xB9, 0, 0}, MIDI_CONTROL_CHANGE, 10, 0, 0, 0, 0},
        {{0xF8}, MIDI_TIME_CLOCK, 0, 0, 0, 0, 0},
        {{0xFA}, MIDI_START, 0, 0, 0, 0, 0},
        {{0xFC}, MIDI_STOP, 0, 0, 0, 0, 0},
        {{0xE0, 0x7F, 0x7F}, MIDI_PITCH_BEND, 1, 0, 0, 0, 16383},
        {{0xC2, 9}, MIDI_PROGRAM_CHANGE, 3, 0, 0, 0, 9},
        {{0x90}, MIDI_NOTE_ON, 1, 0, 0, 0, 0},                  // cut message
        {{0x40, 0x40}, MIDI_UNKNOWN, 0, 0, 0, 0, 0},            // running status / garbage
        {{}, MIDI_UNKNOWN, 0, 0, 0, 0, 0},
        {{0x90, 0xFF, 0xFF}, MIDI_NOTE_ON, 1, 127, 127, 0, 0},  // data bytes masked
    };
    // Every row goes through the constructor that takes a byte vector, so one loop covers note,
    // control, system, program and pitch-bend messages as well as cut, empty and out-of-range
    // input.
    for (const auto& c : cases) {
        ofxMidiMessage m(c.bytes);
        // The message's own text is attached to any failure, which tells the failing row apart
        // without printing an index.
        SCOPED_TRACE(m.toString());
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.pitch, c.pitch);
        EXPECT_EQ(m.velocity, c.velocity);
        EXPECT_EQ(m.control, c.control);
        EXPECT_EQ(m.value, c.value);
        // The stored bytes equal the input even where decoding masked the data bytes or found
        // nothing to decode.
        EXPECT_EQ(m.bytes, c.bytes);
    }
}

// Only the first colon splits: the second case keeps its spaces and later colons out of the
// result, a name with no colon comes back whole, and a leading colon gives an empty name.
TEST(KitMidi, DeviceNameIsTheTextBeforeTheFirstColon) {
    EXPECT_EQ(ofxMidiDeviceName("Seq:out"), "Seq");
    EXPECT_EQ(ofxMidiDeviceName("APC Key 25:APC Key 25 MIDI 1 20:0"), "APC Key 25");
    EXPECT_EQ(ofxMidiDeviceName("plain"), "plain");
    EXPECT_EQ(ofxMidiDeviceName(":x"), "");
}

namespace {
// Listener that copies each delivered message in arrival order, so tests can count deliveries and
// inspect their fields.
struct Recorder : ofxMidiListener {
    std::vector<ofxMidiMessage> got;
    void newMidiMessage(ofxMidiMessage& m) override { got.push_back(m); }
};
}  // namespace

// With no MIDI hardware, opening by index or by name fails and both ports stay closed; sending on
// a closed port, even with out-of-range channel, control and value numbers, and closing a port
// never opened, are expected to return quietly.
TEST(KitMidi, PortsWithoutDevicesAreClosedAndInert) {
    ofxMidiIn in;
    ofxMidiOut out;
    EXPECT_FALSE(in.isOpen());
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(in.openPort(99u));
    EXPECT_FALSE(out.openPort("No Such Device"));
    out.sendNoteOn(1, 5, 3);          // closed: nothing happens
    out.sendControlChange(17, 200, -5);
    in.closePort();
    out.closePort();
}

// deliver() pushes bytes into the input as if a device had sent them, which lets the test drive
// listener dispatch and type filtering without hardware.
TEST(KitMidi, DeliveredMessagesReachListenersUnlessIgnored) {
    ofxMidiIn in;
    Recorder rec;
    in.addListener(&rec);
    in.addListener(&rec);   // once only
    in.deliver({0x90, 64, 1});
    in.deliver({0xF8});     // ignored by default (timing)
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].pitch, 64);
    // With every ignore flag cleared, both the clock byte and the message beginning with 0xF0
    // reach the listener, taking the count from one to three.
    in.ignoreTypes(false, false, false);
    in.deliver({0xF8});
    in.deliver({0xF0, 1, 2, 0xF7});
    ASSERT_EQ(rec.got.size(), 3u);
    EXPECT_EQ(rec.got[1].status, MIDI_TIME_CLOCK);
    // After removal nothing more is recorded, so the count stays at three.
    in.removeListener(&rec);
    in.deliver({0x90, 1, 1});
    EXPECT_EQ(rec.got.size(), 3u);
}

// ---- OSC messages ------------------------------------------------------------------------

TEST(KitOsc, GettersConvertAndSaturate) {
    // Arguments go in at fixed indices, shown by the trailing numbers, and each getter below reads
    // one index through a conversion.
    ofxOscMessage m;
    m.setAddress("/p/x");
    m.addFloatArg(2.7f);                                   // 0
    m.addFloatArg(std::nanf(""));                          // 1
    m.addFloatArg(1e20f);                                  // 2
    m.addFloatArg(-std::numeric_limits<float>::infinity());  // 3
    m.addIntArg(7);                                        // 4
    m.addStringArg("12");                                  // 5
    m.addInt64Arg(int64_t(1) << 40);                       // 6
    m.addDoubleArg(1e300);                                 // 7
    m.addBoolArg(true);                                    // 8
    // 2.7 reads as 2, NaN reads as 0, and floats beyond the int range saturate at INT_MAX or
    // INT_MIN instead of wrapping.
    EXPECT_EQ(m.getArgAsInt32(0), 2);
    EXPECT_EQ(m.getArgAsInt32(1), 0);
    EXPECT_EQ(m.getArgAsInt32(2), INT_MAX);
    EXPECT_EQ(m.getArgAsInt32(3), INT_MIN);
    EXPECT_FLOAT_EQ(m.getArgAsFloat(4), 7.f);
    EXPECT_EQ(m.getArgAsFloat(5), 0.f);                    // a string where a number is expected
    EXPECT_EQ(m.getArgAsInt32(5), 0);
    EXPECT_EQ(m.getArgAsString(5), "12");
    // A value of 2^40 saturates when read as a 32-bit int but comes back whole as a 64-bit int.
    EXPECT_EQ(m.getArgAsInt32(6), INT_MAX);
    EXPECT_EQ(m.getArgAsInt64(6), int64_t(1) << 40);
    // A double far beyond float range still has to read as a finite float.
    EXPECT_TRUE(std::isfinite(m.getArgAsFloat(7)));
    EXPECT_EQ(m.getArgAsInt32(8), 1);
    // Indices past the end or below zero give zero, an empty string or the NONE type rather than
    // failing.
    EXPECT_EQ(m.getArgAsFloat(9), 0.f);                    // missing
    EXPECT_EQ(m.getArgAsInt32(-1), 0);
    EXPECT_EQ(m.getArgAsString(42), "");
    EXPECT_EQ(m.getArgTypeName(0), "f");
    EXPECT_EQ(m.getArgType(99), OFXOSC_TYPE_NONE);
    // A float argument turns into its short text form, "2.7", when read as a string.
    EXPECT_EQ(m.getArgAsString(0), "2.7");
}

// A fresh receiver and sender hold no sockets: nothing is waiting, nothing can be read or sent,
// and setup rejects ports -1 and 70000 for receiving and port 0 for sending, leaving the receiver
// not listening.
TEST(KitOsc, ObjectsOpenNothingUntilSetUp) {
    ofxOscReceiver r;
    ofxOscSender s;
    EXPECT_FALSE(r.isListening());
    EXPECT_FALSE(r.hasWaitingMessages());
    ofxOscMessage m;
    EXPECT_FALSE(r.getNextMessage(&m));
    EXPECT_FALSE(s.sendMessage(m));
    EXPECT_FALSE(r.setup(-1));
    EXPECT_FALSE(r.setup(70000));
    EXPECT_FALSE(s.setup("127.0.0.1", 0));
    EXPECT_FALSE(r.isListening());
}

// ---- sound ---------------------------------------------------------------------------------

TEST(KitSound, NoChannelsOpensNothing) {
    ofSoundStream stream;
    stream.setDeviceID(0);
    ofBaseApp app;
    // With zero input and zero output channels there is nothing to open, so setup fails even with
    // an app and a device id given; close() on the unopened stream is expected to do nothing.
    EXPECT_FALSE(stream.setup(&app, 0, 0, 44100, 2048, 1));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.getNumOutputChannels(), 0);
    stream.close();
}

// ---- movie player --------------------------------------------------------------------------

namespace {
// Scripted video backend: it writes load, close and volume calls to a shared log, returns a chosen
// load result and reports fixed bounds (100 frames, 4 seconds, 64x36), so the player's clamping
// and path handling can be checked against known numbers.
struct FakeBackend : ofVideoBackend {
    std::vector<std::string>* log;
    bool loadResult;
    int frame = 0;
    float position = 0, speed = 1;
    explicit FakeBackend(std::vector<std::string>* l, bool ok) : log(l), loadResult(ok) {}
    // Logging the path exactly as received shows how the player resolved it before calling the
    // backend.
    bool load(const std::string& path) override {
        log->push_back("load " + path);
        return loadResult;
    }
    void close() override { log->push_back("close"); }
    // Always reports loaded, so when the player reports failure the cause is the load result, not
    // this method.
    bool isLoaded() const override { return true; }
    void play() override {}
    void stop() override {}
    void setPaused(bool) override {}
    bool isPaused() const override { return false; }
    bool isPlaying() const override { return false; }
    void setSpeed(float s) override { speed = s; }
    float getSpeed() const override { return speed; }
    void setLoopState(ofLoopType) override {}
    ofLoopType getLoopState() const override { return OF_LOOP_NORMAL; }
    bool getIsMovieDone() const override { return false; }
    void update() override {}
    bool isFrameNew() const override { return false; }
    void setPosition(float f) override { position = f; }
    float getPosition() const override { return position; }
    void setFrame(int f) override { frame = f; }
    int getCurrentFrame() const override { return frame; }
    void nextFrame() override {}
    void previousFrame() override {}
    void firstFrame() override {}
    int getTotalNumFrames() const override { return 100; }
    float getDuration() const override { return 4; }
    void setVolume(float v) override { log->push_back("volume " + std::to_string(v)); }
    int getWidth() const override { return 64; }
    int getHeight() const override { return 36; }
    ofTexture* getTexture() override { return nullptr; }
    const ofPixels* getPixels() const override { return nullptr; }
};
}  // namespace

// With the factory cleared no backend exists, yet the requested path is still kept; every later
// query returns zero, playback calls change nothing and the player never reports playing.
TEST(KitMovie, AMissingClipLoadsNothingAndThePathIsKept) {
    ofSetVideoBackendFactory(nullptr);
    ofVideoPlayer p;
    EXPECT_FALSE(p.loadMovie("cinema/walk.mov"));
    EXPECT_EQ(p.getMoviePath(), "cinema/walk.mov");
    EXPECT_EQ(p.getWidth(), 0.f);
    EXPECT_EQ(p.getTotalNumFrames(), 0);
    p.setFrame(10);
    p.setPosition(0.5f);
    p.play();
    p.update();
    p.draw(0, 0, 10, 10);
    EXPECT_FALSE(p.isPlaying());
}

TEST(KitMovie, PlayerClampsBeforeTheBackend) {
    std::vector<std::string> log;
    // The factory captures the local log by reference, which is why the test ends by clearing the
    // factory and resetting folders before the log goes out of scope.
    ofSetVideoBackendFactory([&log]() { return std::unique_ptr<ofVideoBackend>(new FakeBackend(&log, true)); });
    ofResetFoldersForTest();
    ofSetDataPathRoot("/data/");
    {
        ofVideoPlayer p;
        // Volume is set before any backend exists; the log's first entry being the load shows no
        // volume call reached a backend before it.
        p.setVolume(0.5f);
        ASSERT_TRUE(p.loadMovie("clip.mov"));
        EXPECT_EQ(log.at(0), "load /data/clip.mov");
        // NaN becomes 0 and 7 becomes 1: the player clamps the position to 0..1 before the backend
        // stores it.
        p.setPosition(std::nanf(""));
        EXPECT_EQ(p.getPosition(), 0.f);
        p.setPosition(7.f);
        EXPECT_EQ(p.getPosition(), 1.f);
        // 500 clamps to 99, the last index of the backend's 100 frames, and -4 clamps to 0.
        p.setFrame(500);
        EXPECT_EQ(p.getCurrentFrame(), 99);
        p.setFrame(-4);
        EXPECT_EQ(p.getCurrentFrame(), 0);
        EXPECT_EQ(p.getWidth(), 64.f);
    }
    // Leaving the scope destroyed the player, and its final backend call was close.
    EXPECT_EQ(log.back(), "close");
    log.clear();
    // With a backend whose load fails, the player stays unloaded with width 0, and an absolute
    // path is kept as given rather than joined to the data root.
    ofSetVideoBackendFactory([&log]() { return std::unique_ptr<ofVideoBackend>(new FakeBackend(&log, false)); });
    ofVideoPlayer q;
    EXPECT_FALSE(q.loadMovie("/abs/bad.mov"));
    EXPECT_EQ(q.getMoviePath(), "/abs/bad.mov");
    EXPECT_EQ(q.getWidth(), 0.f);
    ofSetVideoBackendFactory(nullptr);
    ofResetFoldersForTest();
}

// Device 7 does not exist: both attempts fail, the grabber never becomes initialized, and update
// and draw on it change nothing.
TEST(KitCamera, NoDeviceFailsAtOnce) {
    ofVideoGrabber cam;
    cam.setDeviceID(7);
    EXPECT_FALSE(cam.initGrabber(320, 240));
    EXPECT_FALSE(cam.initGrabber(320, 240));
    EXPECT_FALSE(cam.isInitialized());
    cam.update();
    cam.draw(0, 0, 320, 240);
    EXPECT_EQ(cam.getWidth(), 0.f);
}

// ---- processes and interfaces ---------------------------------------------------------------

namespace {
// Polls up to 500 times, 10 ms apart (about five seconds), and returns the content once it ends in
// a newline; an empty string means the record never completed.
std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Requiring the final newline keeps a half-written file from being read as the result.
        if (!content.empty() && content.back() == '\n') return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}
}  // namespace

TEST(KitSystem, OpenPassesThePathAsOneArgumentWithoutAShell) {
    char tmpl[] = "/tmp/tvx_spawn_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string record = dir + "/argv.txt";
    {
        // A script named xdg-open in the temporary folder writes its argument count and then each
        // argument, each followed by a bar, to a .part file and renames that file, so the record
        // appears complete in a single step.
        std::ofstream stub(dir + "/xdg-open");
        stub << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record << ".part'\necho >> '" << record
             << ".part'\nmv '" << record << ".part' '" << record << "'\n";
    }
    ::chmod((dir + "/xdg-open").c_str(), 0755);
    // PATH is saved first and restored right after the launch, so only this launch finds the
    // script and later tests see the usual search path.
    std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // The path holds a space and a $( ) command: a shell would split it into several arguments and
    // run touch, creating a file named pwned in the temporary folder.
    const std::string nasty = "/tmp/my pics/a$(touch " + dir + "/pwned);b.png";
    bool started = ofOpenWithSystem(nasty);
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // "1|" followed by the whole path shows exactly one argument arrived, unchanged.
    EXPECT_EQ(waitForFile(record), "1|" + nasty + "|\n");
    struct stat st;
    // stat failing shows the pwned file was never created, so the command text inside the path
    // never ran.
    EXPECT_NE(::stat((dir + "/pwned").c_str(), &st), 0);
    ofDirectory::removeDirectory(dir, true, false);
}

// A program path that does not exist and an empty program name both return false and throw
// nothing.
TEST(KitSystem, MissingProgramFailsWithoutThrowing) {
    EXPECT_FALSE(ofSpawnExecutable("/nonexistent/Ondrelle"));
    EXPECT_FALSE(ofSpawn("", {}, true));
}

// A provider replaces the address list until it is cleared with nullptr; the system list then
// returned is checked entry by entry for the three dots of dotted IPv4 form.
TEST(KitSystem, AddressListCanBeReplaced) {
    ofSetIPv4AddressProvider([]() { return std::vector<std::string>{"10.0.0.2", "192.168.4.7"}; });
    EXPECT_EQ(ofGetIPv4Addresses(), (std::vector<std::string>{"10.0.0.2", "192.168.4.7"}));
    ofSetIPv4AddressProvider(nullptr);
    // An empty system list passes this loop with no checks.
    for (const std::string& a : ofGetIPv4Addresses()) {
        EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 3) << a;
    }
}
