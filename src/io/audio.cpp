// Sound side: the sound stream, band levels from the sound input, the picture played as sound
// (image sonification) and the probes of the image analysis.
//
// Threads: audioReceived and audioRequested run on the audio device's thread. Band levels are plain
// float stores (the unit of exchange with the update that reads them). The sonification reads its
// own copy of the grab square (audioSquare), which the main thread hands over whole after each grab;
// whether AUDIO automations listen comes over in an atomic flag, not from the list itself.

#include <algorithm>
#include <cmath>

#include "parameterSlots.h"
#include "tarvionex.h"

namespace {

ofSoundStream mySoundStream;

}  // namespace

void tarvionex::initAudio() {
    // No channel on either side: no stream runs and the band levels come from OSC.
    mySoundStream.setDeviceID(0);
    mySoundStream.setup(this, 0, 0, 44100, 2048, 1);
}

void tarvionex::audioReceived(float* input, int bufferSize, int nChannels) {
    if (!input || bufferSize <= 0) return;
    if ((parameterValues[P::audioIn] == 0 && !audioAutosPresent) || ofGetFrameNum() < 3 || externalAudio) return;
    // a buffer of fewer than four floats holds no complete measure
    const int measured = bufferSize / 4;
    if (measured < 1) return;
    const float gain = std::pow(10.0f, parameterValues[P::audioGain] / 20.0f);
    for (int n = 0; n < nChannels && n < 10; n++) {
        double sum = 0;
        for (int k = 0; 4 * k < bufferSize; k++) {
            const float s = input[n + 4 * k];
            sum += static_cast<double>(s) * s;
        }
        const float level = gain * static_cast<float>(std::sqrt(sum) / measured);
        bandLevels[n] = std::isfinite(level) ? level : 0.0f;
    }
}

void tarvionex::audioRequested(float* output, int bufferSize, int nChannels) {
    const float volume = parameterValues[P::audio];
    if (volume == 0 || !output) return;
    // Only a stream with output channels calls this, so it never has to be set up again for output
    // here (re-opening a stream from inside its own callback would stop the audio thread for good).
    if (outputWarmup < 10) {
        outputWarmup++;
        return;
    }
    audioSquare.take();
    const ofPixels& square = audioSquare.front();
    const int W = square.getWidth(), H = square.getHeight();
    if (W < 1 || H < 1 || nChannels < 1) return;
    for (int i = 0; i < bufferSize; i++) {
        const ofColor p = square.getColor(coffset % W, std::min(coffset / W, H - 1));
        coffset += H;
        if (coffset >= W * H) coffset = 0;
        output[i * nChannels] = ((p.r + p.g + p.b) * 2.0f / 765.0f - 0.5f) * volume;
    }
}

void tarvionex::publishAudioSquare() {
    // (copying into a slot of the same size reuses its memory)
    audioSquare.back() = audioGrabImage.getPixelsRef();
    audioSquare.publish();
}

// ---- image analysis ----------------------------------------------------------------------------

namespace {

// Brightness (largest channel) of a pixel of `image`, the point clamped into the picture.
float brightnessAt(const ofImage& image, float x, float y) {
    const ofPixels& p = image.getPixelsRef();
    if (!p.isAllocated()) return 0;
    const int px = std::min(std::max(truncToInt(x), 0), p.getWidth() - 1);
    const int py = std::min(std::max(truncToInt(y), 0), p.getHeight() - 1);
    const ofColor c = p.getColor(px, py);
    return std::max({c.r, c.g, c.b});
}

}  // namespace

bool tarvionex::detectLine(int x1, int y1, int x2, int y2) {
    ofSetColor(255, 0, 0);
    ofDrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    for (float t = 0; t < 1; t += 0.1f)
        if (brightnessAt(grabImage, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t) < 100) return false;
    return true;
}

bool tarvionex::detectCircle(int x, int y, int r) {
    ofSetColor(255, 0, 0);
    ofDrawEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(r), static_cast<float>(r));
    const float kTwoPi = 6.2831853f;
    for (int k = 0; k < 5; k++) {
        const float a = kTwoPi * k / 5;
        if (brightnessAt(grabImage, x + r * std::cos(a), y + r * std::sin(a)) < 100) return false;
    }
    return true;
}

void tarvionex::analyzeAudio() {
    const int W = renderWidth, H = renderHeight;
    const int x = static_cast<int>((static_cast<int64_t>(ofGetFrameNum()) * 100) % std::max(W, 1));
    detectLine(x, H / 2 - 10, x, H / 2 + 10);
    auto randomInt = [](int low, int high) { return truncToInt(ofRandom(static_cast<float>(low), static_cast<float>(high))); };
    if (detectCircle(randomInt(50, W - 50), randomInt(70, H - 70), 70)) virtualMidiOut1.sendNoteOn(1, 36 - 24, 127);
    if (detectCircle(randomInt(25, W - 25), randomInt(25, H - 25), 25))
        virtualMidiOut1.sendNoteOn(1, randomInt(42, 54) - 24, 127);
    if (detectCircle(randomInt(5, W - 5), randomInt(5, H - 5), 5))
        virtualMidiOut1.sendNoteOn(1, randomInt(60, 72) - 24, 127);
    ofSetColor(255);
}
