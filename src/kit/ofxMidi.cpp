#include "kit/ofxMidi.h"

#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "kit/ofLog.h"
#include "kit/ofSoundSystems.h"
#include "kit/ofUtils.h"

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

// ---- MIDI system -------------------------------------------------------------------
namespace {

std::mutex g_apiMutex;
std::vector<ofxMidiApi> g_apiOrder = {ofxMidiApi::Alsa, ofxMidiApi::Jack};
bool g_apiChosen = false;
ofxMidiApi g_api = ofxMidiApi::None;

// Ports the program makes itself carry this prefix in their port part.
const std::string ownPortPrefix = "ofxMidi";
const std::string ownInputPortName = "ofxMidi Input";
const std::string ownOutputPortName = "ofxMidi Output";

RtMidi::Api rtApi(ofxMidiApi api) { return api == ofxMidiApi::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }

// Whether the system answers, asked of the system itself: RtMidi, asked first, writes its failure
// (and the JACK or ALSA library theirs) to standard error before it throws or gives up.
bool systemAnswers(ofxMidiApi api) {
    return api == ofxMidiApi::Alsa ? ofAlsaSequencerAnswers() : ofJackServerAnswers();
}

// Picks the system once: the first of the order that RtMidi was built with and that answers.
ofxMidiApi chooseApi() {
    std::lock_guard<std::mutex> lock(g_apiMutex);
    if (g_apiChosen) return g_api;
    g_apiChosen = true;
    g_api = ofxMidiApi::None;
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (ofxMidiApi candidate : g_apiOrder) {
        if (candidate == ofxMidiApi::None) continue;
        if (std::find(compiled.begin(), compiled.end(), rtApi(candidate)) == compiled.end()) continue;
        if (!systemAnswers(candidate)) continue;
        g_api = candidate;
        break;
    }
    if (g_api == ofxMidiApi::None) ofLogVerbose() << "MIDI: no ALSA sequencer and no JACK server";
    return g_api;
}

// RtMidi's errors after a client is made come here on the calling thread, in place of standard error.
// Warnings only go to the log; an error is kept so that the call that met it throws it (as RtMidi
// does by itself when it has no error callback).
thread_local bool t_rtFailed = false;
thread_local std::string t_rtError;
thread_local RtMidiError::Type t_rtErrorType = RtMidiError::UNSPECIFIED;

void rtMidiError(RtMidiError::Type type, const std::string& text, void*) {
    ofLogVerbose("RtMidi") << text;
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    t_rtFailed = true;
    t_rtError = text;
    t_rtErrorType = type;
}

// Drops an RtMidi client. RtMidi's JACK clients free their message buffer before they close the client,
// while the server may still run the client's cycle that reads it: the port is closed first (RtMidi
// then skips its cycles) and the client is kept two cycles more, so no cycle is left using the buffer.
template <class Rt>
void dropRtClient(std::unique_ptr<Rt>& rt) {
    if (!rt) return;
    try {
        if (rt->getCurrentApi() == RtMidi::UNIX_JACK) {
            rt->closePort();
            const long cycle = ofJackCycleMicros();
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(2 * (cycle > 0 ? cycle : 10000), 100000L)));
        }
        rt.reset();
    } catch (const std::exception&) {
        // a broken client is dropped all the same
        static_cast<void>(rt.release());
    }
}

// Throws the error the last RtMidi call on this thread reported, if any.
void throwReportedError() {
    if (!t_rtFailed) return;
    t_rtFailed = false;
    throw RtMidiError(t_rtError, t_rtErrorType);
}

// Runs one RtMidi call and throws the error it reported, if any.
template <class Call>
void rtCall(Call call) {
    t_rtFailed = false;
    call();
    throwReportedError();
}

// The name a client of ours goes by. Under JACK client names are unique: a client of ours named
// after a device ("APC Key 25") would push a device that comes later to another name, so our
// clients always carry the prefix.
std::string ownClientName(const std::string& clientName) {
    if (clientName.compare(0, ownPortPrefix.size(), ownPortPrefix) == 0) return clientName;
    return ownPortPrefix + " " + clientName;
}

bool isOwnPort(const std::string& systemName) {
    std::size_t colon = systemName.find(':');
    std::string portPart = colon == std::string::npos ? systemName : systemName.substr(colon + 1);
    return portPart.compare(0, ownPortPrefix.size(), ownPortPrefix) == 0;
}

// The system's ports other than our own, with their system indices.
template <class Rt>
std::vector<std::pair<unsigned, std::string>> listForeignPorts(Rt& rt) {
    std::vector<std::pair<unsigned, std::string>> out;
    t_rtFailed = false;
    unsigned n = rt.getPortCount();
    throwReportedError();
    for (unsigned i = 0; i < n; ++i) {
        std::string name = rt.getPortName(i);
        throwReportedError();
        if (!name.empty() && !isOwnPort(name)) out.emplace_back(i, name);
    }
    return out;
}

// Every port object's way to close its client. The program never destroys its application
// object, so at process exit the clients still alive are closed here: a MIDI server must not be
// left with clients of a process that is gone (JACK then stalls its graph on them).
struct LiveClients {
    std::mutex mutex;
    std::map<const void*, std::function<void()>> closers;
};
LiveClients& liveClients() {
    static LiveClients* clients = new LiveClients;   // never destroyed: used until the very end
    return *clients;
}
// Runs each call on a thread of its own and returns when all have ended. Clients are dropped so:
// each JACK client waits out two server cycles and a round trip to the server as it goes, which one
// after the other would add up to as much per client.
void sideBySide(const std::vector<std::function<void()>>& calls) {
    std::vector<std::thread> running;
    for (const auto& call : calls) {
        try {
            running.emplace_back(call);
        } catch (const std::system_error&) {
            call();  // no thread to be had: run here
        }
    }
    for (std::thread& t : running) t.join();
}

void closeLiveClients() {
    std::map<const void*, std::function<void()>> closers;
    {
        std::lock_guard<std::mutex> lock(liveClients().mutex);
        closers.swap(liveClients().closers);
    }
    std::vector<std::function<void()>> calls;
    for (auto& c : closers) calls.push_back(std::move(c.second));
    sideBySide(calls);
}
void registerClient(const void* key, std::function<void()> closer) {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(closeLiveClients); });
    std::lock_guard<std::mutex> lock(liveClients().mutex);
    liveClients().closers[key] = std::move(closer);
}
void unregisterClient(const void* key) {
    std::lock_guard<std::mutex> lock(liveClients().mutex);
    liveClients().closers.erase(key);
}

// The system's ports other than our own (sources seen from an RtMidiIn, sinks from an RtMidiOut),
// listed through clients that the whole process shares: under JACK every client is a round trip to
// the server to make and another to close, so a port object makes its own client only when there is
// a port for it to open. JACK's ports are listed through the kit's one idle JACK client, ALSA's
// through one RtMidi client per kind. The numbers are the list's own; ports are opened by name.
template <class Rt>
struct Lister {
    std::mutex mutex;
    std::unique_ptr<Rt> rt;
    ofxMidiApi api = ofxMidiApi::None;
};

template <class Rt>
std::vector<std::pair<unsigned, std::string>> systemPorts(const char* clientName) {
    static Lister<Rt>* lister = new Lister<Rt>;   // never destroyed: used until the very end
    static std::once_flag registered;
    std::call_once(registered, [] {
        registerClient(lister, [] {
            std::lock_guard<std::mutex> lock(lister->mutex);
            try {
                dropRtClient(lister->rt);
            } catch (const std::exception&) {
                // the process ends anyway
            }
        });
    });
    const ofxMidiApi api = chooseApi();
    if (api == ofxMidiApi::Jack) {
        std::vector<std::pair<unsigned, std::string>> out;
        if (!ofJackServerAnswers()) return out;
        unsigned i = 0;
        for (const std::string& name : ofJackMidiPorts(std::is_same<Rt, RtMidiIn>::value)) {
            if (!isOwnPort(name)) out.emplace_back(i, name);
            ++i;
        }
        return out;
    }
    std::lock_guard<std::mutex> lock(lister->mutex);
    if (lister->rt && lister->api != api) dropRtClient(lister->rt);
    if (api == ofxMidiApi::None) return {};
    if (!lister->rt) {
        lister->rt.reset(new Rt(rtApi(api), clientName));
        lister->rt->setErrorCallback(&rtMidiError, nullptr);
        lister->api = api;
    }
    return listForeignPorts(*lister->rt);
}

std::vector<std::pair<unsigned, std::string>> systemSources() { return systemPorts<RtMidiIn>("ofxMidi sources"); }
std::vector<std::pair<unsigned, std::string>> systemSinks() { return systemPorts<RtMidiOut>("ofxMidi sinks"); }

// Opens on rt the port of that system name, found again in rt's own list (whose numbers it uses).
template <class Rt>
bool openBySystemName(Rt& rt, const std::string& systemName, const std::string& ownPortName) {
    for (auto& p : listForeignPorts(rt)) {
        if (p.second != systemName) continue;
        rtCall([&] { rt.openPort(p.first, ownPortName); });
        return rt.isPortOpen();
    }
    return false;
}

}  // namespace

ofxMidiApi ofxMidiGetApi() { return chooseApi(); }

const char* ofxMidiApiName(ofxMidiApi api) {
    switch (api) {
        case ofxMidiApi::Alsa: return "ALSA";
        case ofxMidiApi::Jack: return "JACK";
        case ofxMidiApi::None: break;
    }
    return "none";
}

void ofxMidiSetApiOrderForTest(const std::vector<ofxMidiApi>& order) {
    std::lock_guard<std::mutex> lock(g_apiMutex);
    g_apiOrder = order;
    g_apiChosen = false;
}

// ---- input ------------------------------------------------------------------------
// The state the callback thread reads (listeners, port number and name, filters) is
// guarded by `mutex`; RtMidi is never called with it held, so closing a port can wait for
// a running callback.
struct ofxMidiIn::Impl {
    ofxMidiIn* owner = nullptr;
    std::string clientName;
    std::unique_ptr<RtMidiIn> rt;
    std::mutex mutex;
    std::vector<ofxMidiListener*> listeners;
    std::string deviceName;
    std::string systemName;   // the source's full name, to notice when it goes away
    int port = -1;
    bool open = false;
    bool virtualPort = false;
    bool verbose = false;
    bool ignoreSysex = true, ignoreTiming = true, ignoreSense = true;

    static void callback(double deltatime, std::vector<unsigned char>* bytes, void* user) {
        if (bytes && user) static_cast<Impl*>(user)->owner->deliver(*bytes, deltatime);
    }

    // The RtMidi object, made on first use; null without a MIDI system.
    RtMidiIn* get() {
        if (rt) return rt.get();
        ofxMidiApi api = chooseApi();
        if (api == ofxMidiApi::None) return nullptr;
        rt.reset(new RtMidiIn(rtApi(api), ownClientName(clientName), 1024));
        rt->setErrorCallback(&rtMidiError, nullptr);
        // the kit filters by itself (deliver), so the system delivers everything
        rt->ignoreTypes(false, false, false);
        rt->setCallback(&Impl::callback, this);
        return rt.get();
    }

    void setOpen(int portNumber, const std::string& name, bool isVirtual, const std::string& fullName = "") {
        std::lock_guard<std::mutex> lock(mutex);
        port = portNumber;
        deviceName = name;
        systemName = fullName;
        open = portNumber >= 0 || isVirtual;
        virtualPort = isVirtual;
    }
};

ofxMidiIn::ofxMidiIn(const std::string& clientName) : impl_(new Impl) {
    impl_->owner = this;
    impl_->clientName = clientName;
    Impl* impl = impl_.get();
    registerClient(impl, [impl] {
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->listeners.clear();
            impl->open = false;
        }
        try {
            dropRtClient(impl->rt);
        } catch (const std::exception&) {
            // the process ends anyway
        }
    });
}

ofxMidiIn::~ofxMidiIn() {
    unregisterClient(impl_.get());
    dropClient();
}

void ofxMidiIn::dropClient() {
    closePort();
    try {
        dropRtClient(impl_->rt);
    } catch (const std::exception&) {
        // a broken client is dropped all the same
    }
}

void ofxMidiIn::listPorts() {
    auto ports = getPortList();
    ofLogNotice() << "MIDI input ports: " << ports.size();
    for (std::size_t i = 0; i < ports.size(); ++i) ofLogNotice() << i << ": " << ports[i];
}

std::vector<std::string> ofxMidiIn::getPortList() {
    std::vector<std::string> names;
    for (auto& p : systemSources()) names.push_back(p.second);
    return names;
}

int ofxMidiIn::getNumPorts() { return static_cast<int>(getPortList().size()); }

std::string ofxMidiIn::getPortName(unsigned int portNumber) {
    auto ports = getPortList();
    return portNumber < ports.size() ? ports[portNumber] : "";
}

bool ofxMidiIn::openPort(unsigned int portNumber) {
    closePort();
    const auto ports = systemSources();
    if (portNumber >= ports.size()) return false;
    RtMidiIn* rt = impl_->get();
    if (!rt) return false;
    const std::string& systemName = ports[portNumber].second;
    if (!openBySystemName(*rt, systemName, ownInputPortName)) return false;
    impl_->setOpen(static_cast<int>(portNumber), ofxMidiDeviceName(systemName), false, systemName);
    return true;
}

bool ofxMidiIn::openPort(const std::string& deviceName) {
    closePort();
    const auto ports = systemSources();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ofxMidiDeviceName(ports[i].second) != deviceName) continue;
        RtMidiIn* rt = impl_->get();
        if (!rt || !openBySystemName(*rt, ports[i].second, ownInputPortName)) return false;
        impl_->setOpen(static_cast<int>(i), deviceName, false, ports[i].second);
        return true;
    }
    if (chooseApi() != ofxMidiApi::None) ofLogNotice() << "MIDI input: \"" << deviceName << "\" is not available";
    return false;
}

bool ofxMidiIn::openVirtualPort(const std::string& portName) {
    closePort();
    RtMidiIn* rt = impl_->get();
    if (!rt) return false;
    rtCall([&] { rt->openVirtualPort(portName); });
    impl_->setOpen(-1, portName, true);
    return true;
}

void ofxMidiIn::closePort() {
    impl_->setOpen(-1, "", false);
    if (!impl_->rt) return;
    try {
        rtCall([&] { impl_->rt->closePort(); });
    } catch (const std::exception& e) {
        ofLogError() << "MIDI input: " << e.what();
    }
}

int ofxMidiIn::getPort() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->port;
}
std::string ofxMidiIn::getName() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->deviceName;
}
bool ofxMidiIn::isOpen() const {
    std::string source;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->open || impl_->virtualPort) return impl_->open;
        source = impl_->systemName;
    }
    // A device that went away leaves our end of the connection behind (JACK keeps the port):
    // the input counts as open only while its source is still there.
    if (!impl_->rt) return false;
    for (auto& p : listForeignPorts(*impl_->rt)) {
        if (p.second == source) return true;
    }
    return false;
}
bool ofxMidiIn::isVirtual() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->virtualPort;
}

void ofxMidiIn::ignoreTypes(bool midiSysex, bool midiTiming, bool midiSense) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->ignoreSysex = midiSysex;
    impl_->ignoreTiming = midiTiming;
    impl_->ignoreSense = midiSense;
}

void ofxMidiIn::addListener(ofxMidiListener* listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (std::find(impl_->listeners.begin(), impl_->listeners.end(), listener) == impl_->listeners.end())
        impl_->listeners.push_back(listener);
}

void ofxMidiIn::removeListener(ofxMidiListener* listener) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->listeners.erase(std::remove(impl_->listeners.begin(), impl_->listeners.end(), listener),
                           impl_->listeners.end());
}

void ofxMidiIn::setVerbose(bool verbose) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->verbose = verbose;
}

void ofxMidiIn::deliver(const std::vector<unsigned char>& bytes, double deltatime) {
    if (bytes.empty()) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    unsigned char first = bytes[0];
    if (impl_->ignoreSysex && first == MIDI_SYSEX) return;
    if (impl_->ignoreTiming && (first == MIDI_TIME_CLOCK || first == MIDI_TIME_CODE)) return;
    if (impl_->ignoreSense && first == MIDI_ACTIVE_SENSING) return;
    ofxMidiMessage msg(bytes);
    msg.deltatime = deltatime;
    msg.portNum = impl_->port;
    msg.portName = impl_->deviceName;
    msg.arrivalMicros = static_cast<uint32_t>(ofGetElapsedTimeMicros());
    if (impl_->verbose) ofLogVerbose() << msg.toString();
    for (ofxMidiListener* l : impl_->listeners) l->newMidiMessage(msg);
}

// ---- output -------------------------------------------------------------------------
struct ofxMidiOut::Impl {
    std::string clientName;
    std::unique_ptr<RtMidiOut> rt;
    std::string deviceName;
    int port = -1;
    bool open = false;
    bool virtualPort = false;

    RtMidiOut* get() {
        if (rt) return rt.get();
        ofxMidiApi api = chooseApi();
        if (api == ofxMidiApi::None) return nullptr;
        rt.reset(new RtMidiOut(rtApi(api), ownClientName(clientName)));
        rt->setErrorCallback(&rtMidiError, nullptr);
        return rt.get();
    }
};

ofxMidiOut::ofxMidiOut(const std::string& clientName) : impl_(new Impl) {
    impl_->clientName = clientName;
    Impl* impl = impl_.get();
    registerClient(impl, [impl] {
        impl->open = false;
        try {
            dropRtClient(impl->rt);
        } catch (const std::exception&) {
            // the process ends anyway
        }
    });
}

ofxMidiOut::~ofxMidiOut() {
    unregisterClient(impl_.get());
    dropClient();
}

void ofxMidiOut::dropClient() {
    closePort();
    try {
        dropRtClient(impl_->rt);
    } catch (const std::exception&) {
        // a broken client is dropped all the same
    }
}

void ofxMidiOut::listPorts() {
    auto ports = getPortList();
    ofLogNotice() << "MIDI output ports: " << ports.size();
    for (std::size_t i = 0; i < ports.size(); ++i) ofLogNotice() << i << ": " << ports[i];
}

std::vector<std::string> ofxMidiOut::getPortList() {
    std::vector<std::string> names;
    for (auto& p : systemSinks()) names.push_back(p.second);
    return names;
}

int ofxMidiOut::getNumPorts() { return static_cast<int>(getPortList().size()); }

std::string ofxMidiOut::getPortName(unsigned int portNumber) {
    auto ports = getPortList();
    return portNumber < ports.size() ? ports[portNumber] : "";
}

bool ofxMidiOut::openPort(unsigned int portNumber) {
    closePort();
    const auto ports = systemSinks();
    if (portNumber >= ports.size()) {
        if (chooseApi() != ofxMidiApi::None) ofLogNotice() << "MIDI output: no port " << portNumber;
        return false;
    }
    RtMidiOut* rt = impl_->get();
    if (!rt || !openBySystemName(*rt, ports[portNumber].second, ownOutputPortName)) return false;
    impl_->port = static_cast<int>(portNumber);
    impl_->deviceName = ofxMidiDeviceName(ports[portNumber].second);
    impl_->open = true;
    return true;
}

bool ofxMidiOut::openPort(const std::string& deviceName) {
    closePort();
    const auto ports = systemSinks();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ofxMidiDeviceName(ports[i].second) != deviceName) continue;
        RtMidiOut* rt = impl_->get();
        if (!rt || !openBySystemName(*rt, ports[i].second, ownOutputPortName)) return false;
        impl_->port = static_cast<int>(i);
        impl_->deviceName = deviceName;
        impl_->open = true;
        return true;
    }
    if (chooseApi() != ofxMidiApi::None) ofLogNotice() << "MIDI output: \"" << deviceName << "\" is not available";
    return false;
}

bool ofxMidiOut::openVirtualPort(const std::string& portName) {
    closePort();
    RtMidiOut* rt = impl_->get();
    if (!rt) return false;
    rtCall([&] { rt->openVirtualPort(portName); });
    impl_->deviceName = portName;
    impl_->virtualPort = true;
    impl_->open = true;
    return true;
}

void ofxMidiOut::closePort() {
    impl_->open = false;
    impl_->virtualPort = false;
    impl_->port = -1;
    impl_->deviceName.clear();
    if (!impl_->rt) return;
    try {
        rtCall([&] { impl_->rt->closePort(); });
    } catch (const std::exception& e) {
        ofLogError() << "MIDI output: " << e.what();
    }
}

void ofxMidiOut::setClientName(const std::string& clientName) {
    dropClient();
    impl_->clientName = clientName;
}

void ofxMidiDropClients(const std::vector<ofxMidiIn*>& inputs, const std::vector<ofxMidiOut*>& outputs) {
    std::vector<std::function<void()>> calls;
    for (ofxMidiIn* in : inputs)
        if (in) calls.push_back([in] { in->dropClient(); });
    for (ofxMidiOut* out : outputs)
        if (out) calls.push_back([out] { out->dropClient(); });
    sideBySide(calls);
}

int ofxMidiOut::getPort() const { return impl_->port; }
std::string ofxMidiOut::getName() const { return impl_->deviceName; }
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

bool ofxMidiOut::sendNoteOn(int channel, int pitch, int velocity) {
    return sendMidiBytes({channelByte(MIDI_NOTE_ON, channel), data7(pitch), data7(velocity)});
}
bool ofxMidiOut::sendNoteOff(int channel, int pitch, int velocity) {
    return sendMidiBytes({channelByte(MIDI_NOTE_OFF, channel), data7(pitch), data7(velocity)});
}
bool ofxMidiOut::sendControlChange(int channel, int control, int value) {
    return sendMidiBytes({channelByte(MIDI_CONTROL_CHANGE, channel), data7(control), data7(value)});
}
bool ofxMidiOut::sendProgramChange(int channel, int value) {
    return sendMidiBytes({channelByte(MIDI_PROGRAM_CHANGE, channel), data7(value)});
}
bool ofxMidiOut::sendPitchBend(int channel, int value) {
    if (value < 0) value = 0;
    if (value > 16383) value = 16383;
    return sendMidiBytes({channelByte(MIDI_PITCH_BEND, channel), data7(value), data7(value >> 7)});
}
bool ofxMidiOut::sendMidiByte(unsigned char byte) { return sendMidiBytes({byte}); }

bool ofxMidiOut::sendMidiBytes(const std::vector<unsigned char>& bytes) {
    if (!impl_->open || bytes.empty() || !impl_->rt) return false;
    try {
        rtCall([&] { impl_->rt->sendMessage(&bytes); });
    } catch (const std::exception& e) {
        ofLogError() << "MIDI output: " << e.what();
        return false;
    }
    return true;
}
