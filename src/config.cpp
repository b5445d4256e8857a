// The start-up settings read from "config.csv" beside the executable.

#include <iostream>

#include "sizeLimits.h"
#include "tarvionex.h"
#include "terminalText.h"

void tarvionex::loadConfig() {
    ofBuffer buffer = ofBufferFromFile(ofGetBaseFolder() + "config.csv");
    loadConfigText(buffer.getText());
}

namespace {

// One line; the value is shown with its control bytes escaped (it may hold anything).
void refuse(const std::string& key, const std::string& value, const std::string& why) {
    std::cout << "config.csv: " << key << "," << printableText(value) << " refused (" << why
              << "), the size keeps its previous value" << std::endl;
}

}  // namespace

void tarvionex::loadConfigText(const std::string& content) {
    // An empty text (a missing or empty config.csv) changes nothing: every setting keeps the value
    // it had.
    if (content.empty()) return;
    std::string text = content;
    // A lone "\r" or a "\r\n" both become line breaks. A "\r\n" leaves an empty line between two
    // lines; it has a single field and is skipped below.
    ofStringReplace(text, "\r", "\n");
    for (const std::string& line : ofSplitString(text, "\n", false, false)) {
        // Only the first two fields count, except for enforce_MIDI, so a value holding a comma is
        // cut at it.
        std::vector<std::string> fields = ofSplitString(line, ",", false, false);
        if (fields.size() < 2) continue;
        const std::string& key = fields[0];
        const std::string& value = fields[1];
        // ofToInt reads text that is not a number as 0, so anything but a nonzero integer turns
        // the flag off.
        if (key == "live_mode") {
            liveMode = ofToInt(value) != 0;
        } else if (key == "dual_display") {
            dualDisplay = ofToInt(value) != 0;
        } else if (key == "resolution") {
            if (value == "native") continue;
            // "1280x720" gives parts "1280" and "720", so w = 1280 and h = 720. A value without an
            // "x" is skipped.
            std::vector<std::string> parts = ofSplitString(value, "x", false, false);
            if (parts.size() < 2) continue;
            int w = ofToInt(parts[0]);
            int h = ofToInt(parts[1]);
            // This key sets both the render size and the output size, so the pair is checked as
            // both. A non-empty answer is the reason for refusing it.
            const std::string why = sizeRefusal(w, h, w, h);
            if (!why.empty()) {
                refuse(key, value, why);
                continue;
            }
            // A width or height line that comes earlier in the file is overwritten here. One that
            // comes later changes only the output side.
            canvasWidth = renderWidth = w;
            canvasHeight = renderHeight = h;
            outputWidth = static_cast<float>(w);
            outputHeight = static_cast<float>(h);
        } else if (key == "width" || key == "height") {
            if (value == "native") continue;
            int size = ofToInt(value);
            const bool isWidth = key == "width";
            // The new side is paired with the current output side and render size. After
            // "resolution,1280x720", "width,1920" is checked as render 1280x720 with output
            // 1920x720.
            const std::string why = sizeRefusal(renderWidth, renderHeight, isWidth ? size : truncToInt(outputWidth),
                                                isWidth ? truncToInt(outputHeight) : size);
            if (!why.empty()) {
                refuse(key, value, why);
                continue;
            }
            if (key == "width")
                outputWidth = static_cast<float>(size);
            else
                outputHeight = static_cast<float>(size);
        } else if (key == "multi_projector") {
            multiProjector = ofToInt(value) != 0;
        } else if (key == "macro_path") {
            macroFolder = value;
        } else if (key == "fp") {
            featuredParameterName = value;
        } else if (key == "MIDIMap") {
            midiMapList = value;
        } else if (key == "enforce_MIDI") {
            // Every field after the key names a device, set to false. "enforce_MIDI,A,B" sets both
            // A and B. A repeated name is simply set again.
            for (size_t i = 1; i < fields.size(); i++) midiDevices[fields[i]] = false;
        }
    }
}
