/*
 * Forwards each player call to the back end it holds, made by makeBackend from the installed
 * factory or, when none is installed, the FFmpeg decoder. start closes any earlier movie, records
 * the path, resolves it against the data folder and keeps the new back end only when its load
 * succeeds, handing it the remembered volume first. Every forwarding call checks backend_ and
 * gives a neutral answer without one: 0 for sizes, frames and position, speed 1, OF_LOOP_NORMAL,
 * and the empty texture or pixels. Position, frame, speed and volume are checked or clamped here
 * before they reach the back end.
 */
#include "kit/ofVideoPlayer.h"

#include <cmath>
#include <mutex>

#include "kit/ofFileUtils.h"
#include "kit/ofLog.h"
#include "kit/ofMovieDecoder.h"

namespace {
// Guards g_factory, so that installing a factory and making a back end can happen on different
// threads.
std::mutex g_factoryMutex;
ofVideoBackendFactory g_factory;

std::unique_ptr<ofVideoBackend> makeBackend() {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    // An empty factory, whether the initial one or an installed empty one, falls back to the
    // FFmpeg decoder.
    if (g_factory) return g_factory();
    return ofMakeFfmpegVideoBackend();
}
}  // namespace

void ofSetVideoBackendFactory(ofVideoBackendFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

ofVideoPlayer::ofVideoPlayer() = default;

ofVideoPlayer::~ofVideoPlayer() { closeMovie(); }

bool ofVideoPlayer::loadMovie(const std::string& path) { return start(path, false); }

bool ofVideoPlayer::loadMovieInBackground(const std::string& path) { return start(path, true); }

bool ofVideoPlayer::start(const std::string& path, bool inBackground) {
    // Closing first means a failed load leaves the player empty rather than on the previous movie;
    // path_ is still set, so getMoviePath() reports the path that failed.
    closeMovie();
    path_ = path;
    if (path.empty()) return false;
    std::unique_ptr<ofVideoBackend> backend = makeBackend();
    if (!backend) {
        ofLogError() << "movie \"" << path << "\": no movie decoder available";
        return false;
    }
    // The back end is always given the absolute form, so a relative path is resolved against the
    // data folder here.
    const std::string full = ofToDataPath(path, true);
    if (!(inBackground ? backend->loadInBackground(full) : backend->load(full))) return false;
    // A volume set while no movie was loaded is stored in volume_ and carried over to the new back
    // end.
    backend->setVolume(volume_);
    backend_ = std::move(backend);
    return true;
}

bool ofVideoPlayer::isLoading() const { return backend_ && backend_->isLoading(); }

void ofVideoPlayer::closeMovie() {
    if (backend_) {
        backend_->close();
        backend_.reset();
    }
}

bool ofVideoPlayer::isLoaded() const { return backend_ && backend_->isLoaded(); }

void ofVideoPlayer::play() { if (backend_) backend_->play(); }
void ofVideoPlayer::stop() { if (backend_) backend_->stop(); }
void ofVideoPlayer::setPaused(bool paused) { if (backend_) backend_->setPaused(paused); }
bool ofVideoPlayer::isPaused() const { return backend_ && backend_->isPaused(); }
bool ofVideoPlayer::isPlaying() const { return backend_ && backend_->isPlaying(); }
void ofVideoPlayer::setSpeed(float speed) {
    // A non-finite speed is ignored, and the current speed stays.
    if (backend_ && std::isfinite(speed)) backend_->setSpeed(speed);
}
float ofVideoPlayer::getSpeed() const { return backend_ ? backend_->getSpeed() : 1.f; }
void ofVideoPlayer::setLoopState(ofLoopType state) { if (backend_) backend_->setLoopState(state); }
ofLoopType ofVideoPlayer::getLoopState() const { return backend_ ? backend_->getLoopState() : OF_LOOP_NORMAL; }
bool ofVideoPlayer::getIsMovieDone() const { return backend_ && backend_->getIsMovieDone(); }

void ofVideoPlayer::update() { if (backend_) backend_->update(); }
bool ofVideoPlayer::isFrameNew() const { return backend_ && backend_->isFrameNew(); }

void ofVideoPlayer::setPosition(float fraction) {
    if (!backend_) return;
    // The fraction is clamped to 0..1, for example NaN gives 0, -0.5 gives 0 and 1.7 gives 1.
    if (std::isnan(fraction)) fraction = 0.f;
    if (fraction < 0.f) fraction = 0.f;
    if (fraction > 1.f) fraction = 1.f;
    backend_->setPosition(fraction);
}
float ofVideoPlayer::getPosition() const { return backend_ ? backend_->getPosition() : 0.f; }

void ofVideoPlayer::setFrame(int frame) {
    if (!backend_) return;
    int total = backend_->getTotalNumFrames();
    if (total <= 0) {
        // the count is not known while the clip opens: the back end clamps when it is
        if (backend_->isLoading()) backend_->setFrame(frame < 0 ? 0 : frame);
        return;
    }
    if (frame < 0) frame = 0;
    // With 100 frames, 250 becomes 99 and -3 becomes 0; without a count, a clip that is not
    // loading ignores the call.
    if (frame > total - 1) frame = total - 1;
    backend_->setFrame(frame);
}
int ofVideoPlayer::getCurrentFrame() const { return backend_ ? backend_->getCurrentFrame() : 0; }
void ofVideoPlayer::nextFrame() { if (backend_) backend_->nextFrame(); }
void ofVideoPlayer::previousFrame() { if (backend_) backend_->previousFrame(); }
void ofVideoPlayer::firstFrame() { if (backend_) backend_->firstFrame(); }
int ofVideoPlayer::getTotalNumFrames() const { return backend_ ? backend_->getTotalNumFrames() : 0; }
float ofVideoPlayer::getDuration() const { return backend_ ? backend_->getDuration() : 0.f; }

void ofVideoPlayer::setVolume(float volume) {
    // A non-finite volume becomes 0 (silence). It is stored even without a back end, so a later
    // load applies it.
    if (!std::isfinite(volume)) volume = 0.f;
    volume_ = volume;
    if (backend_) backend_->setVolume(volume);
}

float ofVideoPlayer::getWidth() const { return backend_ ? static_cast<float>(backend_->getWidth()) : 0.f; }
float ofVideoPlayer::getHeight() const { return backend_ ? static_cast<float>(backend_->getHeight()) : 0.f; }

// Draws at the movie's own size, which is 0 x 0 without a back end.
void ofVideoPlayer::draw(float x, float y) { draw(x, y, getWidth(), getHeight()); }

void ofVideoPlayer::draw(float x, float y, float w, float h) {
    if (!backend_) return;
    ofTexture* tex = backend_->getTexture();
    // The texture is null or unallocated before the first frame, so nothing is drawn then.
    if (tex && tex->isAllocated()) tex->draw(x, y, w, h);
}

ofTexture& ofVideoPlayer::getTextureReference() {
    if (backend_) {
        if (ofTexture* tex = backend_->getTexture()) return *tex;
    }
    // The empty members let callers always receive a reference, even without a movie.
    return emptyTexture_;
}

const ofPixels& ofVideoPlayer::getPixelsRef() const {
    if (backend_) {
        if (const ofPixels* px = backend_->getPixels()) return *px;
    }
    return emptyPixels_;
}
