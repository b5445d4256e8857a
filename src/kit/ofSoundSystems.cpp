#include "kit/ofSoundSystems.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/ofLog.h"

namespace {

void jackError(const char* text) { ofLogVerbose("JACK") << (text ? text : ""); }
void jackInfo(const char* text) { ofLogVerbose("JACK") << (text ? text : ""); }

// ALSA's handler takes a printf format; the text is cut at a line's worth.
void alsaError(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    ofLog log(OF_LOG_VERBOSE);
    log << "ALSA: " << (file ? file : "") << ":" << line << " (" << (function ? function : "") << ") " << text;
    if (err) log << ": " << snd_strerror(err);
}

}  // namespace

void ofQuietSoundSystems() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(&jackError);
        jack_set_info_function(&jackInfo);
        snd_lib_error_set_handler(&alsaError);
    });
}

bool ofAlsaSequencerAnswers() {
    ofQuietSoundSystems();
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || !seq) return false;
    snd_seq_close(seq);
    return true;
}

namespace {
// The client that found the server, kept for listing; guarded by its mutex. Never destroyed: used
// until the very end.
struct JackLister {
    std::mutex mutex;
    jack_client_t* client = nullptr;
    std::string server;               // JACK_DEFAULT_SERVER when it was made
    std::atomic<bool> lost{false};    // the server went away (set on the client's own thread)
    // the cycle length when the client was made: it stands once the client is gone (closed at the
    // end of the process, possibly before the port clients that ask)
    std::atomic<long> cycleMicros{0};
};
JackLister& jackLister() {
    static JackLister* lister = new JackLister;
    return *lister;
}
void closeJackLister() {
    std::lock_guard<std::mutex> lock(jackLister().mutex);
    if (jackLister().client && !jackLister().lost.load()) jack_client_close(jackLister().client);
    jackLister().client = nullptr;
}
}  // namespace

bool ofJackServerAnswers() {
    ofQuietSoundSystems();
    JackLister& lister = jackLister();
    std::lock_guard<std::mutex> lock(lister.mutex);
    const char* named = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = named ? named : "";
    if (lister.client && !lister.lost.load() && lister.server == server) return true;
    // a client whose server is gone is dropped as it is: closing it would wait for that server
    if (lister.client && !lister.lost.load()) jack_client_close(lister.client);
    lister.client = nullptr;
    jack_status_t status;
    jack_client_t* client = jack_client_open("ofxMidi ports", JackNoStartServer, &status);
    if (!client) return false;
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(closeJackLister); });
    lister.lost.store(false);
    jack_on_shutdown(client, [](void*) { jackLister().lost.store(true); }, nullptr);
    lister.client = client;
    lister.server = server;
    const jack_nframes_t rate = jack_get_sample_rate(client);
    if (rate > 0) lister.cycleMicros = static_cast<long>(1000000.0 * jack_get_buffer_size(client) / rate);
    return true;
}

std::vector<std::string> ofJackMidiPorts(bool sources) {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(jackLister().mutex);
    if (!jackLister().client || jackLister().lost.load()) return names;
    const char** ports = jack_get_ports(jackLister().client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        sources ? JackPortIsOutput : JackPortIsInput);
    if (!ports) return names;
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
    return names;
}

long ofJackCycleMicros() {
    std::lock_guard<std::mutex> lock(jackLister().mutex);
    if (!jackLister().client || jackLister().lost.load()) return jackLister().cycleMicros.load();
    const jack_nframes_t rate = jack_get_sample_rate(jackLister().client);
    if (rate == 0) return jackLister().cycleMicros.load();
    const long cycle = static_cast<long>(1000000.0 * jack_get_buffer_size(jackLister().client) / rate);
    jackLister().cycleMicros = cycle;
    return cycle;
}
