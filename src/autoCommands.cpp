// Automation commands, the two automation mappings in memory, and mapping files.

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "auto.h"
#include "tarvionex.h"

namespace {

// Splits keeping empty pieces and trimming nothing; an empty text is one empty piece.
std::vector<std::string> splitKeep(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces = ofSplitString(text, separator, false, false);
    if (pieces.empty()) pieces.push_back("");
    return pieces;
}

std::vector<float> readValues(const std::string& field) {
    std::vector<float> values;
    for (const std::string& piece : splitKeep(field, "/")) values.push_back(ofToFloat(piece));
    return values;
}

bool allFinite(const std::vector<float>& values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The kind word of a command: what precedes the first "," of the part before the first " ".
std::string commandKindWord(const std::string& command) {
    std::string body = command.substr(0, command.find(' '));
    return body.substr(0, body.find(','));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading a command

Auto* tarvionex::createCommand(std::string command) {
    // the body, then an optional option word; further pieces are ignored
    std::vector<std::string> pieces = splitKeep(command, " ");
    const std::string& body = pieces[0];

    // the body's fields: kind, parameter name, then the kind's own
    std::vector<std::string> fields = splitKeep(body, ",");
    if (fields.size() < 2) return nullptr;

    // names match exactly
    const int slot = getParameterFromName(fields[1]);
    if (slot < 0 || slot >= NB_PARAMETERS) return nullptr;

    std::unique_ptr<Auto> a(new Auto(this, slot));

    // every option is a substring test on the word
    if (pieces.size() >= 2) {
        const std::string& word = pieces[1];
        a->optionWord = word;
        if (word.find("random") != std::string::npos) a->randomMode = 1;
        if (word.find("loop") != std::string::npos) a->loopMode = 2;
        if (word.find("hold") != std::string::npos) a->holdMode = true;
        if (word.find("invert") != std::string::npos) a->invertMode = true;
        if (word.find("bin") != std::string::npos) a->binMode = true;
        if (word.find("int") != std::string::npos) a->intMode = true;
        if (word.find("transcient") != std::string::npos) a->transientMode = true;
        if (word.find("saw") != std::string::npos) a->sawMode = true;
    }

    // the kind and its fields, when the field count fits
    const int kind = Auto::kindFromWord(fields[0]);
    const size_t n = fields.size();
    bool fits = false;
    bool writesRate = false;
    switch (kind) {
    case Auto::AUDIO:
        if (n == 5) {
            a->channel = ofToInt(fields[4]);
            fits = writesRate = true;
        }
        break;
    case Auto::OSC:
        if (n == 5) {
            a->oscAddress = fields[4];
            fits = writesRate = true;
        }
        break;
    case Auto::NOTEON:
        if (n == 6) {
            a->channel = ofToInt(fields[4]);
            if (fields[5].find('/') != std::string::npos) {
                std::vector<std::string> range = splitKeep(fields[5], "/");
                a->lowNumber = ofToInt(range[0]);
                a->highNumber = range.size() > 1 ? ofToInt(range[1]) : 0;
            } else {
                a->lowNumber = a->highNumber = ofToInt(fields[5]);
            }
            fits = writesRate = true;
        }
        break;
    case Auto::CC:
        if (n == 6) {
            a->channel = ofToInt(fields[4]);
            a->lowNumber = a->highNumber = ofToInt(fields[5]);
            fits = writesRate = true;
        }
        break;
    case Auto::LEAP:
        if (n >= 5) {
            a->leapAxis = fields[4];
            a->rate = ofToFloat(fields[3]);
            fits = true;
        }
        break;
    case Auto::DUR:
        if (n == 4) {
            a->bars = 0;
            a->duration = truncToInt(ofToFloat(fields[3]));
            fits = true;
        }
        break;
    case Auto::BPM:
        if (n == 4) {
            a->bars = ofToFloat(fields[3]);
            fits = true;
        }
        break;
    default:
        break;
    }
    if (!fits) return nullptr;

    a->kind = kind;
    a->values = readValues(fields[2]);
    if (kind == Auto::LEAP && a->values.size() < 2) return nullptr;
    if (writesRate) a->rate = ofToFloat(fields[3]);
    // The number reader saturates, so this only keeps a number reader that lets infinities or
    // not-a-number through from reaching the parameter banks.
    if (!allFinite(a->values) || !std::isfinite(a->rate) || !std::isfinite(a->bars)) return nullptr;

    if (writesRate) parameterRates[slot] = a->rate;
    return a.release();
}

// ---------------------------------------------------------------------------------------------
// Filing

std::vector<Auto*>* tarvionex::noteTableEntry(int channel, int number) {
    if (channel < 0 || channel >= NB_MIDI_CHANNELS || number < 1 || number > NB_MIDI_NUMBERS) return nullptr;
    return &noteTable[channel][number - 1];
}

std::vector<Auto*>* tarvionex::ccTableEntry(int channel, int number) {
    if (channel < 0 || channel >= NB_MIDI_CHANNELS || number < 1 || number > NB_MIDI_NUMBERS) return nullptr;
    return &ccTable[channel][number - 1];
}

Auto* tarvionex::adoptAuto(Auto* automation, bool controller) {
    if (!automation) return nullptr;
    Poco::Mutex::ScopedLock lock(mappingLock);
    (controller ? controllerAutoStore : macroAutoStore).emplace_back(automation);
    return automation;
}

void tarvionex::addCommand(std::string command, bool controller) {
    // creation writes the parameter's rate, which the MIDI thread writes under the same lock
    Poco::Mutex::ScopedLock lock(mappingLock);
    Auto* created = createCommand(command);
    if (!created) return;
    std::unique_ptr<Auto> a(created);

    // filed by the kind word of the command
    const int kind = Auto::kindFromWord(commandKindWord(command));
    std::vector<Auto*>* macroList = nullptr;
    switch (kind) {
    case Auto::AUDIO: macroList = &audioAutos; break;
    case Auto::OSC: macroList = &oscAutos; break;
    case Auto::LEAP: macroList = &leapAutos; break;
    case Auto::DUR:
    case Auto::BPM: macroList = &clockAutos; break;
    case Auto::NOTEON: macroList = controller ? nullptr : &noteOnAutos; break;
    case Auto::CC: macroList = controller ? nullptr : &ccAutos; break;
    default: return;  // not a kind word: nothing is filed
    }

    Auto* raw = a.get();
    if (macroList) {
        macroAutoStore.emplace_back(a.release());
        macroList->push_back(raw);
        // the newest automation of a parameter replaces the older ones
        automationsSanityCheck(macroList);
        noteAudioAutos();
        return;
    }

    controllerAutoStore.emplace_back(a.release());
    if (kind == Auto::NOTEON) {
        controllerNoteAutos.push_back(raw);
        // only the notes that have a table entry; a range far outside 1..127 costs nothing
        const int low = std::max(raw->lowNumber, 1);
        const int high = std::min(raw->highNumber, NB_MIDI_NUMBERS);
        for (int note = low; note <= high; note++) {
            if (std::vector<Auto*>* entry = noteTableEntry(raw->channel, note)) entry->push_back(raw);
        }
    } else {
        controllerCcAutos.push_back(raw);
        if (std::vector<Auto*>* entry = ccTableEntry(raw->channel, raw->lowNumber)) entry->push_back(raw);
    }
}

void tarvionex::automationsSanityCheck(std::vector<Auto*>* list) {
    if (!list) return;
    Poco::Mutex::ScopedLock lock(mappingLock);

    // keep the newest automation per parameter, in the order of the list
    std::unordered_set<int> seen;
    std::vector<Auto*> kept, removed;
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (*it && !seen.insert((*it)->parameter).second) {
            removed.push_back(*it);
        } else {
            kept.push_back(*it);
        }
    }
    if (removed.empty()) return;
    std::reverse(kept.begin(), kept.end());
    *list = kept;

    // An automation taken out of a macro list is in no other list or table: release it now.
    const bool macroList = list == &audioAutos || list == &oscAutos || list == &noteOnAutos ||
                           list == &ccAutos || list == &leapAutos || list == &clockAutos;
    if (!macroList) return;
    std::unordered_set<Auto*> gone(removed.begin(), removed.end());
    for (std::vector<Auto*>* other : {&audioAutos, &oscAutos, &noteOnAutos, &ccAutos, &leapAutos, &clockAutos}) {
        for (Auto* still : *other) gone.erase(still);
    }
    macroAutoStore.erase(std::remove_if(macroAutoStore.begin(), macroAutoStore.end(),
                                        [&](const std::shared_ptr<Auto>& owned) { return gone.count(owned.get()) > 0; }),
                         macroAutoStore.end());
}

int tarvionex::getNumberOfAutos() {
    return static_cast<int>(audioAutos.size() + ccAutos.size() + noteOnAutos.size() + clockAutos.size());
}

Auto* tarvionex::getAuto(int i) {
    if (i < 0) return nullptr;
    size_t k = static_cast<size_t>(i);
    for (std::vector<Auto*>* list : {&audioAutos, &ccAutos, &noteOnAutos, &clockAutos}) {
        if (k < list->size()) return (*list)[k];
        k -= list->size();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Mapping files

void tarvionex::loadMappingFiles(std::string list, bool controller, bool erase) {
    std::vector<std::string> names = splitKeep(list, ":");
    for (size_t i = 0; i < names.size(); i++) {
        // Mapping files sit in the base folder; a name that is no readable file reads as empty text.
        const std::string path = ofGetBaseFolder() + names[i];
        std::string text;
        ofFile file(path, ofFile::Reference);
        if (file.isFile()) text = ofBufferFromFile(path).getText();
        loadMapping(text, controller, erase && i == 0);
    }
}

void tarvionex::loadMapping(std::string text, bool controller, bool erase) {
    // the old mapping goes first when asked; the comments are the last text's only
    if (erase) eraseControlMapping(controller);
    mappingComments.clear();
    if (text.empty()) return;

    // lines; a text of one line holds commands separated by ";"
    ofStringReplace(text, "; ", ";");
    ofStringReplace(text, "\r", "");
    std::vector<std::string> pieces = splitKeep(text, "\n");
    if (pieces.size() < 2) pieces = splitKeep(text, ";");

    // commands are added; comment and empty lines are kept for the macro mapping only
    for (const std::string& piece : pieces) {
        const bool comment = piece.empty() || piece.compare(0, 2, "//") == 0 || piece.compare(0, 2, "<!") == 0;
        if (!comment) {
            addCommand(piece, controller);
        } else if (!controller) {
            mappingComments += piece + "\n";
        }
    }
}

void tarvionex::eraseControlMapping(bool controller) {
    Poco::Mutex::ScopedLock lock(mappingLock);
    if (controller) {
        controllerNoteAutos.clear();
        controllerCcAutos.clear();
        for (int c = 0; c < NB_MIDI_CHANNELS; c++) {
            for (int n = 0; n < NB_MIDI_NUMBERS; n++) {
                noteTable[c][n].clear();
                ccTable[c][n].clear();
            }
        }
        controllerAutoStore.clear();
    } else {
        audioAutos.clear();
        oscAutos.clear();
        noteOnAutos.clear();
        ccAutos.clear();
        leapAutos.clear();
        clockAutos.clear();
        macroAutoStore.clear();
        noteAudioAutos();
    }
}
