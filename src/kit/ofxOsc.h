#pragma once
// OSC add-on over UDP (oscpack).
//
// Objects open nothing until setup(). The receiver runs its own thread that
// fills a queue bounded in messages and in the memory they take; the main
// thread polls it. Datagrams up to the UDP limit are accepted; malformed ones
// are dropped one by one and counted. How the queue treats a message can be
// chosen from the whole message (setQueueing).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum ofxOscArgType {
    OFXOSC_TYPE_NONE = 0,
    OFXOSC_TYPE_INT32 = 'i',
    OFXOSC_TYPE_INT64 = 'h',
    OFXOSC_TYPE_FLOAT = 'f',
    OFXOSC_TYPE_DOUBLE = 'd',
    OFXOSC_TYPE_STRING = 's',
    OFXOSC_TYPE_SYMBOL = 'S',
    OFXOSC_TYPE_CHAR = 'c',
    OFXOSC_TYPE_TRUE = 'T',
    OFXOSC_TYPE_FALSE = 'F',
    OFXOSC_TYPE_NIL = 'N',
    OFXOSC_TYPE_BLOB = 'b'
};

class ofxOscMessage {
public:
    ofxOscMessage() = default;

    void clear();
    void setAddress(const std::string& address) { address_ = address; }
    const std::string& getAddress() const { return address_; }
    const std::string& getRemoteIp() const { return remoteHost_; }
    const std::string& getRemoteHost() const { return remoteHost_; }
    int getRemotePort() const { return remotePort_; }
    void setRemoteEndpoint(const std::string& host, int port) { remoteHost_ = host; remotePort_ = port; }

    int getNumArgs() const { return static_cast<int>(args_.size()); }
    ofxOscArgType getArgType(int index) const;     // NONE when out of range
    std::string getArgTypeName(int index) const;   // "i", "f", "s" ... ("" when out of range)

    // Getters convert between number types; T/F read 1/0; float -> int
    // truncates and saturates (NaN -> 0). A missing or non-numeric argument
    // reads 0 (or "") and logs one line.
    int32_t getArgAsInt32(int index) const;
    int32_t getArgAsInt(int index) const { return getArgAsInt32(index); }
    int64_t getArgAsInt64(int index) const;
    float getArgAsFloat(int index) const;
    double getArgAsDouble(int index) const;
    // Strings as they are; numbers as their number text.
    std::string getArgAsString(int index) const;
    bool getArgAsBool(int index) const;

    void addIntArg(int32_t value);
    void addInt32Arg(int32_t value) { addIntArg(value); }
    void addInt64Arg(int64_t value);
    void addFloatArg(float value);
    void addDoubleArg(double value);
    void addStringArg(const std::string& value);
    void addSymbolArg(const std::string& value);
    void addCharArg(char value);
    void addBoolArg(bool value);
    void addTriggerArg() { addBoolArg(true); }
    void addNoneArg();
    void addBlobArg(const std::vector<char>& value);

    struct Arg {
        ofxOscArgType type = OFXOSC_TYPE_NONE;
        int64_t i = 0;
        double f = 0;
        std::string s;   // string, symbol, blob bytes
    };
    const std::vector<Arg>& getArgs() const { return args_; }

private:
    std::string address_;
    std::string remoteHost_;
    int remotePort_ = 0;
    std::vector<Arg> args_;
};

// Parses one datagram (a message, or a bundle with nested bundles) into its messages, in order, each
// with the given sender. A malformed datagram gives false and no message at all. The receive thread
// uses this for every datagram; tests and fuzzing call it directly.
bool ofxOscParsePacket(const char* data, std::size_t size, const std::string& remoteHost, int remotePort,
                       std::vector<ofxOscMessage>& messages);

// How the receive queue treats a message.
struct ofxOscQueueing {
    enum Kind {
        Ordinary,  // queued while the queue is under its limits, else dropped
        Coalesce,  // a newer message of the same key replaces the queued one, and goes to the back
        Keep,      // queued also over the limits, up to as much again: a flood of others never drops it
    };
    Kind kind = Ordinary;
    std::string key;  // Coalesce: the messages that replace one another (empty: those of one address)

    ofxOscQueueing(Kind k = Ordinary, std::string coalescingKey = "") : kind(k), key(std::move(coalescingKey)) {}
};

class ofxOscReceiver {
public:
    // The queue's limits: messages, and the memory the parsed messages take (a datagram of many
    // arguments that carry no data parses to megabytes).
    static constexpr std::size_t kMaxQueued = 10000;
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(16) << 20;

    ofxOscReceiver();
    ~ofxOscReceiver();
    ofxOscReceiver(const ofxOscReceiver&) = delete;
    ofxOscReceiver& operator=(const ofxOscReceiver&) = delete;

    // Binds UDP `port` on all interfaces and starts the receive thread, then
    // closes the previous socket and thread (first, when it held the same
    // port). A failure (port taken, out of range) logs one line and leaves a
    // socket on another port listening (or the receiver unbound); returns
    // success. Messages already queued stay queued.
    bool setup(int port);
    void stop();
    bool isListening() const;
    int getPort() const;

    // The queue's treatment of each message (every message is Ordinary until set). The rule runs on
    // the receive thread, under the queue's lock: it must be quick and thread-safe.
    void setQueueing(std::function<ofxOscQueueing(const ofxOscMessage& message)> rule);

    bool hasWaitingMessages() const;
    std::size_t getWaitingCount() const;
    // The memory the waiting messages take, as counted against kMaxQueuedBytes.
    std::size_t getWaitingBytes() const;
    bool getNextMessage(ofxOscMessage* message);
    bool getNextMessage(ofxOscMessage& message) { return getNextMessage(&message); }
    // Messages dropped because the queue was full (in messages or in bytes),
    // and datagrams that could not be parsed.
    uint64_t getDroppedCount() const;
    uint64_t getMalformedCount() const;
    // Queued messages replaced by a newer one of the same address (Coalesce).
    uint64_t getCoalescedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ofxOscSender {
public:
    ofxOscSender();
    ~ofxOscSender();
    ofxOscSender(const ofxOscSender&) = delete;
    ofxOscSender& operator=(const ofxOscSender&) = delete;

    // Broadcast is enabled on the socket. Failure logs one line; returns success.
    bool setup(const std::string& host, int port);
    void clear();
    bool isReady() const;
    // The packet buffer is sized from the content; errors are caught and
    // logged; returns success.
    bool sendMessage(const ofxOscMessage& message, bool wrapInBundle = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
