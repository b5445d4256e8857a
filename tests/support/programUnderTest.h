#pragma once
// The program driven whole from outside: bin/tarvionex started on a private copy of its data, driven
// with real OSC tools (liblo's `oscsend`, `oscdump`), its window grabbed, closed with SIGTERM.
//
// Needs an X display and a private network namespace with only loopback (the program announces
// itself on its network at start-up): run under
//     unshare -n sh -c 'ip link set lo up; xvfb-run -a -s "-screen 0 1920x1080x24" ctest -L app'
// (the CI script already does). Tests using it are test_app_*.cpp (label app, run serially: one
// program holds about 0.5 GB).
//
// Use:
//     TEST(AppSomething, Works) {
//         TVX_NEEDS_PROGRAM_RUN();                       // fails without a display, namespace or binary
//         ProgramUnderTest program;                      // private copy of bin/ in /tmp
//         program.writeFile("data/some/file.txt", "..."); // fixtures into the copy
//         program.addConfig("macro_path", program.folder() + "macros/");
//         ASSERT_TRUE(program.start());                  // runs until close()
//         ASSERT_TRUE(program.waitForAnnouncement());    // start-up "/Ping" seen: OSC is listening
//         ofPixels window;                               // the first frames are black: wait
//         ASSERT_TRUE(program.waitForWindow(window, isLit)); // for the picture before changing it
//         ASSERT_TRUE(program.send("/p/brightness", "f", {"0"}));
//         ASSERT_TRUE(program.waitForWindow(window, isBlack));
//         EXPECT_EQ(program.close(), 0) << program.output();
//     }
// With Options::stopAfterFrames the program closes itself after that many frames and writes its
// last frame (lastFrame()); a message sent right after waitForAnnouncement() is in the queue before
// the first update, so the n-th frame is exactly known. OscDump listens on any port (the ping answer
// comes to port 55; root, which the namespace gives).

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ofPixels.h"
#include "loopback.h"
#include "needsDisplay.h"

// `oscdump -L port`: what arrives, one text line per message, e.g.
//     eecaa4ef.307b56b8 /Ping f 1.000000
//     eecaa4ef.30307f23 /Macros/Names sss "a" "b c" ""
class OscDump {
public:
    // Starts listening and waits (bounded) until the port is bound.
    explicit OscDump(int port);
    ~OscDump();
    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;

    bool isListening() const { return listening_; }
    std::vector<std::string> lines() const;
    // Waits for a line holding `fragment`; gives the whole line.
    bool waitFor(const std::string& fragment, int timeoutMs = 10000, std::string* line = nullptr) const;

    // A line split into address, type tags and the argument texts (strings without their quotes).
    struct Message {
        std::string address, types;
        std::vector<std::string> args;
    };
    static Message parse(const std::string& line);

private:
    pid_t pid_ = -1;
    std::string file_;
    bool listening_ = false;
};

// What a program run needs: a display, a private network namespace (see loopback.h) and the built
// program; a test without them fails (or skips where TVX_ALLOW_NO_DISPLAY / TVX_ALLOW_NO_NETNS allow).
#define TVX_NEEDS_PROGRAM_RUN()                                                                            \
    do {                                                                                                   \
        if (!std::getenv("DISPLAY")) TVX_NEEDS_DISPLAY("no X display for the program's window");          \
        TVX_NEEDS_PRIVATE_NETWORK();                                                                       \
        ASSERT_EQ(::access(TVX_BINARY, X_OK), 0) << "program not built: " << TVX_BINARY;                  \
    } while (0)

class ProgramUnderTest {
public:
    static constexpr int kOscPort = 5555;       // where the program listens at start
    static constexpr int kAnnouncePort = 6666;  // where it announces itself
    static constexpr int kPingReplyPort = 55;   // where it answers pings

    // "" when the program can run here, else why not (no display, not in a private network
    // namespace, program not built).

    // A private copy of the shipped bin/ (shippedFiles.h) in a new temporary folder; without one the
    // program does not start.
    ProgramUnderTest();
    // Ends a program still running (SIGTERM, then SIGKILL) and removes the copy.
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    // The copy's folder (the executable's folder as the program sees it), ending in "/".
    const std::string& folder() const { return folder_; }
    // Writes a file into the copy (folders are created), replacing it.
    bool writeFile(const std::string& relativePath, const std::string& text) const;
    // Appends "key,value" to the copy's config.csv.
    bool addConfig(const std::string& key, const std::string& value) const;

    struct Options {
        int stopAfterFrames = 0;       // > 0: the program closes itself after that many frames
        std::vector<std::string> env;  // more "NAME=value" entries
    };
    // Starts listening on the announcement port, then the program. False when it could not start.
    bool start(const Options& options);
    bool start() { return start(Options()); }
    // The start-up "/Ping" (with the program's own address) arrived: its receiver is bound.
    bool waitForAnnouncement(int timeoutMs = 30000, std::string* line = nullptr);
    OscDump* announcements() { return announce_.get(); }

    // `oscsend 127.0.0.1 <port> address types values...`; true when oscsend succeeded.
    bool send(const std::string& address, const std::string& types, const std::vector<std::string>& values,
              int port = kOscPort) const;

    pid_t pid() const { return pid_; }
    bool isRunning();
    // SIGTERM (the program saves its state and closes) and wait: the exit code, or -1 when it was
    // ended by a signal or did not end in time (then it is killed).
    int close(int timeoutMs = 60000);
    // Waits for the program to end by itself: the exit code, or -1 as above.
    int waitForExit(int timeoutMs = 120000);
    // Standard output and standard error so far (the program keeps its standard error in memory
    // once set up: mostly standard output).
    std::string output() const;
    // Resident memory of the running program in kB (0 when it is not running).
    long residentKilobytes() const;

    // The last frame, written when the program ended (1280 x 720 by default).
    bool lastFrame(ofPixels& picture) const;
    // The top-left width x height of the screen now, as the X server shows it (xwd); the window sits
    // at the origin of Xvfb's screen.
    bool grabWindow(ofPixels& picture, int width = 1280, int height = 720) const;
    // Grabs until `wanted` holds for a grab (or the time is up); `picture` holds the last grab.
    bool waitForWindow(ofPixels& picture, const std::function<bool(const ofPixels&)>& wanted,
                       int timeoutMs = 30000) const;

private:
    int finish(int timeoutMs, bool terminate);
    std::string folder_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::unique_ptr<OscDump> announce_;
};

// Runs a program (no shell) with the given arguments and waits; its exit code, or -1.
int runTool(const std::vector<std::string>& argv, const std::string& outputFile = "");
