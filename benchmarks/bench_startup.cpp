// Start-up benchmark: the program as a performer starts it, on a copy of the shipped data.
//
//   bench_startup [runs] [folder holding bin/shaders]
//
// For 1280x720 and 1920x1080 (config.csv's "resolution"), it starts the program's own start-up and
// run loop in a fresh process and prints:
//  - the time from the start of the process to the end of the first draw (GL finished), with an
//    empty shader cache (cold) and then with the cache that run left (warm; median of [runs]);
//  - the peak resident memory (VmHWM) after 300 frames.
// Then the one-frame run as a performer meets it: the program itself (bin/tarvionex) started, its first
// frame drawn and the program ended (TVX_STOP_AFTER_FRAMES=1), from the fork to the end of the process,
// with a warm shader cache, once on a machine without a JACK server, once with a JACK dummy server
// running (started here) and once with ten 12-megapixel photos in the Draw scene's folder "draw/"
// (written here, without a JACK server); each beside a bare GL context start (`glxinfo -B`) timed in the
// same rounds, the four taking turns so that the machine's load falls on all alike. It prints the
// medians of the time and of the peak memory (the process's largest resident size), each run's ratio
// to `glxinfo -B`, the difference the JACK server makes, the peak memory of the program run for 300
// frames beside that of its one-frame run, and the number of shared libraries the program links (as
// ldd counts them) and loads in a one-frame run (dlopen'ed drivers included).
// TVX_BENCH_PROGRAM names another build of the program to time in its place (an earlier one, to compare).
// The rasteriser threads follow LP_NUM_THREADS. The program announces itself on its local network at
// start-up: run it inside a private network namespace, e.g.
//   unshare -n sh -c 'ip link set lo up; xvfb-run -a bench_startup'

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "kit/ofMemory.h"
#include "kit/ofPixels.h"
#include "sizeLimits.h"
#include "tarvionex.h"

namespace fs = std::filesystem;

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long vmHwmKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// /proc/net/dev lists the interfaces of the caller's own network namespace.
bool onlyLoopback() {
    std::ifstream dev("/proc/net/dev");
    if (!dev) return false;
    std::string line;
    int n = 0;
    bool only = true;
    while (std::getline(dev, line)) {
        if (++n <= 2) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name != "lo") only = false;
    }
    return only;
}

// The application as the program runs it, noting when its first draw has finished and its peak
// memory after the last frame.
class TimedApp : public tarvionex {
public:
    TimedApp(long long startNs, int frames, std::string resultPath)
        : startNs(startNs), frames(frames), resultPath(std::move(resultPath)) {}
    void draw() override {
        tarvionex::draw();
        if (++drawn == 1) {
            glFinish();
            firstDrawMs = (nowNs() - startNs) / 1e6;
        }
        if (drawn == frames) {
            std::ofstream out(resultPath);
            out << firstDrawMs << " " << vmHwmKb() << "\n";
        }
    }
    long long startNs;
    int frames;
    std::string resultPath;
    int drawn = 0;
    double firstDrawMs = 0;
};

// The child: the entry point's steps (the start-up's pictures decoded ahead as the program does), then
// the run loop until `frames` frames are drawn.
int runChild(long long startNs, int frames, const std::string& resultPath) {
    const int monitors = ofGetMonitorCount();
    auto* application = new TimedApp(startNs, frames, resultPath);
    application->loadConfig();
    ofReserveHeap(startMemoryBytes(application->renderWidth, application->renderHeight,
                                   truncToInt(application->outputWidth), truncToInt(application->outputHeight)));
    ofPrefetchPictures(application->startPictures());
    const WindowGeometry g = tarvionex::computeWindowGeometry(
        monitors, application->dualDisplay, application->showPreview, application->mirrorCopy,
        application->liveMode, application->outputWidth, application->outputHeight, application->previewWidth);
    ofAppGLFWWindow window;
    ofSetupOpenGL(&window, g.width, g.height, OF_WINDOW);
    ofRunApp(application);
    std::fflush(stdout);
    std::_Exit(0);
}

// A copy of the shipped files of bin/ (scripts/copy-shipped.sh: never what a performer's runs left
// there) at the given resolution.
bool makeBase(const std::string& repo, const fs::path& base, const std::string& resolution) {
    const std::string copy = "bash '" + repo + "/scripts/copy-shipped.sh' '" + repo + "/bin' '" + base.string() + "'";
    std::fflush(stdout);
    if (std::system(copy.c_str()) != 0) return false;
    std::ifstream in(fs::path(repo) / "bin" / "config.csv");
    std::ofstream out(base / "config.csv");
    std::string line;
    while (std::getline(in, line)) out << (line.rfind("resolution,", 0) == 0 ? "resolution," + resolution : line) << "\n";
    return static_cast<bool>(out);
}

struct Result {
    double firstDrawMs = -1;
    long hwmKb = -1;
};

Result runOnce(const fs::path& base, const fs::path& cache, int frames) {
    const fs::path resultPath = base / "bench_result.txt";
    std::error_code ec;
    fs::remove(resultPath, ec);
    std::fflush(stdout);  // the child must not write out this process's buffered lines
    const std::string startText = std::to_string(nowNs());
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TVX_BASE_DIR", (base.string() + "/").c_str(), 1);
        setenv("TVX_STOP_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout)) std::_Exit(3);
        const std::string framesText = std::to_string(frames);
        execl("/proc/self/exe", "bench_startup", "--child", startText.c_str(), framesText.c_str(),
              resultPath.c_str(), static_cast<char*>(nullptr));
        std::_Exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    std::ifstream in(resultPath);
    in >> r.firstDrawMs >> r.hwmKb;
    return r;
}

// ---- the one-frame run --------------------------------------------------------------------

// One run of a command: whether it ran and ended with 0, and its peak resident memory.
struct Run {
    bool ok = false;
    long peakKb = -1;
};

// Runs a command with the given extra environment, its output thrown away.
Run runQuiet(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const std::string& outputPath = "/dev/null") {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return Run();
    if (pid == 0) {
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0) std::_Exit(127);
        dup2(out, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& c : command) argv.push_back(const_cast<char*>(c.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    Run run;
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

// Milliseconds from the fork to the end of the command (-1 when it failed) and its peak memory in MB.
struct TimedRun {
    double ms = -1;
    double peakMb = -1;
};

TimedRun timeRun(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    const long long start = nowNs();
    const Run run = runQuiet(command, environment);
    TimedRun timed;
    if (!run.ok) return timed;
    timed.ms = (nowNs() - start) / 1e6;
    timed.peakMb = run.peakKb / 1024.0;
    return timed;
}

// A JACK dummy server of its own name for the runs that want one; stopped when this goes.
class DummyJackServer {
public:
    explicit DummyJackServer(const std::string& name) : name_(name) {
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("jackd", "jackd", "-n", name.c_str(), "-r", "-d", "dummy", "-r", "48000", "-p", "256",
                   static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ok_ = pid_ > 0 && runQuiet({"jack_wait", "-s", name, "-w", "-t", "10"}, {}).ok;
    }
    ~DummyJackServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// Lines of a file that contain `text`.
int countLines(const fs::path& path, const std::string& text) {
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) n++;
    return n;
}

void oneFrameRuns(const fs::path& root, const std::string& repo, int rounds) {
    const fs::path base = root / "oneframe", cache = root / "cache_oneframe";
    const fs::path photoBase = root / "oneframe_photos";
    if (!makeBase(repo, base, "1280x720") || !makeBase(repo, photoBase, "1280x720")) return;
    if (writePhotos(photoBase / "data" / "draw", 10).empty()) {
        std::printf("one-frame run: the photos could not be written\n");
        return;
    }
    // another build of the program (an earlier one, to compare) may be named in TVX_BENCH_PROGRAM
    const char* other = std::getenv("TVX_BENCH_PROGRAM");
    const std::string program = other && *other ? other : TVX_PROGRAM_PATH;
    const std::string tag = std::to_string(getpid());
    const std::vector<std::string> common = {"TVX_BASE_DIR=" + base.string() + "/", "TVX_STOP_AFTER_FRAMES=1",
                                             "MESA_SHADER_CACHE_DIR=" + cache.string(), "JACK_NO_START_SERVER=1"};
    std::vector<std::string> withoutJack = common, withJack = common;
    withoutJack.push_back("JACK_DEFAULT_SERVER=tvx_bench_none_" + tag);   // no server of that name
    withJack.push_back("JACK_DEFAULT_SERVER=tvx_bench_" + tag);
    std::vector<std::string> withPhotos = withoutJack;
    withPhotos[0] = "TVX_BASE_DIR=" + photoBase.string() + "/";
    std::vector<std::string> threeHundredFrames = withoutJack;
    threeHundredFrames[1] = "TVX_STOP_AFTER_FRAMES=300";
    DummyJackServer server("tvx_bench_" + tag);
    if (!server.ok()) {
        std::printf("one-frame run: the JACK dummy server did not start\n");
        return;
    }

    // libraries: as ldd counts them, and those the dynamic loader started in a one-frame run
    const fs::path linkedList = root / "linked.txt", loadedList = root / "loaded";
    std::vector<std::string> trace = common;
    trace.push_back("LD_TRACE_LOADED_OBJECTS=1");
    runQuiet({program}, trace, linkedList.string());
    std::vector<std::string> debug = withoutJack;
    debug.push_back("LD_DEBUG=files");
    debug.push_back("LD_DEBUG_OUTPUT=" + loadedList.string());
    runQuiet({program}, debug);   // also warms the shader cache and leaves the last state, as every start after the first finds it
    int loaded = 0;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().rfind("loaded", 0) == 0) loaded += countLines(entry.path(), "calling init:");
    runQuiet({program}, withJack);
    runQuiet({program}, withPhotos);

    struct Kind {
        const char* name;
        std::vector<std::string> command, environment;
        std::vector<double> ms, peakMb;
    };
    std::vector<Kind> kinds = {{"glxinfo -B", {"glxinfo", "-B"}, {}, {}, {}},
                               {"program, no JACK server", {program}, withoutJack, {}, {}},
                               {"program, JACK dummy server", {program}, withJack, {}, {}},
                               {"program, ten photos in draw/", {program}, withPhotos, {}, {}}};
    for (int i = 0; i < rounds; i++)
        for (Kind& k : kinds) {
            const TimedRun run = timeRun(k.command, k.environment);
            k.ms.push_back(run.ms);
            k.peakMb.push_back(run.peakMb);
        }
    for (const Kind& k : kinds)
        if (std::find(k.ms.begin(), k.ms.end(), -1.0) != k.ms.end()) {
            std::printf("one-frame run: a run failed (glxinfo missing, or the program did not end with 0)\n");
            return;
        }
    const double g = median(kinds[0].ms);
    std::printf("\none-frame run (start, first frame, exit), median of %d rounds taking turns\n", rounds);
    std::printf("(the photos: ten 12-megapixel JPEG pictures in the Draw scene's folder, no JACK server)\n");
    std::printf("%-30s %10s %14s %10s\n", "", "ms", "x glxinfo -B", "peak MB");
    for (const Kind& k : kinds)
        std::printf("%-30s %10.0f %14.2f %10.1f\n", k.name, median(k.ms), median(k.ms) / g, median(k.peakMb));
    std::printf("JACK server adds %.0f ms\n", median(kinds[2].ms) - median(kinds[1].ms));
    std::printf("ten photos in draw/ add %.0f ms and %.1f MB of peak memory\n", median(kinds[3].ms) - median(kinds[1].ms),
                median(kinds[3].peakMb) - median(kinds[1].peakMb));
    const TimedRun held = timeRun({program}, threeHundredFrames);
    if (held.ms < 0)
        std::printf("300-frame run: the program did not end with 0\n");
    else
        std::printf("peak memory of the program: %.1f MB after 300 frames, %.1f MB in the one-frame run\n", held.peakMb,
                    median(kinds[1].peakMb));
    std::printf("shared libraries: %d linked (ldd), %d loaded in a one-frame run\n",
                countLines(linkedList, "=>") + countLines(linkedList, "ld-linux"), loaded);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return runChild(std::atoll(argv[2]), std::atoi(argv[3]), argv[4]);

    int runs = 0;
    if (!benchArguments(argc, argv, "fx.frag", runs)) return 2;
    if (argc <= 1) runs = 5;
    if (!onlyLoopback()) {
        std::fprintf(stderr,
                     "the program announces itself on its network: run this inside a private network namespace\n"
                     "  unshare -n sh -c 'ip link set lo up; xvfb-run -a %s'\n",
                     argv[0]);
        return 2;
    }
    std::string repo = argc > 2 ? std::string(argv[2]) : findRepo(fs::current_path(), "fx.frag");
    if (repo.empty()) repo = findRepo(fs::read_symlink("/proc/self/exe").parent_path(), "fx.frag");
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("start-up: process start to the end of the first draw (ms), peak memory after 300 frames (MB)\n");
    std::printf("LP_NUM_THREADS=%s; cold = empty shader cache, warm = median of %d runs after it\n",
                threads ? threads : "(unset)", runs);
    std::printf("%-10s %10s %10s %14s\n", "size", "cold", "warm", "VmHWM 300f");
    char tmpl[] = "/tmp/tvx_bench_startup_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const fs::path root(tmpl);
    for (const char* size : {"1280x720", "1920x1080"}) {
        const fs::path base = root / size, cache = root / (std::string("cache_") + size);
        if (!makeBase(repo, base, size)) return 2;
        const Result cold = runOnce(base, cache, 1);
        std::vector<double> warm;
        for (int i = 0; i < runs; i++) warm.push_back(runOnce(base, cache, 1).firstDrawMs);
        const Result held = runOnce(base, cache, 300);
        std::printf("%-10s %10.0f %10.0f %14.1f\n", size, cold.firstDrawMs, median(warm), held.hwmKb / 1024.0);
        std::fflush(stdout);
    }
    oneFrameRuns(root, repo, std::max(runs, 5));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
