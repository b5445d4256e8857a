// OSC latency benchmark: from the send of a "/p/<name>" message on loopback to the write of its
// parameter target by the update that dispatches it.
//
//   bench_osc [seconds per run, default 5]
//
// A sender thread sends 1,000 messages a second to the application's receiver (a free loopback
// port); the main thread runs the OSC step of the per-frame update (manageOSC, the last step of
// update) at a fixed update rate, 60 and 30 updates a second, and reads the targets after each one.
// Each message writes its own sequence number into one of 64 parameters in turn, so every write is
// matched to its send. Prints the median and the 99th percentile of send-to-write, the share lost
// on the way, and the cost of dispatching one message. Opens sockets: run inside a private network
// namespace (unshare -n sh -c 'ip link set lo up; build/bench_osc').
//
// Then a flood: 20,000 messages a second for the flood's seconds, an audio analyser's band levels
// ("/MIDI/Audio", ten bands in turn) or, for reference in the same run, as many messages of other
// addresses; among them a "/Macro" and a "/Ping" every 2 seconds. The OSC step runs at 30 and at 5
// updates a second (a loaded machine with every effect on). Prints how many of the macros were
// queued for loading and how many pings were answered (on port 55, as the program answers).
//
//   bench_osc [seconds per run, default 5] [flood seconds, default 20]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "tarvionex.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double medianMs = 0, p99Ms = 0, maxMs = 0;
    int sent = 0, written = 0;
    double dispatchMicrosPerMessage = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

Figures run(tarvionex& a, const std::vector<int>& slots, double updatesPerSecond, double seconds) {
    const int total = static_cast<int>(1000 * seconds);
    std::vector<Clock::time_point> sentAt(static_cast<size_t>(total));
    std::atomic<int> sentCount{0};
    for (int slot : slots) a.parameterTargets[slot] = 0;

    std::thread sender([&] {
        ofxOscSender s;
        s.setup("127.0.0.1", a.oscReceiver.getPort());
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < total; i++) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            ofxOscMessage m;
            m.setAddress("/p/" + a.parameterNames[static_cast<size_t>(slots[static_cast<size_t>(i) % slots.size()])]);
            m.addFloatArg(static_cast<float>(i + 1));
            sentAt[static_cast<size_t>(i)] = Clock::now();
            sentCount.store(i + 1, std::memory_order_release);
            s.sendMessage(m);
        }
    });

    std::vector<float> seen(slots.size(), 0);
    std::vector<double> latencies;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / updatesPerSecond));
    Clock::time_point next = Clock::now();
    double dispatchSeconds = 0;
    const uint64_t dispatchedBefore = a.oscDispatched;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds + 0.5));
    while (Clock::now() < end) {
        std::this_thread::sleep_until(next);
        next += period;
        const Clock::time_point before = Clock::now();
        a.manageOSC();
        const Clock::time_point written = Clock::now();
        dispatchSeconds += std::chrono::duration<double>(written - before).count();
        const int known = sentCount.load(std::memory_order_acquire);
        for (size_t k = 0; k < slots.size(); k++) {
            const float v = a.parameterTargets[slots[k]];
            if (v == seen[k]) continue;
            seen[k] = v;
            const int seq = static_cast<int>(v) - 1;
            if (seq < 0 || seq >= known) continue;
            latencies.push_back(std::chrono::duration<double, std::milli>(written - sentAt[static_cast<size_t>(seq)]).count());
        }
    }
    sender.join();

    Figures f;
    f.sent = total;
    f.written = static_cast<int>(latencies.size());
    f.medianMs = percentile(latencies, 0.5);
    f.p99Ms = percentile(latencies, 0.99);
    f.maxMs = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    const uint64_t dispatched = a.oscDispatched - dispatchedBefore;
    f.dispatchMicrosPerMessage = dispatched ? dispatchSeconds * 1e6 / static_cast<double>(dispatched) : 0;
    return f;
}

struct FloodFigures {
    int macrosSent = 0, macrosLoaded = 0, pingsSent = 0, pingsAnswered = 0;
    uint64_t dropped = 0;
};

// `address(i)` names the i-th message of the flood; a "/Macro" (slot k) and a "/Ping" go out every
// 2 seconds among them.
FloodFigures flood(tarvionex& a, double seconds, double updatesPerSecond, const std::function<ofxOscMessage(int)>& make) {
    FloodFigures f;
    OscInbox answers(tarvionex::kOscPingReplyPort);
    if (!answers.isOpen()) {
        std::fprintf(stderr, "port %d (the ping answer's) could not be bound\n", tarvionex::kOscPingReplyPort);
        return f;
    }
    const uint64_t droppedBefore = a.oscReceiver.getDroppedCount();
    const int rate = 20000;
    const int total = static_cast<int>(rate * seconds);
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        ofxOscSender s;
        s.setup("127.0.0.1", a.oscReceiver.getPort());
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < total; i++) {
            if (i % 100 == 0) std::this_thread::sleep_until(start + std::chrono::microseconds(50 * i));
            s.sendMessage(make(i));
            if (i % (2 * rate) == rate) {
                ofxOscMessage macro;
                macro.setAddress("/Macro");
                macro.addFloatArg(0);
                macro.addFloatArg(static_cast<float>(f.macrosSent++));
                s.sendMessage(macro);
                ofxOscMessage ping;
                ping.setAddress("/Ping");
                s.sendMessage(ping);
                f.pingsSent++;
            }
        }
        sending = false;
    });
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / updatesPerSecond));
    Clock::time_point next = Clock::now();
    // until the flood has ended and what it left has been handled
    while (sending || a.oscReceiver.hasWaitingMessages()) {
        std::this_thread::sleep_until(next);
        next += period;
        a.manageOSC();
        f.macrosLoaded += static_cast<int>(a.macroQueue.size());
        a.macroQueue.clear();
    }
    sender.join();
    f.dropped = a.oscReceiver.getDroppedCount() - droppedBefore;
    for (std::vector<ofxOscMessage> got = answers.next(200); !got.empty(); got = answers.next(200))
        for (const ofxOscMessage& m : got)
            if (m.getAddress() == "/Ping") f.pingsAnswered++;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    if (!onlyLoopback()) {
        std::fprintf(stderr, "opens sockets: run inside a private network namespace with only loopback\n");
        return 2;
    }
    // the dispatcher's timing lines for unknown addresses do not concern this figure
    std::stringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());

    auto* a = new tarvionex();
    a->initParameterMap();
    a->initParameters();
    a->parameterTargets[P::oscIn] = static_cast<float>(freeUdpPort());
    a->manageOSC();
    if (!a->oscReceiver.isListening()) {
        std::cout.rdbuf(out);
        std::fprintf(stderr, "the receiver could not bind a port\n");
        return 2;
    }
    // 64 named parameters that nothing in the OSC step reads back
    std::vector<int> slots;
    for (int slot = 0; slot < NB_PARAMETERS && slots.size() < 64; slot++)
        if (slot != P::oscIn && !a->parameterNames[static_cast<size_t>(slot)].empty() &&
            a->getParameterFromName(a->parameterNames[static_cast<size_t>(slot)]) == slot)
            slots.push_back(slot);

    std::cout.rdbuf(out);
    std::printf("OSC send (loopback) to parameter target write, 1000 messages/s, %.0f s per run "
                "(figures taken on a shared, loaded machine)\n",
                seconds);
    for (double rate : {60.0, 30.0}) {
        std::cout.rdbuf(sink.rdbuf());
        const Figures f = run(*a, slots, rate, seconds);
        std::cout.rdbuf(out);
        std::printf("  %2.0f updates/s (update every %.1f ms): median %.2f ms, p99 %.2f ms, max %.2f ms; "
                    "%d of %d sends seen written; dispatch %.2f us per message\n",
                    rate, 1000.0 / rate, f.medianMs, f.p99Ms, f.maxMs, f.written, f.sent, f.dispatchMicrosPerMessage);
    }
    std::printf("  (a message waits for the next update: the figures are bounded by the update period)\n");

    const double floodSeconds = argc > 2 ? std::max(4.0, std::atof(argv[2])) : 20.0;
    a->macroFolder = "/macros/";
    for (int slot = 0; slot < 16; slot++) a->macroSlotMap[slot] = "m" + std::to_string(slot);
    std::printf("flood of 20,000 messages/s for %.0f s, a \"/Macro\" and a \"/Ping\" every 2 s:\n", floodSeconds);
    const std::pair<const char*, std::function<ofxOscMessage(int)>> streams[] = {
        {"\"/MIDI/Audio\", ten bands", [](int i) {
             ofxOscMessage m;
             m.setAddress("/MIDI/Audio");
             m.addFloatArg(static_cast<float>(i % 1000) / 1000.0f);
             m.addFloatArg(static_cast<float>(i % 10));
             return m;
         }},
        {"other addresses (reference)", [](int i) {
             ofxOscMessage m;
             m.setAddress("/other" + std::to_string(i % 10));
             m.addFloatArg(1);
             return m;
         }},
    };
    for (double rate : {30.0, 5.0}) {
        for (const auto& stream : streams) {
            std::cout.rdbuf(sink.rdbuf());
            const FloodFigures f = flood(*a, floodSeconds, rate, stream.second);
            std::cout.rdbuf(out);
            sink.str("");
            std::printf("  %-30s %2.0f updates/s: %d of %d macros queued for loading, %d of %d pings answered, "
                        "%llu messages dropped\n",
                        stream.first, rate, f.macrosLoaded, f.macrosSent, f.pingsAnswered, f.pingsSent,
                        static_cast<unsigned long long>(f.dropped));
        }
    }
    return 0;
}
