/*
 * Drives the built program and the liblo OSC tools as child processes for whole-program tests.
 * Children are started with posix_spawn, their stdout and stderr go to a file, and they are reaped
 * by polling waitpid with a deadline, then escalated from SIGTERM to SIGKILL. OscDump runs
 * `oscdump` into a temporary file that its readers re-read whole on each poll. ProgramUnderTest
 * owns a shipped copy in /tmp: start() opens an OscDump on the announcement port before spawning
 * the program, so the start-up ping is caught. Screen grabs come from `xwd`, decoded here into
 * ofPixels.
 */
#include "programUnderTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "loopback.h"
#include "shippedFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes; a missing file gives "".
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Spawns argv with stdout and stderr into `outputFile` (or /dev/null) and the given environment.
pid_t spawn(const std::vector<std::string>& argv, const std::string& outputFile, const std::vector<std::string>& env) {
    // Stdin comes from /dev/null. Stdout is opened for append on the file and duplicated onto
    // stderr, so both streams share one file in order of writing. Returns -1 when posix_spawnp
    // fails; args[0] is looked up on PATH.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Copies the parent's environment, so a child keeps DISPLAY and PATH; callers append their own
// entries after it.
std::vector<std::string> currentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

// Waits for the child: its exit code, -1 for a signal, -2 when still running at the deadline.
int waitChild(pid_t pid, int timeoutMs) {
    // Polls with WNOHANG every 10 ms instead of blocking, so a hung child cannot hold the test
    // past the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // waitpid fails, for example when the child was already reaped; reported like a signal.
        if (r < 0) return -1;
        if (Clock::now() >= deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A UDP port in the bound list of this network namespace.
bool udpPortBound(int port) {
    // The kernel lists ports as four upper-case hex digits after a colon. For port 6666 the
    // pattern is ":1A0A ". A match must start within the first 30 characters, the local-address
    // column, so a remote port with the same digits does not count.
    std::ifstream udp("/proc/net/udp");
    std::string line;
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    while (std::getline(udp, line))
        if (line.find(hex) != std::string::npos && line.find(hex) < 30) return true;
    return false;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The top-left corner of an XWD dump (ZPixmap, 24 or 32 bits per pixel, true colour).
bool decodeXwd(const std::string& bytes, ofPixels& picture, int width, int height) {
    // Fields are read as big-endian 32-bit words at fixed header offsets; fewer than 100 bytes
    // cannot hold the header.
    if (bytes.size() < 100) return false;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t headerSize = bigEndian32(h), format = bigEndian32(h + 8);
    const uint32_t w = bigEndian32(h + 16), hgt = bigEndian32(h + 20), byteOrder = bigEndian32(h + 28);
    const uint32_t bpp = bigEndian32(h + 44), bytesPerLine = bigEndian32(h + 48);
    const uint32_t masks[3] = {bigEndian32(h + 56), bigEndian32(h + 60), bigEndian32(h + 64)};
    const uint32_t ncolors = bigEndian32(h + 76);
    if (format != 2 || (bpp != 32 && bpp != 24)) return false;
    // Pixel data follows the header and ncolors colour entries of 12 bytes each.
    const size_t start = size_t(headerSize) + size_t(ncolors) * 12;
    if (int(w) < width || int(hgt) < height) return false;
    // The dump must be at least as large as the requested corner, and hold that many rows, or
    // nothing is decoded.
    if (bytes.size() < start + size_t(bytesPerLine) * size_t(height)) return false;
    picture.allocate(width, height, 3);
    const size_t step = bpp / 8;
    for (int y = 0; y < height; y++) {
        const unsigned char* row = h + start + size_t(y) * bytesPerLine;
        for (int x = 0; x < width; x++) {
            const unsigned char* p = row + size_t(x) * step;
            uint32_t v = 0;
            for (size_t b = 0; b < step; b++)
                v |= uint32_t(p[b]) << (byteOrder == 0 ? 8 * b : 8 * (step - 1 - b));
            unsigned char rgb[3];
            for (int c = 0; c < 3; c++) {
                uint32_t m = masks[c];
                if (!m) return false;
                int shift = 0;
                while (!((m >> shift) & 1)) shift++;
                rgb[c] = static_cast<unsigned char>((v & m) >> shift);
            }
            picture.setColor(x, y, ofColor(rgb[0], rgb[1], rgb[2]));
        }
    }
    return true;
}

}  // namespace

// Tools get 30 s; a tool still running then is killed and reaped, and the call gives -1.
int runTool(const std::vector<std::string>& argv, const std::string& outputFile) {
    pid_t pid = spawn(argv, outputFile, currentEnvironment());
    if (pid < 0) return -1;
    int code = waitChild(pid, 30000);
    if (code == -2) {
        ::kill(pid, SIGKILL);
        waitChild(pid, 5000);
        return -1;
    }
    return code;
}

// ---- oscdump ------------------------------------------------------------------------------------------

OscDump::OscDump(int port) {
    // mkstemp creates the file and picks its name; the descriptor is closed because oscdump opens
    // the file itself by name.
    char pattern[] = "/tmp/tvx_oscdump_XXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    file_ = pattern;
    pid_ = spawn({"oscdump", "-L", std::to_string(port)}, file_, currentEnvironment());
    // Waits up to 500 × 10 ms for the port to appear in /proc/net/udp; when spawning failed,
    // listening_ stays false.
    for (int i = 0; pid_ > 0 && i < 500 && !listening_; i++) {
        listening_ = udpPortBound(port);
        if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// SIGTERM first, SIGKILL only if it has not ended within 5 s; the dump file is removed either way.
OscDump::~OscDump() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (waitChild(pid_, 5000) == -2) {
            ::kill(pid_, SIGKILL);
            waitChild(pid_, 5000);
        }
    }
    if (!file_.empty()) std::remove(file_.c_str());
}

// Blank lines are dropped; each call re-reads the file, so it shows everything received so far.
std::vector<std::string> OscDump::lines() const {
    std::vector<std::string> out;
    std::stringstream text(readWhole(file_));
    std::string line;
    while (std::getline(text, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

bool OscDump::waitFor(const std::string& fragment, int timeoutMs, std::string* line) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // do-while makes at least one pass, so a timeout of 0 still checks what already arrived.
    do {
        for (const std::string& l : lines()) {
            if (l.find(fragment) == std::string::npos) continue;
            if (line) *line = l;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

// Fields are space-separated: time tag, address, type tags, then arguments. For `x /Macros/Names
// sss "a" "b c" ""` it gives "/Macros/Names", "sss" and the args a, b c and the empty string. A
// quoted argument ends at a quote followed by a space, so inner spaces survive; the last one ends
// at the final quote.
OscDump::Message OscDump::parse(const std::string& line) {
    Message m;
    size_t p = line.find(' ');  // after the time tag
    if (p == std::string::npos) return m;
    size_t q = line.find(' ', p + 1);
    m.address = line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
    if (q == std::string::npos) return m;
    size_t r = line.find(' ', q + 1);
    m.types = line.substr(q + 1, r == std::string::npos ? std::string::npos : r - q - 1);
    size_t i = r == std::string::npos ? line.size() : r + 1;
    while (i < line.size()) {
        if (line[i] == '"') {
            size_t end = line.find("\" ", i + 1);
            if (end == std::string::npos) end = line.size() - 1;
            m.args.push_back(line.substr(i + 1, end - i - 1));
            i = end + 2;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            m.args.push_back(line.substr(i, end - i));
            i = end + 1;
        }
    }
    return m;
}

// ---- the program --------------------------------------------------------------------------------------

// without a copy (folder_ empty) start() refuses
ProgramUnderTest::ProgramUnderTest() : folder_(newShippedCopy("tvx_program_")) {}

// The program is ended before the announcement listener goes, and the copy is removed last.
ProgramUnderTest::~ProgramUnderTest() {
    if (pid_ > 0) finish(10000, true);
    announce_.reset();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

bool ProgramUnderTest::writeFile(const std::string& relativePath, const std::string& text) const {
    const fs::path path = fs::path(folder_) / relativePath;
    std::error_code ec;
    // Errors from making folders are ignored; a failed open shows in the returned stream state.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool ProgramUnderTest::addConfig(const std::string& key, const std::string& value) const {
    std::ofstream out(folder_ + "config.csv", std::ios::app);
    // The leading newline keeps the entry off the end of a last line that has no line break.
    out << "\n" << key << "," << value << "\n";
    return static_cast<bool>(out);
}

bool ProgramUnderTest::start(const Options& options) {
    // Refuses without a copy or while a program from this object still runs.
    if (folder_.empty() || pid_ > 0) return false;
    // Listening starts before the spawn, so the program's start-up ping cannot be missed; a
    // previous dump is replaced.
    announce_.reset(new OscDump(kAnnouncePort));
    std::vector<std::string> env = currentEnvironment();
    env.push_back("TVX_BASE_DIR=" + folder_);
    env.push_back("TVX_DUMP_FRAME=" + folder_ + "lastFrame.png");
    if (options.stopAfterFrames > 0) env.push_back("TVX_STOP_AFTER_FRAMES=" + std::to_string(options.stopAfterFrames));
    for (const std::string& e : options.env) env.push_back(e);
    // Removed so lastFrame() can never read a frame from an earlier run.
    std::remove((folder_ + "lastFrame.png").c_str());
    // program.log is opened for append, so output() holds every run made on this copy.
    pid_ = spawn({TVX_BINARY}, folder_ + "program.log", env);
    exitCode_ = -1;
    return pid_ > 0;
}

bool ProgramUnderTest::waitForAnnouncement(int timeoutMs, std::string* line) {
    // False when start() was never called.
    return announce_ && announce_->waitFor("/Ping s", timeoutMs, line);
}

bool ProgramUnderTest::send(const std::string& address, const std::string& types,
                            const std::vector<std::string>& values, int port) const {
    std::vector<std::string> argv = {"oscsend", "127.0.0.1", std::to_string(port), address, types};
    argv.insert(argv.end(), values.begin(), values.end());
    return runTool(argv) == 0;
}

bool ProgramUnderTest::isRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // Reaps the child once it has ended; -1 for a signal or a failed waitpid. Later calls return
    // false.
    exitCode_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
}

int ProgramUnderTest::finish(int timeoutMs, bool terminate) {
    // Once reaped, later calls return the stored code without waiting again.
    if (pid_ <= 0) return exitCode_;
    if (terminate) ::kill(pid_, SIGTERM);
    int code = waitChild(pid_, timeoutMs);
    if (code == -2) {
        ::kill(pid_, SIGKILL);
        // Waited on after SIGKILL so no zombie is left; the result is -1 whatever the reap gives.
        waitChild(pid_, 10000);
        code = -1;
    }
    pid_ = -1;
    exitCode_ = code;
    return code;
}

int ProgramUnderTest::close(int timeoutMs) { return finish(timeoutMs, true); }

int ProgramUnderTest::waitForExit(int timeoutMs) { return finish(timeoutMs, false); }

std::string ProgramUnderTest::output() const { return readWhole(folder_ + "program.log"); }

long ProgramUnderTest::residentKilobytes() const {
    if (pid_ <= 0) return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

bool ProgramUnderTest::lastFrame(ofPixels& picture) const { return ofLoadImage(picture, folder_ + "lastFrame.png"); }

bool ProgramUnderTest::grabWindow(ofPixels& picture, int width, int height) const {
    const std::string file = folder_ + "grab.xwd";
    // The previous grab is removed first, so only this run's xwd output is decoded.
    std::remove(file.c_str());
    if (runTool({"xwd", "-root", "-silent", "-out", file}) != 0) return false;
    return decodeXwd(readWhole(file), picture, width, height);
}

bool ProgramUnderTest::waitForWindow(ofPixels& picture, const std::function<bool(const ofPixels&)>& wanted,
                                     int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // Grabs every 50 ms with at least one attempt; on timeout `picture` keeps the last
        // successful grab.
        if (grabWindow(picture) && wanted(picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return false;
}
