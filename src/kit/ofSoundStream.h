#pragma once
// Audio stream on RtAudio. setup() opens device `getDeviceID()` of the first sound system that has
// devices, JACK first (when a JACK server runs), then ALSA, then PulseAudio, with the channels asked
// for, 32-bit float interleaved samples, and starts it: the application's audioReceived (input) and
// audioRequested (output) then run on the audio thread with `bufferSize` frames of interleaved
// samples. Asking for no channel at all opens nothing. A device that cannot be opened (no sound
// system, no such device) leaves the stream closed with one log line; the program carries on
// silent. Output buffers are zeroed before the application writes into them.

#include <memory>
#include <string>
#include <vector>

class ofBaseApp;
class RtAudio;

class ofSoundStream {
public:
    ofSoundStream();
    ~ofSoundStream();
    ofSoundStream(const ofSoundStream&) = delete;
    ofSoundStream& operator=(const ofSoundStream&) = delete;

    void setDeviceID(int id) { deviceId_ = id; }
    int getDeviceID() const { return deviceId_; }
    // Device names of the sound system setup() would use.
    std::vector<std::string> getDeviceList();
    void listDevices();

    // With 0 outputs and 0 inputs nothing is opened (one log line) and false is returned. Otherwise
    // the device is opened and started; false, after one log line, on failure. `name` names the
    // stream where the sound system shows one (the JACK client name).
    bool setup(ofBaseApp* app, int nOutputChannels, int nInputChannels, int sampleRate, int bufferSize,
               int nBuffers, const std::string& name = "tarvionex");
    void start();
    void stop();
    void close();
    bool isOpen() const { return open_; }
    // The sound system's name of the open stream ("jack", "alsa", "pulse"), or "".
    std::string getApiName() const { return apiName_; }

    int getNumOutputChannels() const { return nOutputs_; }
    int getNumInputChannels() const { return nInputs_; }
    int getSampleRate() const { return sampleRate_; }
    int getBufferSize() const { return bufferSize_; }
    ofBaseApp* getApp() const { return app_; }

private:
    static int callback(void* output, void* input, unsigned int frames, double time, unsigned int status,
                        void* user);

    ofBaseApp* app_ = nullptr;
    int deviceId_ = 0;
    int nOutputs_ = 0, nInputs_ = 0, sampleRate_ = 44100, bufferSize_ = 256, nBuffers_ = 1;
    bool open_ = false;
    std::string apiName_;
    std::unique_ptr<RtAudio> audio_;
};
