// MIDI input: ports, the device scan, the listener with its automation walks, the clock and the
// MIDI queue; and the main thread's half: learn, bus commands, the reset command, fader feedback.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>

#include "auto.h"
#include "tarvionex.h"

namespace {

const char* const padDevice = "APC Key 25";
const char* const faderDevice = "BCF2000";
const char* const busDevice = "IAC Driver Bus 1";
const char* const guitarDevice = "MIDI Guitar";
const char* const bypassDevice = "Launch Control XL";
const char* const virtualOutputName = "ofxMidi Virtual Output";

// The reset command.
const int resetChannel = 8;
const int resetControl = 104;
// A clock automation cycle restarts every 384 clocks (four bars of 24 clocks per beat).
const int clocksPerRestart = 384;
const size_t clockDatesKept = 50;
// Every this many frames the device scan looks for missing devices.
const uint64_t scanPeriodFrames = 100;

bool isNoteOff(const ofxMidiMessage& m) { return m.status == MIDI_NOTE_OFF; }
bool isNoteOn(const ofxMidiMessage& m) { return m.status == MIDI_NOTE_ON; }
bool isControlChange(const ofxMidiMessage& m) { return m.status == MIDI_CONTROL_CHANGE; }

// A list automation listens to the message's channel when its channel is 0 or the same.
bool channelFits(const Auto* a, int channel) { return a->channel == 0 || a->channel == channel; }

// The note range holds the pitch (a low note of 0 holds every pitch).
bool rangeHolds(const Auto* a, int pitch) {
    return a->lowNumber == 0 || (a->lowNumber <= pitch && pitch <= a->highNumber);
}

// A note-on's input: the velocity for a single note, else the pitch across the range (unclamped).
float noteInput(const Auto* a, const ofxMidiMessage& m) {
    if (a->lowNumber == a->highNumber) return m.velocity / 127.0f;
    return static_cast<float>(m.pitch - a->lowNumber) / static_cast<float>(a->highNumber - a->lowNumber);
}

// Mapping text cut into lines the way the mapping reader cuts it.
std::vector<std::string> mappingPieces(std::string text) {
    ofStringReplace(text, "; ", ";");
    ofStringReplace(text, "\r", "");
    std::vector<std::string> pieces = ofSplitString(text, "\n", false, false);
    if (pieces.size() < 2) pieces = ofSplitString(text, ";", false, false);
    return pieces;
}

bool isCommandLine(const std::string& piece) {
    return !piece.empty() && piece.compare(0, 2, "//") != 0 && piece.compare(0, 2, "<!") != 0;
}

std::string readWholeFile(const std::string& path) {
    ofFile file(path, ofFile::Reference);
    if (!file.isFile()) return "";
    return ofBufferFromFile(path).getText();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and ports

// In place: the devices are open when it returns.
void tarvionex::initMidi() {
    startMidiInBackground();
    finishMidiOpening();
}

bool tarvionex::readMidiMappingForStart() {
    // Any error of the MIDI system ends the start-up of MIDI at that step, silently.
    try {
        reloadControllerMapping(true);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void tarvionex::startMidiInBackground() {
    if (readMidiMappingForStart()) askMidiOpening(MidiOpening::Devices);
}

void tarvionex::askMidiOpening(MidiOpening what) {
    if (midiOpener.joinable()) {
        if (what > midiOpeningAsked) midiOpeningAsked = what;
        return;
    }
    midiOpeningInBackground = true;
    midiReport = &midiOpenerText;
    midiOpenerDone.store(false);
    midiOpener = std::thread([this, what] {
        if (what == MidiOpening::Devices) {
            openMidiDevices();
        } else {
            openPorts(true);
        }
        midiOpenerDone.store(true, std::memory_order_release);
    });
}

bool tarvionex::midiDevicesReady() {
    if (!midiOpener.joinable()) return true;
    if (!midiOpenerDone.load(std::memory_order_acquire)) return false;
    pickUpMidiOpening();
    return !midiOpener.joinable();
}

void tarvionex::finishMidiOpening() {
    while (midiOpener.joinable()) pickUpMidiOpening();
}

void tarvionex::pickUpMidiOpening() {
    midiOpener.join();
    midiOpeningInBackground = false;
    midiReport = &std::cout;
    std::cout << midiOpenerText.str() << std::flush;
    midiOpenerText.str("");
    midiOpenerText.clear();
    // what waited for the ports: the pad colours (the opening owned the pad controller's port),
    // worked out again when a reset or a save asked for it meanwhile, and the fader positions of a
    // macro loaded meanwhile
    const bool paint = padPaintDue;
    padPaintDue = false;
    if (macroAnalysisDue) {
        macroAnalysisDue = false;
        analyzeMacros();
    } else if (paint) {
        paintMacros();
    }
    if (faderFeedbackDue) {
        faderFeedbackDue = false;
        sendFaderFeedback();
    }
    const MidiOpening next = midiOpeningAsked;
    midiOpeningAsked = MidiOpening::None;
    if (next != MidiOpening::None) askMidiOpening(next);
}

void tarvionex::openMidiDevices() {
    // the clients of an earlier opening go first, side by side
    closeMidiInputs({&padOutput, &faderOutput});
    // Any error of the MIDI system ends the start-up of MIDI at that step, silently.
    try {
        padOutput.setClientName(padDevice);
        padOutput.openPort(std::string(padDevice));

        faderOutput.setClientName(faderDevice);
        faderOutput.openPort(std::string(faderDevice));

        openPorts(true);

        virtualMidiOut1.openVirtualPort(virtualOutputName);
        virtualMidiOut2.openVirtualPort(virtualOutputName);
    } catch (const std::exception&) {
        // MIDI stays as far as it got
    }
    // One line of what came of it, after the port lines.
    std::ostream& out = *midiReport;
    if (midiReportLineOpen) out << std::endl;
    midiReportLineOpen = false;
    const ofxMidiApi api = ofxMidiGetApi();
    if (api == ofxMidiApi::None) {
        out << "MIDI: no ALSA sequencer and no JACK server; MIDI is off" << std::endl;
        return;
    }
    int open = 0;
    for (ofxMidiIn* in : midiInputs) {
        try {
            if (in->isOpen()) open++;
        } catch (const std::exception&) {
            // not counted
        }
    }
    out << "MIDI: " << ofxMidiApiName(api) << ", " << open << (open == 1 ? " port" : " ports") << std::endl;
}

void tarvionex::closeMidiInputs(const std::vector<ofxMidiOut*>& outputsToo) {
    std::vector<ofxMidiIn*> inputs;
    for (auto& in : midiInputStore) {
        in->removeListener(this);
        inputs.push_back(in.get());
    }
    ofxMidiDropClients(inputs, outputsToo);
    midiInputs.clear();
    midiInputStore.clear();
}

void tarvionex::openPorts(bool recreate) {
    if (recreate) {
        closeMidiInputs();
        for (int i = 0; i < NB_MIDI_INPUTS; i++) {
            std::unique_ptr<ofxMidiIn> in(new ofxMidiIn("ofxMidiIn Client"));
            in->setVerbose(false);
            in->addListener(this);
            in->ignoreTypes(false, false, false);
            midiInputs.push_back(in.get());
            midiInputStore.push_back(std::move(in));
        }
    }
    try {
        for (size_t i = 0; i < midiInputs.size(); i++) {
            ofxMidiIn& in = *midiInputs[i];
            in.closePort();
            *midiReport << "OPENING MIDI PORT " << in.getName() << " ... " << std::flush;
            midiReportLineOpen = true;
            in.openPort(static_cast<unsigned>(i));
            const std::string name = in.getName();
            if (in.isOpen() && name == padDevice) {
                padOutput.openPort(std::string(padDevice));
                if (padOutput.isOpen()) {
                    // the opening thread leaves the colours to the main thread, which owns the macro slots
                    if (midiOpeningInBackground) padPaintDue = true;
                    else paintMacros();
                }
            }
            // The fader box gets its output back with its input, as the pad controller does.
            if (in.isOpen() && name == faderDevice) faderOutput.openPort(std::string(faderDevice));
            if (in.isOpen()) {
                *midiReport << "MIDI PORT OPENED " << name << std::endl;
                midiReportLineOpen = false;
                midiDevices[name] = true;
            }
        }
    } catch (const std::exception& e) {
        *midiReport << e.what() << std::endl;
        midiReportLineOpen = false;
    }
}

void tarvionex::resetMidi() { askMidiOpening(MidiOpening::Inputs); }

void tarvionex::updateMidi() {
    if (!midiDevicesReady()) return;
    if (midiResetRequested.exchange(false)) runMidiReset();

    if (ofGetFrameNum() % scanPeriodFrames != 0) return;
    for (auto& device : midiDevices) device.second = false;
    for (ofxMidiIn* in : midiInputs) {
        try {
            if (!in->isOpen()) continue;
            auto found = midiDevices.find(in->getName());
            if (found != midiDevices.end() && !found->first.empty()) found->second = true;
        } catch (const std::exception&) {
            // that input is skipped
        }
    }
    for (const auto& device : midiDevices) {
        if (!device.second) {
            openPorts(false);
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Controller mapping and the learnt file

void tarvionex::reloadControllerMapping(bool withLearnt) {
    // Files are read before the mapping is locked, so the MIDI thread never waits for a disk.
    std::vector<std::string> texts;
    for (const std::string& name : ofSplitString(midiMapList, ":", false, false))
        texts.push_back(readWholeFile(ofGetBaseFolder() + name));
    if (texts.empty()) texts.push_back("");

    const std::string learntPath = ofToDataPath(learntFileName);
    bool learntExists = false;
    std::string learntText;
    if (withLearnt) {
        learntExists = ofFile(learntPath, ofFile::Reference).isFile();
        if (learntExists) {
            learntText = readWholeFile(learntPath);
        } else {
            ofAtomicWrite(learntPath, "");
        }
    }

    Poco::Mutex::ScopedLock lock(mappingLock);
    for (size_t i = 0; i < texts.size(); i++) loadMapping(texts[i], true, i == 0);
    if (!withLearnt) return;
    if (learntExists) loadMapping(learntText, true, false);

    // The learnt store starts from the file: its NOTEON and CC commands, newest per parameter.
    learntCommands.clear();
    for (const std::string& piece : mappingPieces(learntText)) {
        if (!isCommandLine(piece)) continue;
        const int kind = Auto::kindFromWord(piece.substr(0, piece.find_first_of(", ")));
        if (kind != Auto::NOTEON && kind != Auto::CC) continue;
        std::unique_ptr<Auto> a(createCommand(piece));
        if (!a) continue;
        learntCommands.erase(std::remove_if(learntCommands.begin(), learntCommands.end(),
                                            [&](const LearntCommand& c) {
                                                return c.kind == kind && c.parameter == a->parameter;
                                            }),
                             learntCommands.end());
        learntCommands.push_back({kind, a->parameter, a->toString()});
    }
}

bool tarvionex::writeLearntFile() {
    std::string text;
    for (int kind : {Auto::NOTEON, Auto::CC}) {
        for (const LearntCommand& c : learntCommands) {
            if (c.kind == kind) text += c.command + "\n";
        }
    }
    text += "\n";
    return ofAtomicWrite(ofToDataPath(learntFileName), text);
}

// ---------------------------------------------------------------------------------------------
// The listener

void tarvionex::newMidiMessage(ofxMidiMessage& msg) {
    // these buses and the guitar speak on channel 10, whatever they send
    if (msg.portName == guitarDevice || msg.portName == busDevice) msg.channel = 10;

    // ports heard while listening, for the overlay: the name is published before its flag
    if (midiListening.load(std::memory_order_relaxed)) {
        const int p = msg.portNum;
        if (p >= 0 && p < NB_MIDI_PORTS && !heardPorts[p].load(std::memory_order_acquire)) {
            heardPortNames[p] = msg.portName;
            heardPorts[p].store(true, std::memory_order_release);
        }
    }

    // channel 16 is nobody's
    if (msg.channel == 16) return;

    bool taken = false;
    {
        Poco::Mutex::ScopedLock lock(mappingLock);
        // the bypass controller passes only its own switch
        if (parameterValues[P::bypassCTRL] != 0 && msg.portName == bypassDevice && msg.pitch != 92) return;
        // a clock drives the tempo here and is never queued
        if (msg.status == MIDI_TIME_CLOCK) {
            midiClockStep(msg);
            return;
        }
        // the controller mapping's automations, then the macro mapping's
        taken = driveMidiAutomations(msg);
    }

    // what no automation took goes to the main thread
    if (!taken) {
        Poco::FastMutex::ScopedLock lock(midiQueueLock);
        if (midiQueue.empty()) midiQueueBytes = 0;
        const size_t bytes = msg.bytes.size();
        if (midiQueue.size() < MIDI_QUEUE_LIMIT && bytes <= MIDI_QUEUE_BYTE_LIMIT - midiQueueBytes) {
            midiQueue.push_back(msg);
            midiQueueBytes += bytes;
        }
    }

    // the reset command, carried out by the main thread's next update
    if (msg.channel == resetChannel && msg.control == resetControl && isControlChange(msg)) midiResetRequested = true;
}

void tarvionex::midiClockStep(const ofxMidiMessage& msg) {
    if (!(parameterValues[P::bpmLock] > 0)) return;

    if (clockIndex.fetch_add(1) % clocksPerRestart == 0) {
        for (Auto* a : clockAutos) a->clockPosition = 0;
    }

    const uint32_t now = msg.arrivalMicros != 0 ? msg.arrivalMicros : static_cast<uint32_t>(ofGetElapsedTimeMicros());
    MIDIClockDates.push_back(now);
    if (MIDIClockDates.size() > clockDatesKept) MIDIClockDates.pop_front();
    if (MIDIClockDates.size() != clockDatesKept) return;

    // Differences in 32 bits, so the wrap of the microsecond clock costs nothing.
    uint64_t sum = 0;
    for (size_t i = 1; i < MIDIClockDates.size(); i++) sum += static_cast<uint32_t>(MIDIClockDates[i] - MIDIClockDates[i - 1]);
    const int interval = truncToInt(static_cast<float>(sum) / static_cast<float>(clockDatesKept - 1));
    if (interval <= 0) return;
    const float bpm = static_cast<float>(std::round(60000000.0 / (static_cast<double>(interval) * 24.0)));
    parameterValues[P::bpm] = bpm;
    parameterTargets[P::bpm] = bpm;
}

bool tarvionex::driveMidiAutomations(const ofxMidiMessage& msg) {
    bool taken = false;
    const int channel = msg.channel;
    // The channel-0 entry is the same entry when the message itself says channel 0.
    auto tableWalk = [&](std::vector<Auto*>* (tarvionex::*entryOf)(int, int), int number, auto&& step) {
        if (std::vector<Auto*>* entry = (this->*entryOf)(channel, number))
            for (Auto* a : *entry) step(a);
        if (channel != 0) {
            if (std::vector<Auto*>* entry = (this->*entryOf)(0, number))
                for (Auto* a : *entry) step(a);
        }
    };

    if (isNoteOff(msg)) {
        for (Auto* a : noteOnAutos) {
            if (a->holdMode && channelFits(a, channel) && rangeHolds(a, msg.pitch)) {
                a->update(0);
                taken = true;
            }
        }
        tableWalk(&tarvionex::noteTableEntry, msg.pitch, [&](Auto* a) {
            if (!a->holdMode) return;
            a->update(0);
            taken = true;
        });
    } else if (isNoteOn(msg)) {
        for (Auto* a : noteOnAutos) {
            if (channelFits(a, channel) && rangeHolds(a, msg.pitch)) {
                a->update(noteInput(a, msg));
                taken = true;
            }
        }
        tableWalk(&tarvionex::noteTableEntry, msg.pitch, [&](Auto* a) { a->update(noteInput(a, msg)); });
    } else if (isControlChange(msg)) {
        const float input = msg.value / 127.0f;
        for (Auto* a : ccAutos) {
            if (channelFits(a, channel) && a->lowNumber == msg.control) {
                a->update(input);
                taken = true;
            }
        }
        tableWalk(&tarvionex::ccTableEntry, msg.control, [&](Auto* a) { a->update(input); });
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------
// The main thread's half

void tarvionex::drainMidiQueue() {
    {
        Poco::FastMutex::ScopedLock lock(midiQueueLock);
        midiQueueDrained.swap(midiQueue);
        midiQueueBytes = 0;
    }
    for (const ofxMidiMessage& msg : midiQueueDrained) parseMidi(msg);
    midiQueueDrained.clear();
}

void tarvionex::runMidiReset() {
    eraseControlMapping(false);
    {
        Poco::Mutex::ScopedLock lock(mappingLock);
        initParameters();
    }
    reloadControllerMapping(false);
    loadMacroMap();
    analyzeMacros();
    Poco::Mutex::ScopedLock lock(mappingLock);
    for (int i = 0; i < NB_PARAMETERS; i++) parameterTargets[i] = parameterValues[i];
}

void tarvionex::parseMidi(ofxMidiMessage msg) {
    // the first frames only let the listener's automations act
    if (ofGetFrameNum() < 3) return;
    // the bypass controller passes only its own switch
    if (parameterValues[P::bypassCTRL] != 0 && msg.portName == bypassDevice && msg.pitch != 92) return;
    // a start message restarts the clock count
    if (msg.status == MIDI_START) {
        clockIndex = 0;
        return;
    }
    // MIDI learn
    if (learnTarget >= 0) learnFromMidi(msg);
    // the inter-application bus steps the macro slots
    if (msg.portName == busDevice) {
        busCommand(msg);
        return;
    }
    // the pad controller's keys
    if (isNoteOn(msg) && msg.channel == 1 && msg.portName == padDevice) padControllerNote(msg.pitch, msg.velocity);
}

void tarvionex::learnFromMidi(const ofxMidiMessage& msg) {
    const int slot = learnTarget;
    learnTarget = -1;
    if (slot >= NB_PARAMETERS) return;

    const bool note = isNoteOn(msg);
    const bool control = isControlChange(msg);
    if (note || control) {
        // a slot without a range gets (0, 0) first
        const std::pair<float, float> range = parameterRanges[slot];
        std::unique_ptr<Auto> created(new Auto(this, slot));
        created->values = {range.first, range.second};
        created->rate = 0.7f;
        created->channel = msg.channel;
        created->learnt = true;
        created->kind = note ? Auto::NOTEON : Auto::CC;
        created->lowNumber = created->highNumber = note ? msg.pitch : msg.control;

        Poco::Mutex::ScopedLock lock(mappingLock);
        Auto* a = adoptAuto(created.release(), true);
        std::vector<Auto*>& list = note ? controllerNoteAutos : controllerCcAutos;
        list.push_back(a);
        automationsSanityCheck(&list);
        std::vector<Auto*>* entry = note ? noteTableEntry(a->channel, a->lowNumber) : ccTableEntry(a->channel, a->lowNumber);
        if (entry) entry->push_back(a);

        learntCommands.erase(std::remove_if(learntCommands.begin(), learntCommands.end(),
                                            [&](const LearntCommand& c) {
                                                return c.kind == a->kind && c.parameter == a->parameter;
                                            }),
                             learntCommands.end());
        learntCommands.push_back({a->kind, a->parameter, a->toString()});
    }
    // The file is rewritten whatever the message was; a failed write keeps the old file and the
    // new automation still works for this run.
    writeLearntFile();
}

void tarvionex::busCommand(const ofxMidiMessage& msg) {
    const bool note = isNoteOn(msg);
    const bool control = isControlChange(msg);
    if ((control && msg.control == 120) || (note && msg.pitch == 120)) {
        loadNextMacro();
        return;
    }
    if ((control && msg.control == 119) || (note && msg.pitch == 119)) {
        loadFirstMacro();
        return;
    }
    if (note && msg.pitch == 118) {
        reloadMacro();
        return;
    }

    Poco::Mutex::ScopedLock lock(mappingLock);
    if (isNoteOff(msg) || note) {
        const float input = note ? msg.velocity / 127.0f : 0.0f;
        for (Auto* a : noteOnAutos) {
            if (a->channel == msg.channel && (a->lowNumber == msg.pitch || a->lowNumber == 0)) a->update(input);
        }
    } else if (control) {
        for (Auto* a : ccAutos) {
            if (a->channel == msg.channel && a->lowNumber == msg.control) a->update(msg.value / 127.0f);
        }
    }
}

bool tarvionex::sendFaderFeedback() {
    if (!midiDevicesReady()) {
        faderFeedbackDue = true;
        return true;
    }
    // Positions are worked out under the lock, sent after it.
    std::vector<std::pair<int, int>> positions;
    {
        Poco::Mutex::ScopedLock lock(mappingLock);
        for (const Auto* a : controllerCcAutos) {
            if (a->channel != 1 || a->values.size() < 2 || a->values[0] == a->values[1]) continue;
            if (a->lowNumber < 0 || a->lowNumber > 127 || a->parameter < 0 || a->parameter >= NB_PARAMETERS) continue;
            const float A = a->values[0];
            const float B = a->values[1];
            const float position = (parameterValues[a->parameter] - A) / (B - A) * 127.0f;
            if (std::isnan(position)) continue;
            // a parameter outside the automation's two values puts the fader at its end
            positions.emplace_back(a->lowNumber, truncToInt(std::min(std::max(position, 0.0f), 127.0f)));
        }
    }
    for (const auto& p : positions) {
        if (!faderOutput.isOpen()) break;
        if (!faderOutput.sendControlChange(1, p.first, p.second)) return false;
    }
    return true;
}
