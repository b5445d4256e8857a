// MIDI timings through a private JACK dummy server (no display needed):
//   1. a control change from a JACK client to its parameter target, at 1,000 a second;
//   2. the listener's own cost per message, called directly;
//   3. the main thread's frame work (update) at 60 frames a second, idle and under a flood of
//      every kind of message at 10,000 a second;
//   4. with four devices open, the longest frame from a press of the rescan key ("m") and of the
//      reset key ("@") until their opening is picked up, beside the median frame of the same run,
//      and what the same openings cost the calling thread when run in place. With a display the
//      frame draws the Feedback scene's road as the program does (run under xvfb-run); the reset
//      key starts OSC again, so that part runs only inside a private network namespace:
//      unshare -n sh -c 'ip link set lo up; xvfb-run -a build/bench_midi'.
//
//   bench_midi [flood seconds, default 10]   (run from the repository, which it finds the shaders in)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchCommon.h"
#include "glApp.h"
#include "jackPeers.h"
#include "loopback.h"
#include "scenes/feedback.h"
#include "tarvionex.h"
#include "tempFolder.h"

using namespace jackpeers;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::unique_ptr<tarvionex> makeApp() {
    std::unique_ptr<tarvionex> a(new tarvionex());
    a->initParameterMap();
    a->initParameters();
    for (int i = 0; i < NB_PARAMETERS; i++) a->parameterRates[i] = 1;
    return a;
}

// Control change to target write: the sender stamps each send, a spinning reader stamps each
// new target value (CLOCK_MONOTONIC on both sides).
void ccToTarget(tarvionex& app, const std::string& folder) {
    MidiSender faders("Faders");
    if (!faders.ready()) {
        std::printf("sender did not start\n");
        return;
    }
    app.openPorts(true);
    std::printf("\n");
    const int n = 5000;
    const std::string stampsPath = folder + "send_stamps.txt";
    std::vector<int64_t> seen(n, 0);
    std::atomic<bool> stop{false};
    volatile float* target = &app.parameterTargets[P::hue];
    app.parameterTargets[P::hue] = -1;
    std::thread reader([&] {
        float last = -1;
        int next = 0;
        while (!stop && next < n) {
            float v = *target;
            if (v == last) continue;
            int64_t t = nowNs();
            last = v;
            const int value = static_cast<int>(v * 127.0f + 0.5f);
            // a value missed by the reader is skipped, not mismatched
            while (next < n && next % 128 != value) next++;
            if (next < n) seen[next++] = t;
        }
    });
    faders.command("ccseq " + std::to_string(n) + " 1000 7 " + stampsPath);
    faders.finish();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    reader.join();

    std::ifstream in(stampsPath);
    std::vector<double> latencies;
    for (int i = 0; i < n; i++) {
        long long sent = 0;
        if (!(in >> sent)) break;
        if (seen[i] > 0) latencies.push_back((seen[i] - sent) / 1000.0);
    }
    std::printf("JACK control change -> parameter target, %d sent at 1000/s, %zu matched:\n", n, latencies.size());
    std::printf("  median %.0f us, 99th percentile %.0f us, max %.0f us\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("  (the JACK dummy driver runs 256-frame periods at 48 kHz: events arrive per 5.3 ms cycle)\n");
    app.closeMidiInputs();
}

void listenerCost(tarvionex& app) {
    const int n = 200000;
    ofxMidiMessage m;
    m.status = MIDI_CONTROL_CHANGE;
    m.channel = 1;
    m.control = 7;
    m.portName = "Faders";
    auto start = Clock::now();
    for (int i = 0; i < n; i++) {
        m.value = i % 128;
        app.newMidiMessage(m);
        if (i % 1000 == 999) app.drainMidiQueue();
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
    std::printf("listener called directly (CC driving one controller automation, queued, drained): %.0f ns per message\n",
                ns);
}

// Frame work at 60 frames a second for `seconds`; per-frame microseconds of update().
std::vector<double> frames(tarvionex& app, double seconds) {
    std::vector<double> us;
    auto next = Clock::now();
    auto end = next + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    uint64_t frame = 10;
    while (Clock::now() < end) {
        ofSetFrameNumForTest(frame++);
        auto t0 = Clock::now();
        app.update();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return us;
}

void printFrames(const char* what, const std::vector<double>& us) {
    std::printf("  %-28s %6zu frames: median %7.1f us, 99th percentile %7.1f us, max %8.1f us\n", what, us.size(),
                percentile(us, 0.5), percentile(us, 0.99), percentile(us, 1.0));
}

void flood(tarvionex& app, double seconds) {
    MidiSender hammer("Hammer");
    if (!hammer.ready()) {
        std::printf("sender did not start\n");
        return;
    }
    // only the flood's sender is expected, so the device scan finds nothing missing
    app.midiDevices.clear();
    app.openPorts(true);
    std::printf("\n");
    std::vector<double> idle = frames(app, 2);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        hammer.command("hammer " + std::to_string(seconds) + " 10000");
        hammer.finish();
        done = true;
    });
    std::vector<double> busy = frames(app, seconds);
    sender.join();
    std::printf("main thread update() at 60 fps, flood of every kind of message at 10,000/s for %.0f s:\n", seconds);
    printFrames("idle", idle);
    printFrames("under the flood", busy);
    app.closeMidiInputs();
}

// Standard output thrown away: the opening thread's log lines and the main thread's lines may come at
// the same time, which a string stream would not stand.
struct Discard : std::streambuf {
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest frame from a key's frame (its handler counted in that frame, as the run loop delivers
// keys there) to the frame that picked its opening up.
struct KeyFigures {
    double longestFrameMs = 0;
    double keyFrameMs = 0;       // the key's own frame
    double pickUpFrameMs = 0;    // the frame that picked the opening up
    double pickedUpAfterMs = 0;  // from the key press to that pick-up
    int frames = 0;
};

// Frames at 60 a second with four devices open: the whole frame (update, and the road's draw of the
// Feedback scene at 1280 x 720 finished on the GPU, when a display is there), the rescan key pressed
// in one of them and the reset key in a later one. The data folder links to the shipped one's
// folders, so that the files MIDI writes beside them stay in the temporary folder.
void openingsAroundFrames(const std::string& base, const std::string& repo) {
    std::vector<std::unique_ptr<MidiSender>> devices;
    for (const char* name : {"DevA", "DevB", "DevC", "DevD"}) {
        devices.emplace_back(new MidiSender(name));
        if (!devices.back()->ready()) {
            std::printf("device %s did not start\n", name);
            return;
        }
    }
    std::unique_ptr<ofTestContext> context;
    if (!repo.empty() && std::getenv("DISPLAY")) {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(repo + "/bin/data", ec))
            if (entry.is_directory()) fs::create_directory_symlink(entry.path(), fs::path(base) / "data" / entry.path().filename(), ec);
        fs::create_directory_symlink(repo + "/bin/shaders", fs::path(base) / "shaders", ec);
        context.reset(new ofTestContext(1280, 720));
        if (!context->ok()) context.reset();
    }
    const bool reset = onlyLoopback();
    Discard discard;
    std::streambuf* out = std::cout.rdbuf(&discard);
    auto* app = new tarvionex();  // (the program never destroys its application object either)
    Feedback* scene = nullptr;
    if (context) {
        startRoad(*app);
        scene = new Feedback(app);
        scene->setup();
        app->feedbackScene = scene;
        app->sceneSlots[0] = scene;
    } else {
        app->initParameterMap();
        app->initParameters();
        for (int i = 0; i < NB_PARAMETERS; i++) app->parameterRates[i] = 1;
    }
    app->initMidi();

    // the same openings in place, on the calling thread: what a frame paid for them before
    Clock::time_point t = Clock::now();
    app->openPorts(true);
    const double rescanInPlace = millisSince(t);
    t = Clock::now();
    app->initMidi();
    const double resetInPlace = millisSince(t);

    std::vector<double> quiet;
    KeyFigures keys[2];
    const int keyFrames[2] = {60, 180};
    const int keyCodes[2] = {'m', '@'};
    int pending = -1;
    Clock::time_point pressed;
    auto next = Clock::now();
    for (int frame = 0; frame < 300; frame++) {
        ofSetFrameNumForTest(static_cast<uint64_t>(1000 + frame));
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 2; k++) {
            if (frame != keyFrames[k] || (k == 1 && !reset)) continue;
            app->keyPressed(keyCodes[k]);
            app->keyReleased(keyCodes[k]);
            pending = k;
            pressed = t0;
        }
        app->update();
        if (context) {
            app->draw();
            glFinish();
        }
        const double ms = millisSince(t0);
        if (pending >= 0) {
            KeyFigures& f = keys[pending];
            f.longestFrameMs = std::max(f.longestFrameMs, ms);
            if (f.frames++ == 0) f.keyFrameMs = ms;
            if (!app->midiOpener.joinable()) {
                f.pickUpFrameMs = ms;
                f.pickedUpAfterMs = millisSince(pressed);
                pending = -1;
            }
        } else {
            quiet.push_back(ms);
        }
        next += std::chrono::microseconds(16667);
        if (next > Clock::now()) std::this_thread::sleep_until(next);
        else next = Clock::now();
    }
    app->finishMidiOpening();
    app->closeMidiInputs();
    std::cout.rdbuf(out);

    const double medianMs = percentile(quiet, 0.5);
    std::printf("\nfour devices open, frames at up to 60 a second (%s),\n"
                "  %zu frames without an opening: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                context ? "update and the Feedback scene's road at 1280 x 720" : "update alone: no display", quiet.size(),
                medianMs, percentile(quiet, 0.99), percentile(quiet, 1.0));
    const char* names[2] = {"rescan key \"m\"", "reset key \"@\""};
    const double inPlace[2] = {rescanInPlace, resetInPlace};
    for (int k = 0; k < 2; k++) {
        if (k == 1 && !reset) {
            std::printf("  %-15s not run: outside a private network namespace it would announce itself\n", names[k]);
            continue;
        }
        const KeyFigures& f = keys[k];
        std::printf("  %-15s longest of the %d frames until its opening was picked up: %.2f ms (%.2fx the median;"
                    " the key's frame %.2f ms, the pick-up's %.2f ms); picked up %.0f ms after the press;"
                    " the same opening in place: %.0f ms\n",
                    names[k], f.frames, f.longestFrameMs, f.longestFrameMs / std::max(medianMs, 1e-3), f.keyFrameMs,
                    f.pickUpFrameMs, f.pickedUpAfterMs, inPlace[k]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double floodSeconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    PrivateJackServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "jackd did not start\n");
        return 1;
    }
    TempFolder base{"tvx_benchmidi_"};
    ofSetBaseFolder(base.path());
    ofSetDataPathRoot(base.file("data/"));
    ofBufferToFile(base.file("MIDIMap.csv"),
                   ofBuffer(std::string("CC,hue,0/1,1,0,7\nCC,gamma,1/5,0.3,0,8\nNOTEON,saturation,0/1,1,0,1/127\n")));
    std::printf("figures taken on a shared machine under load from other builds\n");

    std::unique_ptr<tarvionex> app = makeApp();
    app->reloadControllerMapping(true);
    ccToTarget(*app, base.path());
    listenerCost(*app);
    flood(*app, floodSeconds);
    app.reset();
    openingsAroundFrames(base.path(), findRepo(std::filesystem::current_path(), "fx.frag"));
    return 0;
}
