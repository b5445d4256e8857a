// The status overlay, drawn last in each frame in the transform the road leaves (the whole window, or
// the preview panel): the macro-name and GIF bars, the command prompt with its completion list, the
// typed macro name and, with key "&", the statistics block (timings, scenes, macro, OSC, MIDI).
// The texts are built by their own functions; drawing takes one draw call per text.

#include <cstdio>
#include <iostream>

#include "scenes/scene.h"
#include "tarvionex.h"

namespace {

// Numbers as the default stream form writes them (six significant digits, shortest form: "%g"),
// without a stream per number: the completion list writes several hundred of them every frame.
std::string num(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}
std::string num(int value) { return std::to_string(value); }

const int kBarHeight = 25;
const char* const kOscPortShown = "5555";
const size_t kMacroPathShown = 25;

// "<label><time> (<share of the frame budget>%)"
std::string timingLine(const std::string& label, float micros, float maxFrameRate) {
    const float budget = 1000000.0f / maxFrameRate;
    return label + num(micros) + " (" + num(truncToInt(micros * 100 / budget)) + "%)\n";
}

// The first lines of a text that start above `bottom` when its first baseline is at `baseline`:
// lines further down fall outside the picture and are not drawn.
std::string visibleLines(const std::string& text, float baseline, float lineHeight, float ascent, float bottom) {
    if (lineHeight <= 0) return text;
    size_t pos = 0;
    float top = baseline - ascent;
    while (pos < text.size()) {
        if (top >= bottom) return text.substr(0, pos);
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;
        pos = end + 1;
        top += lineHeight;
    }
    return text;
}

}  // namespace

std::string tarvionex::overlayPromptText(uint64_t frame) {
    const std::string& shown = promptCompletion.empty() ? promptName : promptCompletion;
    std::string text;
    if (frame % 14 < 8) {
        text = "  " + shown + " : " + promptValue;
    } else {
        text = "| -> | " + shown + " : " + promptValue;
        const int slot = getParameterFromName(shown);
        if (slot >= 0 && slot < NB_PARAMETERS) text += " /// " + num(parameterValues[slot]);
    }
    text += "\n\n";
    for (const std::string& name : parameterNames) {
        if (name.empty() || name.compare(0, shown.size(), shown) != 0) continue;
        const int slot = getParameterFromName(name);
        if (slot < 0 || slot >= NB_PARAMETERS) continue;
        text += name + " : " + num(parameterValues[slot]) + "\n";
    }
    return text;
}

std::string tarvionex::overlayStatisticsText() {
    std::string text = "FPS " + num(truncToInt(ofGetFrameRate() * 10) / 10.0) + "\n";
    // "Render", the control byte 0x14, a space, the bold small tau in UTF-8, a space
    text += timingLine(std::string("Render\x14 \xF0\x9D\x9B\x95 "), renderTime, maxFrameRate);
    text += timingLine("Update \xF0\x9D\x9B\x95 ", updateTime, maxFrameRate);
    text += timingLine("Auto \xF0\x9D\x9B\x95 ", automationTime, maxFrameRate);
    text += timingLine("Total \xF0\x9D\x9B\x95 ", renderTime + updateTime, maxFrameRate);
    text += "\n";
    for (size_t layer = 0; layer < NB_LAYERS && layer < sceneSlots.size(); layer++)
        if (sceneSlots[layer]) text += sceneSlots[layer]->getInfo() + "\n";
    const std::string macro = currentMacroPath.size() > kMacroPathShown
                                  ? currentMacroPath.substr(currentMacroPath.size() - kMacroPathShown)
                                  : currentMacroPath;
    text += "Crt. macro : []" + macro + "\n\n";
    text += std::string("OSC ") + " port " + kOscPortShown + " | statuts: " + num(oscReceiver.isListening() ? 1 : 0) +
            " rcv " + num(oscReceived ? 1 : 0) + "\n\n";
    text += "MIDI listening : " + num(midiListening ? 1 : 0) + " \n";
    for (int j = 0; j < NB_MIDI_PORTS; j++)
        if (heardPorts[j].load(std::memory_order_acquire)) text += "\tport #" + num(j) + " " + heardPortNames[j] + "\n";
    return text;
}

std::string tarvionex::surpriseNamesLine() {
    std::string line;
    for (int slot : surpriseParameters)
        if (slot >= 0 && slot < static_cast<int>(parameterNames.size())) line += parameterNames[slot] + " ";
    return line;
}

void tarvionex::displayInfo(int width, int height) {
    const uint64_t frame = ofGetFrameNum();
    const bool evenFrame = frame % 2 == 0;
    ofPushMatrix();

    if (macroNameTyping && evenFrame) {
        ofSetColor(255, 0, 0);
        ofDrawRectangle(0, 0, width, kBarHeight);
        ofSetColor(255);
    }

    if (gifCapturing && evenFrame) {
        ofSetColor(100);
        ofDrawRectangle(0, 0, width, kBarHeight);
        ofSetColor(255);
        const double seconds = (static_cast<double>(frame) - gifStartFrame) / 30.0;
        ofDrawBitmapString("Gif export timecode @ 30FPS : " + num(seconds) + "s. \n", width / 2, 20);
    }

    if (promptOpen) {
        const float x = renderWidth * 0.19f - 1;
        const float y = static_cast<float>(height / 5 - 1);
        const std::string text = overlayPromptText(frame);
        ofSetColor(infoColor);
        overlayFont.drawString(visibleLines(text, y, overlayFont.getLineHeight(), overlayFont.getAscenderHeight(),
                                            static_cast<float>(height)),
                               x, y);
        ofSetColor(255);
    }

    if (macroNameTyping) {
        ofSetColor(0, 255, 0);
        overlayFont.drawString((frame % 10 >= 6 ? "| " : "  ") + typedMacroName, width / 2, height / 2);
        ofSetColor(255);
    }

    if (showInfo) {
        ofSetColor(infoColor);
        ofDrawBitmapString(overlayStatisticsText(), width / 2, height / 4);
        ofSetColor(255);
        std::cout << "Surprise parameters" << std::endl << surpriseNamesLine() << std::endl;
    }

    ofPopMatrix();
}
