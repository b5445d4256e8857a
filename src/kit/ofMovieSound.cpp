#include "ofMovieSound.h"

struct ofMovieSound::Source {};

ofMovieSound::ofMovieSound() = default;
ofMovieSound::~ofMovieSound() { close(); }
bool ofMovieSound::open(const std::string&) { return false; }
void ofMovieSound::close() { source_.reset(); }
void ofMovieSound::setVolume(float volume) { volume_ = volume; }
void ofMovieSound::run(bool, double) {}
bool ofMovieSound::isOpen() const { return source_ != nullptr; }
bool ofMovieSoundDeviceAvailable() { return false; }
