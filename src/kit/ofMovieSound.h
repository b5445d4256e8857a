#pragma once
// The sound of one movie: the clip's audio stream decoded on a thread of its own and played through
// the default output device (RtAudio: JACK, then ALSA, then PulseAudio), mixed with the other movies.
//
// Contract: open() does nothing for a clip without sound, refuses (one line) a track outside 8,000 -
// 384,000 Hz or 1-8 channels, and with no output device the first open logs one line and every movie
// stays silent for the rest of the run. run() is called by the movie on every update and when it
// pauses or stops: sound plays while `running` is true and follows the movie time `seconds`, seeking
// when the two drift apart; run(false, ...) is silent at once. At volume 0 nothing is decoded. Every
// call is safe on a closed object; close() waits for the sound's thread, which a read of the clip
// never holds (the movie calls it off the main thread). The threads an open starts (the sound's own,
// and the output's when this open starts the output) take the priority of the opening thread: the
// movie opens sounds on threads the main thread starts, never at a decoder's background priority.

#include <cstdint>
#include <memory>
#include <string>

class ofMovieSound {
public:
    ofMovieSound();
    ~ofMovieSound();
    ofMovieSound(const ofMovieSound&) = delete;
    ofMovieSound& operator=(const ofMovieSound&) = delete;

    bool open(const std::string& path);
    void close();
    void setVolume(float volume);
    void run(bool running, double seconds);
    bool isOpen() const;

    struct Source;

private:
    std::shared_ptr<Source> source_;
    float volume_ = 1.f;
};

// True when a sound output device was found (probing it once when asked first).
bool ofMovieSoundDeviceAvailable();

// Test hook: the largest sample (absolute) the output has played since the last call, 0 when none
// or without a device.
float ofMovieSoundTakePeakForTest();

// Test hook: sound frames decoded by every movie since the last call.
uint64_t ofMovieSoundTakeDecodedFramesForTest();

// Test hook: `hook` (null for none) runs at the start of every open(), on the opening thread, with
// the clip's path; a hook that does not return stands for a device that hangs.
void ofSetMovieSoundOpenHookForTest(void (*hook)(const std::string& path));
