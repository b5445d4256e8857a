#include "ofSoundStream.h"

#include <RtAudio.h>

#include "ofLog.h"

ofSoundStream::ofSoundStream() = default;

ofSoundStream::~ofSoundStream() { close(); }

std::vector<std::string> ofSoundStream::getDeviceList() {
    std::vector<std::string> names;
    try {
        RtAudio audio;
        unsigned int n = audio.getDeviceCount();
        for (unsigned int i = 0; i < n; ++i) {
            RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
            names.push_back(info.name);
        }
    } catch (const std::exception& e) {
        ofLogError() << "sound devices: " << e.what();
    }
    return names;
}

void ofSoundStream::listDevices() {
    auto names = getDeviceList();
    for (std::size_t i = 0; i < names.size(); ++i) ofLogNotice() << "[" << i << "] " << names[i];
}

bool ofSoundStream::setup(ofBaseApp* app, int nOutputChannels, int nInputChannels, int sampleRate,
                          int bufferSize, int nBuffers) {
    close();
    app_ = app;
    nOutputs_ = nOutputChannels > 0 ? nOutputChannels : 0;
    nInputs_ = nInputChannels > 0 ? nInputChannels : 0;
    sampleRate_ = sampleRate;
    bufferSize_ = bufferSize;
    nBuffers_ = nBuffers;
    if (nOutputs_ == 0 && nInputs_ == 0) {
        ofLogNotice() << "sound stream: no input and no output channels, nothing opened";
        return false;
    }
    // The program opens no audio device stream (it asks for no channels).
    ofLogError() << "sound stream: opening audio devices is not supported";
    return false;
}

void ofSoundStream::start() {}
void ofSoundStream::stop() {}
void ofSoundStream::close() { open_ = false; }
