// Cinema scene benchmark: the whole frame road at 1280x720 with the cinema scene in layer 0 playing
// four 1280x720 clips (all four players weighted, screen mix), against the same road with the
// feedback scene at its defaults; and the longest time the main thread waited for a decoder.
//
//   bench_cinema [frames] [folder holding bin/shaders]
//
// The clips (H.264, GOP 10, 4 s at 25 fps, testsrc2 patterns) are made into a temporary folder with
// the ffmpeg command line. Each frame runs the scene's update (the players' step and texture uploads)
// and the road, finished on the GPU. Needs an X display (run under xvfb-run). No device, no socket.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "benchCommon.h"
#include "scenes/cinema.h"
#include "scenes/feedback.h"
#include "glApp.h"
#include "kit/ofMovieDecoder.h"
#include "kit/ofTestContext.h"
#include "parameterSlots.h"
#include "tarvionex.h"

namespace {

uint64_t micros() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool makeClips(const std::string& folder) {
    const char* sources[] = {"testsrc2", "smptehdbars", "mandelbrot", "rgbtestsrc"};
    for (int i = 0; i < 4; ++i) {
        const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " +
                                std::string(sources[i]) + "=size=1280x720:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p" +
                                " -g 10 -preset veryfast -crf 28 '" + folder + "/clip" + std::to_string(i) + ".mp4'";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    int frames = 0;
    if (!benchArguments(argc, argv, "alphascreen.frag", frames)) return 2;
    const fs::path clips = fs::temp_directory_path() / ("tvx_bench_cinema_" + std::to_string(getpid()));
    fs::create_directories(clips);
    if (!makeClips(clips.string())) {
        std::fprintf(stderr, "could not make the clips (ffmpeg with libx264 needed)\n");
        return 2;
    }
    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 2;
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    startRoad(*a);
    ofSeedRandom(0);

    auto* fb = new Feedback(a);
    fb->setup();
    auto* cinema = new Cinema(a);
    for (int i = 0; i < Cinema::kPlayerCount; ++i) {
        cinema->players[i].reset(new ofVideoPlayer());
        if (!cinema->players[i]->loadMovie((clips / ("clip" + std::to_string(i) + ".mp4")).string())) {
            std::fprintf(stderr, "clip %d does not load\n", i);
            return 2;
        }
        cinema->players[i]->play();
        cinema->mixWeights[i] = i == 0 ? 1.f : 0.5f;
    }
    cinema->setup();

    // Each step is one frame of the run loop (the kit's frame count moves on). The two scenes take
    // turns over three rounds and the best median of each counts: on a shared machine a round can
    // be slowed by other work, which the turns spread over both.
    uint64_t worstUpdate = 0, updateSum = 0, updates = 0;
    auto runFeedback = [&] {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[0] = fb;
        a->feedbackScene = fb;
        a->parameterValues[P::blendType] = a->parameterTargets[P::blendType] = 0;
        const double t = timeIt(ctx, frames, [&] {
            ofSetFrameNumForTest(ofGetFrameNum() + 1);
            fb->update();
            a->draw();
        });
        a->feedbackScene = nullptr;
        return t;
    };
    auto runCinema = [&] {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[0] = cinema;
        a->cinemaScene = cinema;
        a->parameterValues[P::blendType] = a->parameterTargets[P::blendType] = 1;
        const double t = timeIt(ctx, frames, [&] {
            ofSetFrameNumForTest(ofGetFrameNum() + 1);
            const uint64_t t0 = micros();
            cinema->update();
            const uint64_t spent = micros() - t0;
            worstUpdate = std::max(worstUpdate, spent);
            updateSum += spent;
            ++updates;
            a->draw();
        });
        a->cinemaScene = nullptr;
        return t;
    };
    runCinema();  // the decoders' first frames and the programs' first use are not measured
    worstUpdate = updateSum = updates = 0;
    ofMovieResetLongestMainThreadWait();
    double feedback = 1e9, playing = 1e9;
    for (int round = 0; round < 3; ++round) {
        feedback = std::min(feedback, runFeedback());
        playing = std::min(playing, runCinema());
    }
    const uint64_t worstWait = ofMovieLongestMainThreadWaitMicros();
    a->sceneSlots.assign(NB_LAYERS, nullptr);

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("whole frame road at 1280x720, best of three medians of %d frames, ms (GL finished per frame), LP_NUM_THREADS=%s\n",
                frames, threads ? threads : "(unset)");
    std::printf("%-40s %10.2f %8.1f fps\n", "feedback scene at defaults", feedback, 1000.0 / feedback);
    std::printf("%-40s %10.2f %8.1f fps\n", "cinema, four 1280x720 clips", playing, 1000.0 / playing);
    std::printf("cinema / feedback: %.2f (limit 1.5)\n", playing / feedback);
    std::printf("longest wait of the main thread on a decoder: %.3f ms (limit 2)\n", worstWait / 1000.0);
    std::printf("scene update (four players' steps and texture uploads): mean %.2f ms, longest %.2f ms\n",
                updates ? updateSum / 1000.0 / updates : 0.0, worstUpdate / 1000.0);
    std::error_code ec;
    fs::remove_all(clips, ec);
    return 0;
}
