/*
 * Opens an RtAudio stream for an application and passes its audio blocks to the application's
 * audioReceived and audioRequested hooks. firstSystemWithDevices picks the sound system, and
 * getDeviceList and setup both use it, so both see the same devices. setup stores the channel
 * counts that the static callback then reads on the audio thread through the `this` pointer
 * RtAudio hands back. The RtAudio object is kept only once its stream has opened and started.
 * close() stops, closes and drops it, and both setup and the destructor call close() first.
 */
#include "kit/ofSoundStream.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstring>

#include "kit/ofAppRunner.h"
#include "kit/ofLog.h"
#include "kit/ofSoundSystems.h"

namespace {

// The sound systems tried, in order: a running JACK server is what a performer routes audio with.
const RtAudio::Api kApis[] = {RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA, RtAudio::LINUX_PULSE};

// A sound system with at least one device, or null. RtAudio reports a missing server or card by
// printing warnings, and the JACK and ALSA libraries by theirs; both are kept from the terminal here, the
// caller logs its own single line.
std::unique_ptr<RtAudio> firstSystemWithDevices() {
    // Called before any RtAudio object exists, so messages the JACK and ALSA libraries print while
    // being probed go to the log instead of the terminal.
    ofQuietSoundSystems();
    std::vector<RtAudio::Api> compiled;
    // getCompiledApi lists the systems this RtAudio build supports; a system in kApis that is not
    // among them is skipped rather than constructed.
    RtAudio::getCompiledApi(compiled);
    for (RtAudio::Api api : kApis) {
        if (std::find(compiled.begin(), compiled.end(), api) == compiled.end()) continue;
        try {
            // A constructor or device count that throws moves on to the next system, as does a
            // count of zero. The first system with a device wins, so while a JACK server runs,
            // ALSA is never tried.
            std::unique_ptr<RtAudio> audio(new RtAudio(api));
            audio->showWarnings(false);
            if (audio->getDeviceCount() > 0) return audio;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

}  // namespace

ofSoundStream::ofSoundStream() = default;

ofSoundStream::~ofSoundStream() { close(); }

std::vector<std::string> ofSoundStream::getDeviceList() {
    std::vector<std::string> names;
    try {
        std::unique_ptr<RtAudio> audio = firstSystemWithDevices();
        // No system with devices gives an empty list, not a logged error.
        if (!audio) return names;
        unsigned int n = audio->getDeviceCount();
        // Index i here is the id setDeviceID takes, because setup opens device deviceId_ of the
        // same first system.
        for (unsigned int i = 0; i < n; ++i) names.push_back(audio->getDeviceInfo(i).name);
    } catch (const std::exception& e) {
        ofLogError() << "sound devices: " << e.what();
    }
    return names;
}

void ofSoundStream::listDevices() {
    auto names = getDeviceList();
    for (std::size_t i = 0; i < names.size(); ++i) ofLogNotice() << "[" << i << "] " << names[i];
}

int ofSoundStream::callback(void* output, void* input, unsigned int frames, double, unsigned int, void* user) {
    ofSoundStream* stream = static_cast<ofSoundStream*>(user);
    ofBaseApp* app = stream->app_;
    // A null app returns before touching the buffers, so in that case the output is not zeroed.
    if (!app) return 0;
    const int n = static_cast<int>(frames);
    // Samples are interleaved, frames times channels floats: for example, 256 frames of 2 channels
    // is 512 values.
    if (input && stream->nInputs_ > 0) app->audioReceived(static_cast<float*>(input), n, stream->nInputs_);
    if (output && stream->nOutputs_ > 0) {
        // Zeroed first, so an application that writes nothing, or only some channels, produces
        // silence there.
        std::memset(output, 0, sizeof(float) * frames * static_cast<unsigned>(stream->nOutputs_));
        app->audioRequested(static_cast<float*>(output), n, stream->nOutputs_);
    }
    // Returning 0 tells RtAudio to keep the stream running.
    return 0;
}

bool ofSoundStream::setup(ofBaseApp* app, int nOutputChannels, int nInputChannels, int sampleRate,
                          int bufferSize, int nBuffers, const std::string& name) {
    // Any earlier stream is stopped and released before the fields its callback reads are
    // overwritten.
    close();
    app_ = app;
    // Negative counts become 0, so -1 outputs means no output.
    nOutputs_ = nOutputChannels > 0 ? nOutputChannels : 0;
    nInputs_ = nInputChannels > 0 ? nInputChannels : 0;
    sampleRate_ = sampleRate;
    bufferSize_ = bufferSize;
    nBuffers_ = nBuffers;
    if (nOutputs_ == 0 && nInputs_ == 0) {
        ofLogNotice() << "sound stream: no input and no output channels, nothing opened";
        return false;
    }
    std::unique_ptr<RtAudio> audio = firstSystemWithDevices();
    if (!audio) {
        ofLogError() << "sound stream: no sound device, carrying on without sound";
        return false;
    }
    try {
        const unsigned int count = audio->getDeviceCount();
        // The id is checked against this system's count: for example, id 2 with 2 devices fails
        // and logs "(2 found)".
        if (deviceId_ < 0 || static_cast<unsigned>(deviceId_) >= count) {
            ofLogError() << "sound stream: no device " << deviceId_ << " (" << count << " found)";
            return false;
        }
        RtAudio::StreamParameters out, in;
        out.deviceId = in.deviceId = static_cast<unsigned>(deviceId_);
        out.nChannels = static_cast<unsigned>(nOutputs_);
        in.nChannels = static_cast<unsigned>(nInputs_);
        RtAudio::StreamOptions options;
        options.numberOfBuffers = static_cast<unsigned>(nBuffers > 0 ? nBuffers : 1);
        options.streamName = name;
        // A non-positive buffer size becomes 256 and a non-positive nBuffers becomes 1. openStream
        // may change frames to a size the device accepts.
        unsigned int frames = static_cast<unsigned>(bufferSize > 0 ? bufferSize : 256);
        // Passing null for an unused direction opens an output-only or input-only stream.
        audio->openStream(nOutputs_ > 0 ? &out : nullptr, nInputs_ > 0 ? &in : nullptr, RTAUDIO_FLOAT32,
                          static_cast<unsigned>(sampleRate), &frames, &ofSoundStream::callback, this, &options);
        // bufferSize_ reports the size actually granted, not the one asked for.
        bufferSize_ = static_cast<int>(frames);
        audio->startStream();
        apiName_ = RtAudio::getApiName(audio->getCurrentApi());
    } catch (const std::exception& e) {
        ofLogError() << "sound stream: could not open device " << deviceId_ << ": " << e.what();
        // On any failure the local audio is destroyed on return, so audio_ stays empty and
        // isOpen() stays false.
        return false;
    }
    // Ownership moves to audio_ only after the stream has started.
    audio_ = std::move(audio);
    open_ = true;
    return true;
}

void ofSoundStream::start() {
    try {
        // Only an open, stopped stream is restarted; after close() or a failed setup, audio_ is
        // null and nothing happens.
        if (audio_ && audio_->isStreamOpen() && !audio_->isStreamRunning()) audio_->startStream();
    } catch (const std::exception& e) {
        ofLogError() << "sound stream: " << e.what();
    }
}

void ofSoundStream::stop() {
    try {
        if (audio_ && audio_->isStreamRunning()) audio_->stopStream();
    } catch (const std::exception& e) {
        ofLogError() << "sound stream: " << e.what();
    }
}

void ofSoundStream::close() {
    if (audio_) {
        try {
            // Stopped before closed. A thrown error is logged, and the object is still released
            // below.
            if (audio_->isStreamRunning()) audio_->stopStream();
            if (audio_->isStreamOpen()) audio_->closeStream();
        } catch (const std::exception& e) {
            ofLogError() << "sound stream: " << e.what();
        }
        audio_.reset();
    }
    open_ = false;
    apiName_.clear();
}
