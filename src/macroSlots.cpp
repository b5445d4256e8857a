// Macro slots, the slot map "macroMap.csv" and the pad controller's lights and keys.
//
// Pads are notes 0..39 on channel 1 of the pad controller's output; slot s has a pad only on its own
// page (pad s - 40 x page). What is sent while that output is closed is not delivered.

#include <cstdint>

#include "macroXml.h"
#include "tarvionex.h"

namespace {

// Pages 0 to kLastPage hold 40 pads each, so pad p on page g is slot 40 x g + p.
const int kPadsPerPage = 40;
const int kLastPage = 3;
const char* const kPadController = "APC Key 25";

// Slot of a slot field: a number, or a row and a column joined by "x" (row x 8 + column).
int64_t slotFromField(const std::string& field) {
    const size_t x = field.find('x');
    if (x == std::string::npos) return ofToInt64(field);
    std::vector<std::string> parts = ofSplitString(field, "x", false, false);
    const int64_t row = parts.size() > 0 ? ofToInt(parts[0]) : 0;
    const int64_t column = parts.size() > 1 ? ofToInt(parts[1]) : 0;
    return row * 8 + column;
}

}  // namespace

// The map is not cleared here: an empty or missing file keeps the entries already loaded, and a
// later line for a slot overwrites an earlier one.
void tarvionex::loadMacroMap() {
    // an empty folder stays empty (macros in the data folder), it never becomes the root folder
    if (!macroFolder.empty() && macroFolder.back() != '/') macroFolder += "/";

    std::string text = ofBufferFromFile(macroFolder + "macroMap.csv").getText();
    // Line ends in the "\r\n" form become two line ends; the empty line between them has fewer
    // than two fields and is skipped.
    ofStringReplace(text, "\r", "\n");
    if (text.empty()) return;

    for (const std::string& line : ofSplitString(text, "\n", false, false)) {
        if (line.compare(0, 2, "//") == 0) continue;
        std::vector<std::string> fields = ofSplitString(line, ",", false, false);
        if (fields.size() < 2) continue;
        const int64_t slot = slotFromField(fields[0]);
        if (slot < 0 || slot >= NB_MACRO_SLOTS) continue;
        macroSlotMap[static_cast<int>(slot)] = fields[1];
        macroSlotNames[slot] = fields[1];
    }
}

// An empty result means the slot has no macro; every caller tests for it before loading.
std::string tarvionex::getMacroFromMIDI(int slot) {
    auto it = macroSlotMap.find(slot);
    if (it == macroSlotMap.end() || it->second.empty()) return "";
    return macroFolder + it->second + ".xml";
}

// For example, pad 5 on page 2 is slot 85.
int tarvionex::getMacroPitch(int pad) { return pad + kPadsPerPage * macroPage; }

// A page outside 0..kLastPage is ignored, so paging past either end does nothing.
void tarvionex::setMacroPage(int page) {
    if (page < 0 || page > kLastPage) return;
    macroPage = page;
    paintMacros();
}

// Controls 104 and 105 light (value 60) only when a page lies before or after this one; pads past
// the last slot stay dark.
std::vector<tarvionex::PadLight> tarvionex::pageLights(int page, const int* colours) {
    std::vector<PadLight> lights;
    lights.reserve(kPadsPerPage + 2);
    for (int pad = 0; pad < kPadsPerPage; pad++) {
        const int slot = kPadsPerPage * page + pad;
        lights.push_back({false, pad, (slot >= 0 && slot < kMacroPadSlots) ? colours[slot] : 0});
    }
    lights.push_back({true, 104, page > 0 ? 60 : 0});
    lights.push_back({true, 105, page < kLastPage ? 60 : 0});
    return lights;
}

// Only changes are sent on the frames where a light flips. For example, frame 25 lights the
// current pad in its colour, and frame 30 darkens it and turns control 107 off. A current slot off
// this page gets no pad light.
std::vector<tarvionex::PadLight> tarvionex::blinkLights(uint64_t frame, int currentSlot, int page,
                                                        const int* colours) {
    std::vector<PadLight> lights;
    if (frame % 20 == 10) lights.push_back({true, 107, 0});
    if (frame % 20 == 0) lights.push_back({true, 107, 15});
    // the current pad blinks: 5 frames in its colour, 5 frames dark
    const int pad = currentSlot - kPadsPerPage * page;
    if (pad >= 0 && pad < kPadsPerPage && currentSlot < kMacroPadSlots) {
        if (frame % 10 == 5) lights.push_back({false, pad, colours[currentSlot]});
        if (frame % 10 == 0) lights.push_back({false, pad, 0});
    }
    return lights;
}

void tarvionex::sendPadLights(const std::vector<PadLight>& lights) {
    if (!midiDevicesReady()) return;
    for (const PadLight& light : lights) {
        if (light.controlChange) {
            padOutput.sendControlChange(1, light.number, light.value);
        } else {
            padOutput.sendNoteOn(1, light.number, light.value);
        }
    }
}

void tarvionex::paintMacros() { sendPadLights(pageLights(macroPage, analysis)); }

// Puts back the steady colour that the blinking may have left dark; slots off the current page are
// left alone.
void tarvionex::restoreMacroPad(int slot) {
    const int pad = slot - kPadsPerPage * macroPage;
    if (pad < 0 || pad >= kPadsPerPage || slot < 0 || slot >= kMacroPadSlots || !midiDevicesReady()) return;
    padOutput.sendNoteOn(1, pad, analysis[slot]);
}

void tarvionex::setMacroCode(int slot) {
    restoreMacroPad(currentMacroSlot);
    currentMacroSlot = slot;
}

// The loadMacro target acts as a one-shot step: 1 loads the next mapped slot, -1 the previous one,
// and it is reset to 0 so each request fires once.
void tarvionex::updateMacros() {
    sendPadLights(blinkLights(ofGetFrameNum(), currentMacroSlot, macroPage, analysis));

    float& step = parameterTargets[P::loadMacro];
    if (step == 1) {
        loadNextMacro();
        step = 0;
    } else if (step == -1) {
        loadPrevMacro();
        step = 0;
    }
}

// Unmapped slots are skipped. There is no wrap: after the last mapped slot the current slot ends
// at kMacroPadSlots, and later calls do nothing until it moves back.
void tarvionex::loadNextMacro() {
    while (currentMacroSlot < kMacroPadSlots) {
        restoreMacroPad(currentMacroSlot);
        currentMacroSlot++;
        if (currentMacroSlot >= kMacroPadSlots) break;
        std::string path = getMacroFromMIDI(currentMacroSlot);
        if (!path.empty()) {
            loadMacro(path);
            return;
        }
    }
}

// Wraps from slot 0 to the last slot. Trying at most kMacroPadSlots slots means a map with no
// entries ends the search back at the starting slot.
void tarvionex::loadPrevMacro() {
    if (currentMacroSlot < 0) return;
    for (int tries = 0; tries < kMacroPadSlots; tries++) {
        restoreMacroPad(currentMacroSlot);
        currentMacroSlot--;
        if (currentMacroSlot < 0) currentMacroSlot = kMacroPadSlots - 1;
        std::string path = getMacroFromMIDI(currentMacroSlot);
        if (!path.empty()) {
            loadMacro(path);
            return;
        }
    }
}

// Slot 0 becomes current even when it has no macro.
void tarvionex::loadFirstMacro() {
    restoreMacroPad(currentMacroSlot);
    currentMacroSlot = 0;
    std::string path = getMacroFromMIDI(0);
    if (!path.empty()) loadMacro(path);
}

void tarvionex::reloadMacro() { loadMacro(currentMacroPath); }

// A file without a "scenes" element, including one whose document stays empty, gives 30. Otherwise
// the first scene block decides the colour, checked in table order, so a block holding both
// "lines" and "print" gives 3.
int tarvionex::macroColourCode(const std::string& path) {
    TiXmlDocument doc;
    if (!readMacroDocument(path, doc)) return 0;
    TiXmlNode* root = macroRoot(doc);
    TiXmlElement* scenes = root ? root->FirstChildElement("scenes") : nullptr;
    if (!scenes) return 30;
    TiXmlNode* block = scenes->FirstChild();
    if (!block) return 0;
    static const struct {
        const char* scene;
        int colour;
    } kColours[] = {{"lines", 3}, {"print", 62}, {"cinema", 1}, {"uzi", 5}, {"feedback", 3}};
    for (const auto& entry : kColours)
        if (block->FirstChildElement(entry.scene)) return entry.colour;
    return 0;
}

void tarvionex::analyzeMacros() {
    // while the MIDI devices are being opened the pad is unknown; the analysis waits for the opening
    if (!midiDevicesReady()) {
        macroAnalysisDue = true;
        return;
    }
    // Without the pad controller open, the earlier colours are kept and nothing is painted.
    auto pad = midiDevices.find(kPadController);
    if (pad == midiDevices.end() || !pad->second) return;
    for (int slot = 0; slot < kMacroPadSlots; slot++) {
        analysis[slot] = 0;
        const std::string path = getMacroFromMIDI(slot);
        if (!path.empty()) analysis[slot] = macroColourCode(path);
    }
    paintMacros();
}

void tarvionex::padControllerNote(int pitch, int velocity) {
    if (pitch == 64) {
        setMacroPage(macroPage + 1);
    } else if (pitch == 65) {
        setMacroPage(macroPage - 1);
    } else if (pitch == 67) {
        loadNextMacro();
    } else if (pitch >= 0 && pitch < kPadsPerPage) {
        const int slot = getMacroPitch(pitch);
        const std::string path = getMacroFromMIDI(slot);
        if (path.empty()) return;
        setMacroCode(slot);
        // A release (velocity 0) only moves the current slot; a press while a name is being typed
        // saves the present state into that slot's file instead of loading it.
        if (velocity <= 0) return;
        if (macroNameTyping) {
            saveMacro(path);
            macroNameTyping = false;
        } else {
            loadMacro(path);
        }
    }
}
