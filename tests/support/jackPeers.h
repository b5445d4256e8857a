#pragma once
// MIDI peers for tests and benchmarks: a JACK dummy server, a MIDI sender (python3-rtmidi driven
// line by line) and a receiver (jack_midi_dump).

#include <signal.h>
#include <sys/prctl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace jackpeers {

inline std::string shellOutput(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = ::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Starts a program with its output thrown away; returns its process id (or -1).
inline pid_t spawnQuiet(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null") {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    // a test that dies (a sanitizer's report ends it at once) takes its server and peers along
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

inline void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// True once a JACK port of that full name exists (waits up to `seconds`).
inline bool waitForPort(const std::string& fullName, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
        std::istringstream ports(shellOutput("jack_lsp 2>/dev/null"));
        for (std::string line; std::getline(ports, line);) {
            if (line == fullName) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The JACK server of the test run when there is one (the test script starts it and names it in
// JACK_DEFAULT_SERVER), else a private dummy server for this process. The machine holds at most
// eight JACK servers at once, so tests share the run's server; tests that use peers run one at a
// time (a ctest resource lock), so the devices they pretend to be never meet.
class PrivateJackServer {
public:
    PrivateJackServer() {
        const char* shared = ::getenv("JACK_DEFAULT_SERVER");
        if (shared && *shared &&
            ::system(("jack_wait -s '" + std::string(shared) + "' -c > /dev/null 2>&1").c_str()) == 0) {
            name_ = shared;
            ::setenv("JACK_NO_START_SERVER", "1", 1);
            ok_ = true;
            return;
        }
        // A server that fails to come up (a busy machine) is tried again under a new name.
        for (int attempt = 0; attempt < 3 && !ok_; attempt++) {
            name_ = "tvx_midi_" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
            log_ = "/tmp/" + name_ + ".log";
            pid_ = spawnQuiet({"jackd", "-n", name_, "-r", "-d", "dummy", "-r", "48000", "-p", "256"}, log_);
            ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
            ::setenv("JACK_NO_START_SERVER", "1", 1);
            ok_ = pid_ > 0 && ::system(("jack_wait -s '" + name_ + "' -w -t 10 > /dev/null 2>&1").c_str()) == 0;
            if (!ok_) {
                std::ifstream in(log_);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                ::fprintf(stderr, "jackd %s did not start:\n%s\n", name_.c_str(), text.c_str());
                stopProcess(pid_);
                pid_ = -1;
                ::unlink(log_.c_str());
            }
        }
    }
    ~PrivateJackServer() {
        stopProcess(pid_);
        if (!log_.empty()) ::unlink(log_.c_str());
    }
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;
    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// The sender: a JACK client of the given name with one output port "out", fed with commands:
//   raw B1 B2 ...              one message
//   sleep MS
//   ccseq N RATE CTL PATH      N control changes (channel 1, controller CTL, value i % 128) at RATE
//                              per second; the send times (CLOCK_MONOTONIC, ns) go to PATH
//   hammer SECONDS RATE        every kind of message at RATE per second: control changes and notes on
//                              every channel (16 included), numbers 0..127, velocity 0, clocks,
//                              system exclusive, pitch bend, the reset command now and then
inline const char* senderScript() {
    return R"PY(
import random, signal, sys, time, rtmidi
# a busy server may refuse a new client for a moment: try again
for attempt in range(50):
    try:
        out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name=sys.argv[1])
        out.open_virtual_port("out")
        break
    except Exception:
        time.sleep(0.1)
def paced(n, rate, make):
    start = time.monotonic()
    for i in range(n):
        due = start + i / rate
        while time.monotonic() < due:
            time.sleep(max(0.0, min(0.0005, due - time.monotonic())))
        out.send_message(make(i))
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "raw":
        out.send_message([int(x) for x in f[1:]])
    elif f[0] == "sleep":
        time.sleep(float(f[1]) / 1000)
    elif f[0] == "ccseq":
        n, rate, ctl, path = int(f[1]), float(f[2]), int(f[3]), f[4]
        stamps = []
        def cc(i):
            stamps.append(time.monotonic_ns())
            return [0xB0, ctl, i % 128]
        paced(n, rate, cc)
        with open(path, "w") as o:
            o.write("\n".join(str(s) for s in stamps) + "\n")
    elif f[0] == "hammer":
        seconds, rate = float(f[1]), float(f[2])
        rnd = random.Random(7)
        def any_message(i):
            k = i % 10
            ch = rnd.randrange(16)
            if i % 500 == 499:
                return [0xB7, 104, 0]
            if k < 4:
                return [0xB0 | ch, rnd.randrange(128), rnd.randrange(128)]
            if k < 6:
                return [0x90 | ch, rnd.choice([0, 1, 60, 126, 127]), rnd.choice([0, 1, 64, 127])]
            if k == 6:
                return [0x80 | ch, rnd.randrange(128), 0]
            if k == 7:
                return [0xF8]
            if k == 8:
                return [0xE0 | ch, rnd.randrange(128), rnd.randrange(128)]
            return [0xF0, 0x7D, rnd.randrange(128), 0xF7]
        paced(int(seconds * rate), rate, any_message)
    elif f[0] == "quit":
        # a client whose close waits on a starved server must not hold the test up: the alarm's
        # default action ends the process whatever holds it
        signal.alarm(10)
        break
    sys.stdout.flush()
)PY";
}

class MidiSender {
public:
    explicit MidiSender(const std::string& client) : client_(client) {
        char tmpl[] = "/tmp/tvx_sender_XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd >= 0) {
            ::close(fd);
            script_ = tmpl;
            std::ofstream(script_) << senderScript();
        }
        log_ = script_ + ".log";
        pipe_ = ::popen(("/usr/bin/python3 -u '" + script_ + "' '" + client + "' > '" + log_ + "' 2>&1").c_str(), "w");
        ready_ = pipe_ && waitForPort(client + ":out");
        if (!ready_) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ::fprintf(stderr, "MIDI sender %s did not come up:\n%s\njack_lsp:\n%s\n", client.c_str(), text.c_str(),
                      shellOutput("jack_lsp 2>&1").c_str());
        }
    }
    ~MidiSender() { finish(); }
    MidiSender(const MidiSender&) = delete;
    MidiSender& operator=(const MidiSender&) = delete;

    bool ready() const { return ready_; }
    void command(const std::string& line) {
        if (!pipe_) return;
        ::fputs((line + "\n").c_str(), pipe_);
        ::fflush(pipe_);
    }
    void raw(const std::vector<int>& bytes) {
        std::string line = "raw";
        for (int b : bytes) line += " " + std::to_string(b);
        command(line);
    }
    // Waits until every command sent so far is done and the client is gone.
    void finish() {
        if (pipe_) {
            command("quit");
            ::pclose(pipe_);
            pipe_ = nullptr;
        }
        if (!script_.empty()) ::unlink(script_.c_str());
        if (!log_.empty()) ::unlink(log_.c_str());
        script_.clear();
        log_.clear();
    }

private:
    std::string client_;
    std::string script_;
    std::string log_;
    FILE* pipe_ = nullptr;
    bool ready_ = false;
};

// The receiver: jack_midi_dump as a client of the given name; its output is kept in a file.
class MidiDump {
public:
    explicit MidiDump(const std::string& client) {
        char tmpl[] = "/tmp/tvx_dump_XXXXXX";
        int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        path_ = tmpl;
        pid_ = spawnQuiet({"stdbuf", "-oL", "jack_midi_dump", client}, path_);
        ready_ = pid_ > 0 && waitForPort(client + ":input");
    }
    ~MidiDump() {
        stopProcess(pid_);
        ::unlink(path_.c_str());
    }
    MidiDump(const MidiDump&) = delete;
    MidiDump& operator=(const MidiDump&) = delete;
    bool ready() const { return ready_; }
    std::string text() const {
        std::ifstream in(path_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Polls until the condition holds or the time runs out (a hang guard, not a speed check).
template <class F>
bool eventually(F condition, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Repeats `act` every 100 ms until the condition holds (or the time runs out). A JACK server
// without real-time scheduling on a busy machine may drop the events of a late cycle, so tests
// send idempotent messages again instead of trusting one delivery.
template <class A, class F>
bool repeatUntil(A act, F condition, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        act();
        if (eventually(condition, 0.1)) return true;
    }
    return condition();
}

}  // namespace jackpeers
