// The program as a program: start bin/tarvionex on a copy of the shipped data, let it run frames, close it.
// It needs an X display and must run inside a private network namespace (only loopback), because the
// program announces itself on its local network at start-up.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "needsDisplay.h"
#include "programCopy.h"
#include "kit/ofMain.h"

namespace {

class ProgramRun : public ProgramCopyTest {
protected:
    // The program on the copy; the last frame is dumped to base + "/frame.png".
    int start(int frames, std::string& output) {
        return ProgramCopyTest::start(frames, output, "TVX_DUMP_FRAME='" + base + "/frame.png' ");
    }
};

TEST_F(ProgramRun, StartsRunsFramesAndClosesCleanly) {
    std::string output;
    int code = start(60, output);
    ASSERT_EQ(code, 0) << output;
    size_t welcome = output.find(" ∞  WELCOME TO tarvionex v0.1 !  ∞ ");
    size_t running = output.find(" ∞  NOW RUNNING  ∞ ");
    ASSERT_NE(welcome, std::string::npos) << output;
    ASSERT_NE(running, std::string::npos) << output;
    EXPECT_LT(welcome, running);

    ofPixels picture;
    ASSERT_TRUE(ofLoadImage(picture, base + "/frame.png"));
    EXPECT_EQ(picture.getWidth(), 1280);
    EXPECT_EQ(picture.getHeight(), 720);

    // out of the box the feedback loop shows its shape trails, not a black screen
    int lit = 0;
    for (int y = 0; y < picture.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth(); x += 2) lit += picture.getColor(x, y).getBrightness() > 100;
    EXPECT_GT(lit, 500);

    // what the run wrote beside the shipped files (the last state, learnt mappings) would be ignored by
    // git in the repository's bin/: a run there leaves `git status` clean
    std::string out;
    const bool checkout = runCommand("git -C '" TVX_SOURCE_DIR "' rev-parse --is-inside-work-tree 2>&1", out) == 0;
    int written = 0;
    for (const std::string& name : filesBelow(base)) {
        if (shipped.count(name) || name == "frame.png") continue;
        written++;
        if (checkout) {
            EXPECT_EQ(runCommand("git -C '" TVX_SOURCE_DIR "' check-ignore -q --no-index 'bin/" + name + "'", out), 0)
                << name << " is not ignored by git";
        }
    }
    EXPECT_GE(written, 1) << "the run saved no last state";
}

// A machine without a JACK server and without an ALSA sequencer (a JACK server name that no server has,
// and an ALSA configuration that defines no sequencer): the libraries under MIDI have nothing to say on
// the terminal, and each of the program's lines is one of its own.
TEST_F(ProgramRun, AStartWithoutJackAndWithoutAlsaPrintsOnlyTheProgramsOwnLines) {
    { std::ofstream(base + "/alsa.conf") << "# no devices\n"; }
    std::string output;
    ASSERT_EQ(ProgramCopyTest::start(3, output, "JACK_DEFAULT_SERVER=tvx_no_server_" + std::to_string(getpid()) +
                                   " JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH='" + base + "/alsa.conf' "),
              0)
        << output;
    const char* const own[] = {
        "",
        "∞∞∞                             ∞∞∞",
        " ∞  WELCOME TO tarvionex v0.1 !  ∞ ",
        "∞∞∞             ∞∞∞",
        " ∞  NOW RUNNING  ∞ ",
        "loading img ",   // the Uzi scene's start picture, then "ok"
        "ok",
        "OPENING MIDI PORT  ... OPENING MIDI PORT  ... OPENING MIDI PORT  ... OPENING MIDI PORT  ... OPENING MIDI PORT  ... ",
        "MIDI: no ALSA sequencer and no JACK server; MIDI is off",
        "sound stream: no input and no output channels, nothing opened",
        "font \"assets/Avenir.ttf\" not found; the overlay uses \"",
    };
    std::istringstream lines(output);
    std::string line;
    int midiLines = 0;
    while (std::getline(lines, line)) {
        bool known = false;
        for (const char* text : own) {
            const std::string t(text);
            if (t.empty() ? line.empty() : line.compare(0, t.size(), t) == 0) known = true;
        }
        EXPECT_TRUE(known) << "not one of the program's own lines: \"" << line << "\"\n" << output;
        if (line.rfind("MIDI: ", 0) == 0) midiLines++;
    }
    EXPECT_EQ(midiLines, 1) << output;
}

// What a new user meets with a broken set-up: the program still starts where it can (exit 0, a frame of
// the start size), says in one line what is wrong, and ends with a non-zero status where it cannot.
struct SetupCase {
    const char* name;
    const char* config;   // replaces config.csv (nullptr: the shipped one)
    const char* removed;  // removed from the copy of the shipped files ("": nothing)
    const char* prefix;   // put before the command (environment, limits)
    int exitCode;
    std::vector<std::string> said;     // each on the terminal (standard output or error)
    std::vector<std::string> notSaid;  // none of these
    bool picture;                      // the out-of-the-box picture is drawn (not a black window)
};

const SetupCase kSetupCases[] = {
    {"bad values", "resolution,0x0\nwidth,100000\nheight,text\nlive_mode,abc\n,,\nresolution,native\n"
                   "macro_path,\nMIDIMap,missing.csv\nfp,noSuchParameter\n",
     "", "", 0, {"config.csv: resolution,0x0 refused", "config.csv: width,100000 refused"}, {}, true},
    {"control bytes in a value", "resolution,\x1b]0;owned\x07\x1b[2J5x5\n", "", "", 0,
     {"config.csv: resolution,\\x1b]0;owned\\x07\\x1b[2J5x5 refused"}, {"\x1b", "\x07"}, true},
    {"a side beyond the texture limit", "resolution,16385x16385\n", "", "", 0,
     {"config.csv: resolution,16385x16385 refused (each side must lie in 1..16384)"}, {}, true},
    // 16384 x 16384 is within the texture limit but needs about 41 GB; with the address space limited to
    // 8 GB it is refused on any machine, and nothing is allocated for it
    {"more memory than the machine gives", "resolution,16384x16384\n", "", "ulimit -v 8388608; ", 0,
     {"config.csv: resolution,16384x16384 refused (it needs about 41 GB of memory"}, {}, true},
    // (the mask pictures are read by the first frame that lays a mask: start-up names the paint texture)
    {"no data folder", nullptr, "data", "", 0,
     {"no data folder at ", "image \"textures/paintTex.jpg\": missing or empty file",
      "cannot read " /* the guru texts */},
     {"/shaders/alpha.vert", "/shaders/blend.vert"}, true},
    {"no data, no programs, no configuration", nullptr, "data shaders config.csv", "", 0,
     {"no data folder at ", "[kit] program \"fx\": cannot read "}, {}, false},
    {"no display", nullptr, "", "env -u DISPLAY ", 1, {"cannot start the window system"}, {"NOW RUNNING"}, false},
    {"no OpenGL 3.2", nullptr, "", "MESA_GL_VERSION_OVERRIDE=3.1 ", 1, {"OpenGL 3.2 window"}, {"WELCOME"}, false},
};

TEST_F(ProgramRun, BrokenSetUpsAreSaidAndStartWhereTheyCan) {
    const std::string pristine = base;
    for (const SetupCase& c : kSetupCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        base = pristine + "/" + std::to_string(&c - kSetupCases);
        ASSERT_EQ(runCommand("mkdir '" + base + "' && cd '" + pristine + "' && cp -r config.csv MIDIMap.csv data shaders '" +
                          base + "/' 2>&1",
                      out),
                  0)
            << out;
        if (c.config) {
            std::ofstream config(base + "/config.csv", std::ios::trunc | std::ios::binary);
            config << c.config;
        }
        if (*c.removed) runCommand("cd '" + base + "' && rm -rf " + c.removed, out);

        std::string output;
        const int code = runCommand(std::string(c.prefix) + "TVX_BASE_DIR='" + base +
                                 "/' TVX_STOP_AFTER_FRAMES=10 TVX_DUMP_FRAME='" + base + "/frame.png' timeout 120 '" +
                                 TVX_BINARY + "' 2>&1",
                             output);
        EXPECT_EQ(code, c.exitCode) << output;
        for (const std::string& line : c.said)
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
        for (const std::string& text : c.notSaid)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
        if (c.exitCode != 0) continue;
        EXPECT_NE(output.find("NOW RUNNING"), std::string::npos) << output;
        ofPixels picture;
        ASSERT_TRUE(ofLoadImage(picture, base + "/frame.png"));
        EXPECT_EQ(picture.getWidth(), 1280);
        EXPECT_EQ(picture.getHeight(), 720);
        if (c.picture) {
            int lit = 0;
            for (int y = 0; y < picture.getHeight(); y += 2)
                for (int x = 0; x < picture.getWidth(); x += 2) lit += picture.getColor(x, y).getBrightness() > 100;
            EXPECT_GT(lit, 500) << "the window stays black";
        }
    }
    base = pristine;
}

// ------------------------------------------------------------------------------------------------
// Close requests

// True once the process has a handler for the signal (its bit in SigCgt of /proc/<pid>/status).
bool catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "SigCgt:") {
            std::string mask;
            status >> mask;
            return (std::stoull(mask, nullptr, 16) >> (sig - 1)) & 1;
        }
    }
    return false;
}

// Waits for the process to end (true) or for the time limit (false, the process is killed).
bool waitFor(pid_t pid, int& status, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}


// SIGTERM and SIGINT as soon as the program can take them (during start-up, before its window exists),
// SIGHUP (the terminal was closed) once the window is up: each ends the run through its exit steps
// (exit status 0; the last frame is written after the application's exit). While it waits for the
// window, the test also finds it by its title, which task bars show.
TEST_F(ProgramRun, CloseRequestsEndTheRunThroughItsExitSteps) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dump = base + "/frame_" + std::to_string(sig) + ".png";
        const std::string log = base + "/run_" + std::to_string(sig) + ".txt";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("TVX_BASE_DIR", (base + "/").c_str(), 1);
            setenv("TVX_DUMP_FRAME", dump.c_str(), 1);
            unsetenv("TVX_STOP_AFTER_FRAMES");
            execl(TVX_BINARY, TVX_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!catches(pid, sig) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_TRUE(catches(pid, sig)) << "no handler for the signal";
        if (sig == SIGHUP) {
            std::string out;
            bool titled = false;
            while (!titled && std::chrono::steady_clock::now() < limit) {
                titled = runCommand("xprop -name tarvionex WM_NAME WM_CLASS 2>&1", out) == 0;
                if (!titled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(titled) << out;
            EXPECT_NE(out.find("WM_NAME(STRING) = \"tarvionex\""), std::string::npos) << out;
            EXPECT_NE(out.find("WM_CLASS(STRING) = \"tarvionex\", \"tarvionex\""), std::string::npos) << out;
        }
        kill(pid, sig);
        int status = 0;
        ASSERT_TRUE(waitFor(pid, status, std::chrono::seconds(60))) << readFile(log);
        const std::string output = readFile(log);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                       << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(output.find("NOW RUNNING"), std::string::npos) << output;
        ofPixels picture;
        EXPECT_TRUE(ofLoadImage(picture, dump)) << "the exit steps did not run";
    }
}

}  // namespace
