// Cinema scene benchmark: the whole frame road at 1280x720 with the cinema scene in layer 0 playing
// four 1280x720 clips (all four players weighted, screen mix), against the same road with the
// feedback scene at its defaults; and the longest time the main thread waited for a decoder.
// Then the main thread's time per frame inside the scene's player calls (clip loads, the closes they
// cause, the players' updates with their texture uploads), median and worst, with 1920x1080 clips of
// one key frame in 10 s (as cameras write them): changing clips every 10 frames, two changes 2 frames
// apart every 10 frames (the second before the first clip opens), and a segment bounced backward,
// against the same clip playing on; the bounce also with an MJPEG clip. With each, the frames whose
// mix came out empty (all black: a player drawn without a picture), which must be none.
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
#include <functional>
#include <vector>
#include <string>

#include <time.h>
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

// Two long-GOP H.264 clips and an MJPEG one at 1920x1080, 8 s each.
bool makeLongClips(const std::string& folder) {
    const char* cmds[] = {
        "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 8 -c:v libx264 -g 250 -preset veryfast -pix_fmt yuv420p long0.mp4",
        "-f lavfi -i smptehdbars=size=1920x1080:rate=25 -t 8 -c:v libx264 -g 250 -preset veryfast -pix_fmt yuv420p long1.mp4",
        "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 8 -c:v mjpeg -q:v 5 -pix_fmt yuvj420p intra.avi",
    };
    for (const char* c : cmds) {
        const std::string cmd = "cd '" + folder + "' && ffmpeg -nostdin -hide_banner -loglevel error -y " + c;
        if (std::system(cmd.c_str()) != 0) return false;
    }
    return true;
}

// Processor time of the calling thread: apart from wall time it leaves out the time the thread
// waited for a processor on a shared machine.
uint64_t threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

struct CallTimes {
    double medianMs = 0, worstMs = 0, worstCpuMs = 0;
    int newPictures = 0, frames = 0, emptyFrames = 0;
};

// True when the mix holds nothing but black: every clip of the benchmark has colour all over.
bool allBlack(const ofFbo& mix, ofPixels& pixels) {
    mix.readToPixels(pixels);
    const unsigned char* p = pixels.getData();
    const std::size_t step = static_cast<std::size_t>(pixels.getNumChannels()) * 7;
    for (std::size_t i = 0; p && i + 2 < pixels.size(); i += step)
        if (p[i] > 8 || p[i + 1] > 8 || p[i + 2] > 8) return false;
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

    // ---- clip changes and backward bounces, 1920x1080 -------------------------------------------------
    if (!makeLongClips(clips.string())) {
        std::fprintf(stderr, "could not make the 1080p clips\n");
        return 2;
    }
    auto* sw = new Cinema(a);
    const std::string long0 = (clips / "long0.mp4").string(), long1 = (clips / "long1.mp4").string();
    const std::string intra = (clips / "intra.avi").string();
    sw->videoBanks = {{long0, long1, intra}};
    sw->cueLists.clear();
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->sceneSlots[0] = sw;
    a->cinemaScene = sw;
    a->parameterValues[P::blendType] = a->parameterTargets[P::blendType] = 0;
    a->parameterValues[P::selectedPlayer] = a->parameterTargets[P::selectedPlayer] = 0;
    sw->setup();
    auto setBoth = [&](int slot, float v) { a->parameterValues[slot] = a->parameterTargets[slot] = v; };
    // Runs `n` frames; `loads` may change clips before the update. Times the scene's calls, not the road.
    ofPixels mixPixels;
    auto timeCalls = [&](int n, const std::function<void(int)>& loads) {
        std::vector<double> ms;
        CallTimes t;
        for (int f = 0; f < n; ++f) {
            ofSetFrameNumForTest(ofGetFrameNum() + 1);
            const uint64_t t0 = micros(), c0 = threadMicros();
            loads(f);
            sw->update();
            ms.push_back((micros() - t0) / 1000.0);
            t.worstCpuMs = std::max(t.worstCpuMs, (threadMicros() - c0) / 1000.0);
            if (sw->players[0]->isFrameNew()) ++t.newPictures;
            a->draw();
            glFinish();
            if (allBlack(sw->mixFbo, mixPixels)) ++t.emptyFrames;
        }
        t.medianMs = median(ms);
        t.worstMs = *std::max_element(ms.begin(), ms.end());
        t.frames = n;
        return t;
    };
    auto loadAndSettle = [&](int clip, int frame) {
        ofSetFrameNumForTest(ofGetFrameNum() + 1);
        sw->loadMovie(0, 0, clip, false);
        sw->players[0]->setFrame(frame);
        sw->players[0]->waitForFrame(10000);
        timeCalls(10, [](int) {});
    };
    const int n = std::max(frames, 100);
    setBoth(P::loopLength, 0);
    setBoth(P::movieSpeed, 1);
    loadAndSettle(0, 0);
    const CallTimes steady = timeCalls(n, [](int) {});
    int next = 0;
    const CallTimes switching = timeCalls(n, [&](int f) {
        if (f % 10 == 0) sw->loadMovie(0, 0, (next++) % 2, true);  // a random position: a long decode
    });
    loadAndSettle(0, 0);
    const CallTimes doubleSwitching = timeCalls(n, [&](int f) {
        if (f % 10 == 0 || f % 10 == 2) sw->loadMovie(0, 0, (next++) % 2, true);
    });
    // the segment 150..190, bounced: every step backward goes back to the key frame at 0
    auto bounce = [&](int clip) {
        loadAndSettle(clip, 189);
        setBoth(P::loopStart, 150);
        setBoth(P::loopLength, 40);
        a->parameterTargets[P::loopMode] = 1;
        setBoth(P::movieSpeed, -1);
        const CallTimes t = timeCalls(n, [](int) {});
        setBoth(P::loopLength, 0);
        setBoth(P::movieSpeed, 1);
        return t;
    };
    const CallTimes bounceLong = bounce(0);
    const CallTimes bounceIntra = bounce(2);
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->cinemaScene = nullptr;

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("whole frame road at 1280x720, best of three medians of %d frames, ms (GL finished per frame), LP_NUM_THREADS=%s\n",
                frames, threads ? threads : "(unset)");
    std::printf("%-40s %10.2f %8.1f fps\n", "feedback scene at defaults", feedback, 1000.0 / feedback);
    std::printf("%-40s %10.2f %8.1f fps\n", "cinema, four 1280x720 clips", playing, 1000.0 / playing);
    std::printf("cinema / feedback: %.2f (limit 1.5)\n", playing / feedback);
    std::printf("longest wait of the main thread on a decoder: %.3f ms (limit 2)\n", worstWait / 1000.0);
    std::printf("scene update (four players' steps and texture uploads): mean %.2f ms, longest %.2f ms\n",
                updates ? updateSum / 1000.0 / updates : 0.0, worstUpdate / 1000.0);
    std::printf("main thread inside the scene's player calls per frame, 1920x1080 clips of one key frame in 10 s, "
                "%d frames each, ms (goal: worst under 2):\n", n);
    std::printf("%-56s %8s %8s %12s %16s %13s\n", "", "median", "worst", "worst (cpu)", "new pictures",
                "empty frames");
    auto row = [](const char* what, const CallTimes& t) {
        std::printf("%-56s %8.2f %8.2f %12.2f %8d of %4d %6d of %4d\n", what, t.medianMs, t.worstMs, t.worstCpuMs,
                    t.newPictures, t.frames, t.emptyFrames, t.frames);
    };
    row("reference: one clip playing on", steady);
    row("a clip change every 10 frames (load, close, update)", switching);
    row("two changes 2 frames apart, every 10 frames", doubleSwitching);
    row("segment of 40 frames bounced, H.264 long GOP", bounceLong);
    row("segment of 40 frames bounced, MJPEG", bounceIntra);
    std::error_code ec;
    fs::remove_all(clips, ec);
    return 0;
}
