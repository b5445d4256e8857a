#pragma once
// MIDI add-on: ports, messages, listeners, on RtMidi.
//
// Objects are inert until used: no RtMidi object is created in the
// constructors, so they can be built and destroyed with no device and no
// server. Ports are listed through two clients the process shares (one for
// sources, one for sinks); a port object makes its own client only when it
// opens a port, so a device that is not there costs no client. The MIDI system is chosen once per process: the first that answers
// of an ALSA sequencer and a JACK server, else none (every port stays closed).
// Nothing reaches the terminal from the MIDI layers: RtMidi's errors come back
// through its error callback, JACK's and ALSA's through their handlers
// (ofSoundSystems.h), all into the kit's log at verbose level.
//
// Names: a port's device name is the text before the first ":" of its system
// name (JACK "client:port", ALSA "client:port c:p"). Ports that this program
// creates itself (their port part begins with "ofxMidi") are never listed, so
// an input can never open on one of our own outputs. Our clients are named
// "ofxMidi " + the client name given (unless it already begins so), so they
// never take a device's name from it.
//
// Errors: opening a port and listing ports may throw the MIDI system's error
// (a std::exception); sending never throws (a failed send logs one line and
// returns false). Input callbacks arrive on the MIDI system's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum MidiStatus {
    MIDI_UNKNOWN = 0x00,
    // channel messages (the low nibble of the status byte is the channel)
    MIDI_NOTE_OFF = 0x80,
    MIDI_NOTE_ON = 0x90,
    MIDI_POLY_AFTERTOUCH = 0xA0,
    MIDI_CONTROL_CHANGE = 0xB0,
    MIDI_PROGRAM_CHANGE = 0xC0,
    MIDI_AFTERTOUCH = 0xD0,
    MIDI_PITCH_BEND = 0xE0,
    // system messages
    MIDI_SYSEX = 0xF0,
    MIDI_TIME_CODE = 0xF1,
    MIDI_SONG_POS_POINTER = 0xF2,
    MIDI_SONG_SELECT = 0xF3,
    MIDI_TUNE_REQUEST = 0xF6,
    MIDI_SYSEX_END = 0xF7,
    MIDI_TIME_CLOCK = 0xF8,
    MIDI_START = 0xFA,
    MIDI_CONTINUE = 0xFB,
    MIDI_STOP = 0xFC,
    MIDI_ACTIVE_SENSING = 0xFE,
    MIDI_SYSTEM_RESET = 0xFF
};

class ofxMidiMessage {
public:
    int status = MIDI_UNKNOWN;   // 128 note-off, 144 note-on, 176 CC, 248 clock, 250 start ...
    int channel = 0;             // 1..16 for channel messages, 0 for system messages
    int pitch = 0;               // note messages (0 for a control change)
    int velocity = 0;            // note messages
    int control = 0;             // control change only
    int value = 0;               // control change, program, aftertouch, pitch bend (0..16383)
    double deltatime = 0;        // seconds since the previous message of the port
    int portNum = -1;
    std::string portName;
    uint32_t arrivalMicros = 0;  // ofGetElapsedTimeMicros() at arrival, low 32 bits
    std::vector<unsigned char> bytes;

    ofxMidiMessage() = default;
    explicit ofxMidiMessage(const std::vector<unsigned char>& rawBytes);
    // Decodes raw bytes (any length, also empty or garbage). A note-on with
    // velocity 0 keeps status 144.
    void fromBytes(const std::vector<unsigned char>& rawBytes);
    void clear();
    std::string toString() const;
    static std::string getStatusString(int status);
};

// The MIDI systems the kit tries, in order.
enum class ofxMidiApi { Alsa, Jack, None };
// The system in use (chosen on first use).
ofxMidiApi ofxMidiGetApi();
// "ALSA", "JACK" or "none".
const char* ofxMidiApiName(ofxMidiApi api);
// Tests: the systems to try, in order, for objects created afterwards (an empty list: no MIDI system).
void ofxMidiSetApiOrderForTest(const std::vector<ofxMidiApi>& order);

class ofxMidiListener {
public:
    virtual ~ofxMidiListener() = default;
    virtual void newMidiMessage(ofxMidiMessage& /*message*/) {}
};

// The device name of a port: the text before the first ":" ("Seq:out" -> "Seq").
std::string ofxMidiDeviceName(const std::string& portName);

class ofxMidiIn {
public:
    explicit ofxMidiIn(const std::string& clientName = "ofxMidiIn Client");
    ~ofxMidiIn();
    ofxMidiIn(const ofxMidiIn&) = delete;
    ofxMidiIn& operator=(const ofxMidiIn&) = delete;

    void listPorts();
    std::vector<std::string> getPortList();
    int getNumPorts();
    std::string getPortName(unsigned int portNumber);

    // The index is checked against the port count; false when not opened.
    bool openPort(unsigned int portNumber = 0);
    bool openPort(const std::string& deviceName);
    bool openVirtualPort(const std::string& portName = "ofxMidi Virtual Input");
    void closePort();
    // Closes the port and drops the MIDI client; the next opening makes a new one. Under JACK this
    // waits two server cycles (the client's buffer may still be read by a cycle).
    void dropClient();

    int getPort() const;
    std::string getName() const;         // device name ("" when closed)
    // Open and, for a system port, its source still there (asks the MIDI system, may throw).
    bool isOpen() const;
    bool isVirtual() const;

    void ignoreTypes(bool midiSysex = true, bool midiTiming = true, bool midiSense = true);
    void addListener(ofxMidiListener* listener);
    void removeListener(ofxMidiListener* listener);
    void setVerbose(bool verbose);

    // Feeds one raw message as if it arrived on this port (the backend's
    // callback and tests use it): decoded, stamped, handed to the listeners.
    void deliver(const std::vector<unsigned char>& bytes, double deltatime = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ofxMidiOut {
public:
    explicit ofxMidiOut(const std::string& clientName = "ofxMidiOut Client");
    ~ofxMidiOut();
    ofxMidiOut(const ofxMidiOut&) = delete;
    ofxMidiOut& operator=(const ofxMidiOut&) = delete;

    void listPorts();
    std::vector<std::string> getPortList();
    int getNumPorts();
    std::string getPortName(unsigned int portNumber);

    bool openPort(unsigned int portNumber = 0);
    bool openPort(const std::string& deviceName);
    bool openVirtualPort(const std::string& portName = "ofxMidi Virtual Output");
    void closePort();
    // Closes the port and drops the MIDI client, as ofxMidiIn's does.
    void dropClient();

    int getPort() const;
    std::string getName() const;         // device name ("" when closed)
    bool isOpen() const;
    bool isVirtual() const;

    // Drops the client and names the client of the next opening.
    void setClientName(const std::string& clientName);

    // Channels 1..16; values are masked to 7 bits. Nothing is sent when
    // closed (false). A failure of the MIDI system logs one line (false).
    bool sendNoteOn(int channel, int pitch, int velocity = 64);
    bool sendNoteOff(int channel, int pitch, int velocity = 0);
    bool sendControlChange(int channel, int control, int value);
    bool sendProgramChange(int channel, int value);
    bool sendPitchBend(int channel, int value);
    bool sendMidiByte(unsigned char byte);
    bool sendMidiBytes(const std::vector<unsigned char>& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Drops the clients of these port objects side by side, each on a thread of its own, and returns
// when all are dropped: one after the other, their waits for the server would add up. The objects
// stay usable (their next opening makes a new client); none may be used elsewhere meanwhile.
void ofxMidiDropClients(const std::vector<ofxMidiIn*>& inputs, const std::vector<ofxMidiOut*>& outputs);
