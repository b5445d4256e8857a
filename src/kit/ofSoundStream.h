#pragma once
// Audio stream. The program asks for no channels at all, in which case
// nothing is opened and the application callbacks never run; tests call the
// callbacks directly.

#include <memory>
#include <string>
#include <vector>

class ofBaseApp;

class ofSoundStream {
public:
    ofSoundStream();
    ~ofSoundStream();
    ofSoundStream(const ofSoundStream&) = delete;
    ofSoundStream& operator=(const ofSoundStream&) = delete;

    void setDeviceID(int id) { deviceId_ = id; }
    int getDeviceID() const { return deviceId_; }
    std::vector<std::string> getDeviceList();
    void listDevices();

    // With 0 outputs and 0 inputs nothing is opened (one log line) and
    // false is returned. Otherwise the device is opened; false on failure.
    bool setup(ofBaseApp* app, int nOutputChannels, int nInputChannels, int sampleRate, int bufferSize,
               int nBuffers);
    void start();
    void stop();
    void close();
    bool isOpen() const { return open_; }

    int getNumOutputChannels() const { return nOutputs_; }
    int getNumInputChannels() const { return nInputs_; }
    int getSampleRate() const { return sampleRate_; }
    int getBufferSize() const { return bufferSize_; }
    ofBaseApp* getApp() const { return app_; }

private:
    ofBaseApp* app_ = nullptr;
    int deviceId_ = 0;
    int nOutputs_ = 0, nInputs_ = 0, sampleRate_ = 44100, bufferSize_ = 256, nBuffers_ = 1;
    bool open_ = false;
};
