// The start-up's pictures on the main thread: loaded plainly, or taken from decodes made ahead on
// other threads (as while the window opens), beside what touching their bytes once costs.
//
// Then ten 12-megapixel photos (written into a temporary folder, as a performer may keep them in the
// Draw scene's folder), each run in a fresh child process: listed for decoding ahead, given a head
// start of one second (a slow window opening), then loaded one after another with a short pause for
// each (the scene's scan). It prints the memory the decoding ahead held when the loads began and the
// peak memory of the run above its start, with the cap on the bytes decoded ahead as shipped and
// without a cap, beside plain loads without decoding ahead, and the main thread's milliseconds.
//
//   bench_pictures [rounds] [folder holding bin/shaders]

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>

#include "benchCommon.h"
#include "kit/ofPixels.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Main-thread milliseconds of loading every picture; `ahead`: prefetched first, with `headStart`
// for the workers (the window's opening).
double loadAll(const std::vector<std::string>& pictures, bool ahead, std::chrono::milliseconds headStart,
               std::size_t& bytes) {
    double ms = 0;
    if (ahead) {
        const auto t0 = std::chrono::steady_clock::now();
        ofPrefetchPictures(pictures);
        ms += msSince(t0);
        std::this_thread::sleep_for(headStart);
    }
    bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& p : pictures) {
        ofPixels px;
        ofLoadImage(px, p);
        bytes += px.size();
    }
    ms += msSince(t0);
    ofDropPrefetchedPictures();
    return ms;
}

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// One run with the photos, in a fresh child so that its peak is its own.
struct PhotoRun {
    double heldMb = 0, peakMb = -1, loadMs = -1;
};

PhotoRun photoRun(const std::vector<std::string>& photos, bool ahead, std::size_t cap) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return PhotoRun();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        // the peak counts from here
        std::ofstream("/proc/self/clear_refs") << "5";
        const long startKb = statusKb("VmRSS:");
        PhotoRun run;
        ofSetPrefetchByteCap(cap);
        if (ahead) ofPrefetchPictures(photos);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        run.heldMb = ofPrefetchedPictures().bytes / 1048576.0;
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& p : photos) {
            ofPixels px;
            ofLoadImage(px, p);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.loadMs = msSince(t0);
        ofDropPrefetchedPictures();
        run.peakMb = (statusKb("VmHWM:") - startKb) / 1024.0;
        const ssize_t written = write(pipeEnds[1], &run, sizeof run);
        std::_Exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(pipeEnds[1]);
    PhotoRun run;
    if (pid < 0 || read(pipeEnds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = PhotoRun();
    close(pipeEnds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return run;
}

void photoRuns(int rounds) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tvx_bench_photos_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::vector<std::string> photos = writePhotos(folder, 10);
    std::error_code ec;
    if (photos.empty()) {
        std::printf("the photos could not be written\n");
        fs::remove_all(folder, ec);
        return;
    }
    struct Kind {
        std::string name;
        bool ahead;
        std::size_t cap;
        std::vector<double> held, peak, ms;
    };
    std::vector<Kind> kinds = {{"plain loads (reference)", false, OF_PREFETCH_BYTE_CAP, {}, {}, {}},
                               {"decoded ahead, cap " + std::to_string(OF_PREFETCH_BYTE_CAP >> 20) + " MB", true,
                                OF_PREFETCH_BYTE_CAP, {}, {}, {}},
                               {"decoded ahead, no cap", true, std::numeric_limits<std::size_t>::max(), {}, {}, {}}};
    for (int r = 0; r < rounds; ++r)
        for (Kind& k : kinds) {
            const PhotoRun run = photoRun(photos, k.ahead, k.cap);
            k.held.push_back(run.heldMb);
            k.peak.push_back(run.peakMb);
            k.ms.push_back(run.loadMs);
        }
    fs::remove_all(folder, ec);
    std::printf("\nten 12-megapixel photos, 1 s head start, then loaded; median of %d rounds taking turns\n", rounds);
    std::printf("%-48s %10s %10s %12s\n", "", "held MB", "peak MB", "loads ms");
    for (const Kind& k : kinds)
        std::printf("%-48s %10.1f %10.1f %12.0f\n", k.name.c_str(), median(k.held), median(k.peak), median(k.ms));
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 0;
    if (!benchArguments(argc, argv, "blend.frag", rounds)) return 2;
    rounds = std::min(rounds, 30);
    std::unique_ptr<tarvionex> application(new tarvionex());
    const std::vector<std::string> pictures = application->startPictures();

    std::vector<double> plain, immediate, afterHeadStart, touch;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        plain.push_back(loadAll(pictures, false, std::chrono::milliseconds(0), bytes));
        immediate.push_back(loadAll(pictures, true, std::chrono::milliseconds(0), bytes));
        afterHeadStart.push_back(loadAll(pictures, true, std::chrono::milliseconds(200), bytes));
        // the reference: a fresh buffer of all their decoded bytes, written once
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
        std::memset(buffer.get(), r, bytes);
        touch.push_back(msSince(t0));
    }
    std::printf("%zu start-up pictures, %.1f MB decoded; main-thread ms, median of %d rounds\n", pictures.size(),
                bytes / 1048576.0, rounds);
    std::printf("%-48s %8.2f\n", "plain loads", median(plain));
    std::printf("%-48s %8.2f\n", "prefetched, loaded at once", median(immediate));
    std::printf("%-48s %8.2f\n", "prefetched, loaded 200 ms later (window opening)", median(afterHeadStart));
    std::printf("%-48s %8.2f\n", "reference: one fresh buffer of those bytes written", median(touch));
    photoRuns(std::min(rounds, 5));
    return 0;
}
