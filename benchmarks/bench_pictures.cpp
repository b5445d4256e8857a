// The start-up's pictures on the main thread: loaded plainly, or taken from decodes made ahead on
// other threads (as while the window opens), beside what touching their bytes once costs.
//
//   bench_pictures [rounds] [folder holding bin/shaders]

#include <chrono>
#include <cstring>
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
    return 0;
}
