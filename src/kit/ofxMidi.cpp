#include "ofxMidi.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "ofLog.h"
#include "ofUtils.h"

// ---- messages ---------------------------------------------------------------
ofxMidiMessage::ofxMidiMessage(const std::vector<unsigned char>& rawBytes) { fromBytes(rawBytes); }

void ofxMidiMessage::clear() { *this = ofxMidiMessage(); }

void ofxMidiMessage::fromBytes(const std::vector<unsigned char>& rawBytes) {
    bytes = rawBytes;
    status = MIDI_UNKNOWN;
    channel = pitch = velocity = control = value = 0;
    if (rawBytes.empty()) return;
    auto data = [&](std::size_t i) { return i < rawBytes.size() ? static_cast<int>(rawBytes[i] & 0x7F) : 0; };
    int first = rawBytes[0];
    if (first >= 0xF0) {
        status = first;   // system message, channel 0
        switch (first) {
            case MIDI_SONG_POS_POINTER: value = data(1) | (data(2) << 7); break;
            case MIDI_SONG_SELECT:
            case MIDI_TIME_CODE: value = data(1); break;
            default: break;
        }
        return;
    }
    if (first < 0x80) return;   // running status or garbage: unknown
    status = first & 0xF0;
    channel = (first & 0x0F) + 1;
    switch (status) {
        case MIDI_NOTE_ON:
        case MIDI_NOTE_OFF:
            pitch = data(1);
            velocity = data(2);
            break;
        case MIDI_CONTROL_CHANGE:
            control = data(1);
            value = data(2);
            break;
        case MIDI_PROGRAM_CHANGE:
        case MIDI_AFTERTOUCH: value = data(1); break;
        case MIDI_POLY_AFTERTOUCH:
            pitch = data(1);
            value = data(2);
            break;
        case MIDI_PITCH_BEND: value = data(1) | (data(2) << 7); break;
        default: break;
    }
}

std::string ofxMidiMessage::getStatusString(int s) {
    switch (s) {
        case MIDI_NOTE_OFF: return "Note Off";
        case MIDI_NOTE_ON: return "Note On";
        case MIDI_POLY_AFTERTOUCH: return "Poly Aftertouch";
        case MIDI_CONTROL_CHANGE: return "Control Change";
        case MIDI_PROGRAM_CHANGE: return "Program Change";
        case MIDI_AFTERTOUCH: return "Aftertouch";
        case MIDI_PITCH_BEND: return "Pitch Bend";
        case MIDI_SYSEX: return "Sysex";
        case MIDI_TIME_CODE: return "Time Code";
        case MIDI_SONG_POS_POINTER: return "Song Pos";
        case MIDI_SONG_SELECT: return "Song Select";
        case MIDI_TUNE_REQUEST: return "Tune Request";
        case MIDI_SYSEX_END: return "Sysex End";
        case MIDI_TIME_CLOCK: return "Time Clock";
        case MIDI_START: return "Start";
        case MIDI_CONTINUE: return "Continue";
        case MIDI_STOP: return "Stop";
        case MIDI_ACTIVE_SENSING: return "Active Sensing";
        case MIDI_SYSTEM_RESET: return "System Reset";
        default: return "Unknown";
    }
}

std::string ofxMidiMessage::toString() const {
    std::ostringstream out;
    out << portName << ": " << getStatusString(status) << " channel " << channel;
    if (status == MIDI_NOTE_ON || status == MIDI_NOTE_OFF) out << " pitch " << pitch << " velocity " << velocity;
    else if (status == MIDI_CONTROL_CHANGE) out << " control " << control << " value " << value;
    else out << " value " << value;
    return out.str();
}

std::string ofxMidiDeviceName(const std::string& portName) {
    std::size_t colon = portName.find(':');
    return colon == std::string::npos ? portName : portName.substr(0, colon);
}

// ---- input ------------------------------------------------------------------------
// Ports stay closed and lists are empty: the kit opens no MIDI port.
// Messages can still be fed through deliver().
struct ofxMidiIn::Impl {
    std::string clientName;
    std::mutex listenerMutex;
    std::vector<ofxMidiListener*> listeners;
    std::string portName;
    int port = -1;
    bool open = false;
    bool virtualPort = false;
    bool verbose = false;
    bool ignoreSysex = true, ignoreTiming = true, ignoreSense = true;
};

ofxMidiIn::ofxMidiIn(const std::string& clientName) : impl_(new Impl) { impl_->clientName = clientName; }
ofxMidiIn::~ofxMidiIn() { closePort(); }

void ofxMidiIn::listPorts() {
    auto ports = getPortList();
    ofLogNotice() << "MIDI input ports: " << ports.size();
    for (std::size_t i = 0; i < ports.size(); ++i) ofLogNotice() << i << ": " << ports[i];
}
std::vector<std::string> ofxMidiIn::getPortList() { return {}; }
int ofxMidiIn::getNumPorts() { return static_cast<int>(getPortList().size()); }
std::string ofxMidiIn::getPortName(unsigned int portNumber) {
    auto ports = getPortList();
    return portNumber < ports.size() ? ports[portNumber] : "";
}

bool ofxMidiIn::openPort(unsigned int portNumber) {
    closePort();
    if (static_cast<int>(portNumber) >= getNumPorts()) {
        ofLogError() << "MIDI input: no port " << portNumber;
        return false;
    }
    return false;
}
bool ofxMidiIn::openPort(const std::string& deviceName) {
    closePort();
    ofLogError() << "MIDI input: no device \"" << deviceName << "\"";
    return false;
}
bool ofxMidiIn::openVirtualPort(const std::string& portName) {
    closePort();
    ofLogError() << "MIDI input: could not create virtual port \"" << portName << "\"";
    return false;
}
void ofxMidiIn::closePort() {
    impl_->open = false;
    impl_->virtualPort = false;
    impl_->port = -1;
    impl_->portName.clear();
}

int ofxMidiIn::getPort() const { return impl_->port; }
std::string ofxMidiIn::getName() const { return impl_->portName; }
bool ofxMidiIn::isOpen() const { return impl_->open; }
bool ofxMidiIn::isVirtual() const { return impl_->virtualPort; }

void ofxMidiIn::ignoreTypes(bool midiSysex, bool midiTiming, bool midiSense) {
    impl_->ignoreSysex = midiSysex;
    impl_->ignoreTiming = midiTiming;
    impl_->ignoreSense = midiSense;
}

void ofxMidiIn::addListener(ofxMidiListener* listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(impl_->listenerMutex);
    if (std::find(impl_->listeners.begin(), impl_->listeners.end(), listener) == impl_->listeners.end())
        impl_->listeners.push_back(listener);
}

void ofxMidiIn::removeListener(ofxMidiListener* listener) {
    std::lock_guard<std::mutex> lock(impl_->listenerMutex);
    impl_->listeners.erase(std::remove(impl_->listeners.begin(), impl_->listeners.end(), listener),
                           impl_->listeners.end());
}

void ofxMidiIn::setVerbose(bool verbose) { impl_->verbose = verbose; }

void ofxMidiIn::deliver(const std::vector<unsigned char>& bytes, double deltatime) {
    if (bytes.empty()) return;
    unsigned char first = bytes[0];
    if (impl_->ignoreSysex && first == MIDI_SYSEX) return;
    if (impl_->ignoreTiming && (first == MIDI_TIME_CLOCK || first == MIDI_TIME_CODE)) return;
    if (impl_->ignoreSense && first == MIDI_ACTIVE_SENSING) return;
    ofxMidiMessage msg(bytes);
    msg.deltatime = deltatime;
    msg.portNum = impl_->port;
    msg.portName = impl_->portName;
    msg.arrivalMicros = static_cast<uint32_t>(ofGetElapsedTimeMicros());
    if (impl_->verbose) ofLogVerbose() << msg.toString();
    std::lock_guard<std::mutex> lock(impl_->listenerMutex);
    for (ofxMidiListener* l : impl_->listeners) l->newMidiMessage(msg);
}

// ---- output -------------------------------------------------------------------------
struct ofxMidiOut::Impl {
    std::string clientName;
    std::string portName;
    int port = -1;
    bool open = false;
    bool virtualPort = false;
};

ofxMidiOut::ofxMidiOut(const std::string& clientName) : impl_(new Impl) { impl_->clientName = clientName; }
ofxMidiOut::~ofxMidiOut() { closePort(); }

void ofxMidiOut::listPorts() {
    auto ports = getPortList();
    ofLogNotice() << "MIDI output ports: " << ports.size();
    for (std::size_t i = 0; i < ports.size(); ++i) ofLogNotice() << i << ": " << ports[i];
}
std::vector<std::string> ofxMidiOut::getPortList() { return {}; }
int ofxMidiOut::getNumPorts() { return static_cast<int>(getPortList().size()); }
std::string ofxMidiOut::getPortName(unsigned int portNumber) {
    auto ports = getPortList();
    return portNumber < ports.size() ? ports[portNumber] : "";
}

bool ofxMidiOut::openPort(unsigned int portNumber) {
    closePort();
    ofLogError() << "MIDI output: no port " << portNumber;
    return false;
}
bool ofxMidiOut::openPort(const std::string& deviceName) {
    closePort();
    ofLogError() << "MIDI output: no device \"" << deviceName << "\"";
    return false;
}
bool ofxMidiOut::openVirtualPort(const std::string& portName) {
    closePort();
    ofLogError() << "MIDI output: could not create virtual port \"" << portName << "\"";
    return false;
}
void ofxMidiOut::closePort() {
    impl_->open = false;
    impl_->virtualPort = false;
    impl_->port = -1;
    impl_->portName.clear();
}

int ofxMidiOut::getPort() const { return impl_->port; }
std::string ofxMidiOut::getName() const { return impl_->portName; }
bool ofxMidiOut::isOpen() const { return impl_->open; }
bool ofxMidiOut::isVirtual() const { return impl_->virtualPort; }

namespace {
unsigned char channelByte(int status, int channel) {
    if (channel < 1) channel = 1;
    if (channel > 16) channel = 16;
    return static_cast<unsigned char>(status | (channel - 1));
}
unsigned char data7(int v) { return static_cast<unsigned char>(v & 0x7F); }
}  // namespace

void ofxMidiOut::sendNoteOn(int channel, int pitch, int velocity) {
    sendMidiBytes({channelByte(MIDI_NOTE_ON, channel), data7(pitch), data7(velocity)});
}
void ofxMidiOut::sendNoteOff(int channel, int pitch, int velocity) {
    sendMidiBytes({channelByte(MIDI_NOTE_OFF, channel), data7(pitch), data7(velocity)});
}
void ofxMidiOut::sendControlChange(int channel, int control, int value) {
    sendMidiBytes({channelByte(MIDI_CONTROL_CHANGE, channel), data7(control), data7(value)});
}
void ofxMidiOut::sendProgramChange(int channel, int value) {
    sendMidiBytes({channelByte(MIDI_PROGRAM_CHANGE, channel), data7(value)});
}
void ofxMidiOut::sendPitchBend(int channel, int value) {
    if (value < 0) value = 0;
    if (value > 16383) value = 16383;
    sendMidiBytes({channelByte(MIDI_PITCH_BEND, channel), data7(value), data7(value >> 7)});
}
void ofxMidiOut::sendMidiByte(unsigned char byte) { sendMidiBytes({byte}); }

void ofxMidiOut::sendMidiBytes(const std::vector<unsigned char>& bytes) {
    if (!impl_->open || bytes.empty()) return;
}
