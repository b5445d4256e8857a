#include "kit/ofSoundSystems.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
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

bool ofJackServerAnswers() {
    ofQuietSoundSystems();
    jack_status_t status;
    jack_client_t* client = jack_client_open("ofxMidi probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}
