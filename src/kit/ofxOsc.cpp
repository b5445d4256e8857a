/*
 * Converts between OSC datagrams and ofxOscMessage values over IPv4 UDP, in both directions.
 * Incoming datagrams are read whole on a background thread by Impl::loop and bounds-checked by
 * collect and wellFormedMessage before oscpack parses them. convert turns each parsed message into
 * an ofxOscMessage, and ReceiveQueue queues it under its mutex, where the main thread drains it
 * with getNextMessage. The mutex guards the queue, its byte total, the coalescing map and the
 * rule; the counters are atomics read without it. For sending, setup resolves the host and
 * connects a UdpSocket, and sendMessage needs that socket to be present; oscpack serializes each
 * message into a buffer sized by packetSize.
 */
#include "kit/ofxOsc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <oscpack/ip/UdpSocket.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include "kit/ofLog.h"
#include "kit/ofUtils.h"

// ---- messages -------------------------------------------------------------------
namespace {
// Casting a double outside the int32 range is undefined, so such values are clamped first and NaN
// reads 0. Inside the range the cast truncates toward zero: -2.7 gives -2, and 3e9 gives
// INT32_MAX.
int32_t saturateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// The bound 9.2233720368547758e18 is 2^63, the first double past INT64_MAX, so any value at or
// above it clamps. -2^63 itself equals INT64_MIN.
int64_t saturateToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}
// Types whose value lives in Arg::i. True and false are stored there as 1 and 0, so the numeric
// getters read them like integers.
bool isIntegerType(ofxOscArgType t) {
    return t == OFXOSC_TYPE_INT32 || t == OFXOSC_TYPE_INT64 || t == OFXOSC_TYPE_CHAR || t == OFXOSC_TYPE_TRUE ||
           t == OFXOSC_TYPE_FALSE;
}
}  // namespace

void ofxOscMessage::clear() {
    address_.clear();
    remoteHost_.clear();
    remotePort_ = 0;
    args_.clear();
}

// Negative and too-large indices both give NONE, which the getters below use as their "no such
// argument" signal.
ofxOscArgType ofxOscMessage::getArgType(int index) const {
    if (index < 0 || index >= getNumArgs()) return OFXOSC_TYPE_NONE;
    return args_[static_cast<std::size_t>(index)].type;
}

// Each enum value is its OSC tag character, so FLOAT gives "f".
std::string ofxOscMessage::getArgTypeName(int index) const {
    ofxOscArgType t = getArgType(index);
    if (t == OFXOSC_TYPE_NONE) return "";
    return std::string(1, static_cast<char>(t));
}

// Integers, chars and booleans come straight from i, and floats and doubles saturate through
// saturateToInt64. Strings, symbols, blobs and nil log and read 0.
int64_t ofxOscMessage::getArgAsInt64(int index) const {
    ofxOscArgType t = getArgType(index);
    if (t == OFXOSC_TYPE_NONE) {
        ofLogError() << "OSC " << address_ << ": no argument " << index;
        return 0;
    }
    const Arg& a = args_[static_cast<std::size_t>(index)];
    if (isIntegerType(t)) return a.i;
    if (t == OFXOSC_TYPE_FLOAT || t == OFXOSC_TYPE_DOUBLE) return saturateToInt64(a.f);
    ofLogError() << "OSC " << address_ << ": argument " << index << " is not a number";
    return 0;
}

// Floats go straight to 32-bit saturation, so 1e10 gives INT32_MAX. Everything else, including a
// missing index that getArgAsInt64 logs, comes through the 64-bit path and is clamped, so an int64
// of 5e9 also reads INT32_MAX.
int32_t ofxOscMessage::getArgAsInt32(int index) const {
    ofxOscArgType t = getArgType(index);
    if (t == OFXOSC_TYPE_FLOAT || t == OFXOSC_TYPE_DOUBLE) return saturateToInt32(args_[static_cast<std::size_t>(index)].f);
    int64_t v = getArgAsInt64(index);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

double ofxOscMessage::getArgAsDouble(int index) const {
    ofxOscArgType t = getArgType(index);
    if (t == OFXOSC_TYPE_NONE) {
        ofLogError() << "OSC " << address_ << ": no argument " << index;
        return 0;
    }
    const Arg& a = args_[static_cast<std::size_t>(index)];
    if (t == OFXOSC_TYPE_FLOAT || t == OFXOSC_TYPE_DOUBLE) return a.f;
    // Integers above 2^53 may lose their low bits in this conversion.
    if (isIntegerType(t)) return static_cast<double>(a.i);
    ofLogError() << "OSC " << address_ << ": argument " << index << " is not a number";
    return 0;
}

float ofxOscMessage::getArgAsFloat(int index) const {
    // Goes through getArgAsDouble, so it logs and reads 0 in the same cases.
    double v = getArgAsDouble(index);
    // Doubles beyond the float range keep their sign and stay finite.
    if (v > 3.4028234663852886e38) return 3.4028234663852886e38f;
    if (v < -3.4028234663852886e38) return -3.4028234663852886e38f;
    return static_cast<float>(v);
}

std::string ofxOscMessage::getArgAsString(int index) const {
    ofxOscArgType t = getArgType(index);
    if (t == OFXOSC_TYPE_NONE) {
        ofLogError() << "OSC " << address_ << ": no argument " << index;
        return "";
    }
    const Arg& a = args_[static_cast<std::size_t>(index)];
    // Blob bytes come back raw, NULs included, and booleans as the words true and false. The
    // default branch formats int32 and int64 values from i.
    switch (t) {
        case OFXOSC_TYPE_STRING:
        case OFXOSC_TYPE_SYMBOL:
        case OFXOSC_TYPE_BLOB: return a.s;
        case OFXOSC_TYPE_CHAR: return std::string(1, static_cast<char>(a.i));
        case OFXOSC_TYPE_FLOAT: return ofToString(static_cast<float>(a.f));
        case OFXOSC_TYPE_DOUBLE: return ofToString(a.f);
        case OFXOSC_TYPE_TRUE: return "true";
        case OFXOSC_TYPE_FALSE: return "false";
        case OFXOSC_TYPE_NIL: return "";
        default: return ofToString(a.i);
    }
}

bool ofxOscMessage::getArgAsBool(int index) const {
    ofxOscArgType t = getArgType(index);
    // Strings and symbols are read as text by ofToBool. Every other type is true when its numeric
    // value is nonzero, so a nil or a blob logs "not a number" and reads false.
    if (t == OFXOSC_TYPE_STRING || t == OFXOSC_TYPE_SYMBOL) return ofToBool(args_[static_cast<std::size_t>(index)].s);
    return getArgAsDouble(index) != 0.0;
}

void ofxOscMessage::addIntArg(int32_t value) {
    Arg a;
    a.type = OFXOSC_TYPE_INT32;
    a.i = value;
    args_.push_back(a);
}
void ofxOscMessage::addInt64Arg(int64_t value) {
    Arg a;
    a.type = OFXOSC_TYPE_INT64;
    a.i = value;
    args_.push_back(a);
}
void ofxOscMessage::addFloatArg(float value) {
    Arg a;
    a.type = OFXOSC_TYPE_FLOAT;
    a.f = value;
    args_.push_back(a);
}
void ofxOscMessage::addDoubleArg(double value) {
    Arg a;
    a.type = OFXOSC_TYPE_DOUBLE;
    a.f = value;
    args_.push_back(a);
}
void ofxOscMessage::addStringArg(const std::string& value) {
    Arg a;
    a.type = OFXOSC_TYPE_STRING;
    a.s = value;
    args_.push_back(a);
}
void ofxOscMessage::addSymbolArg(const std::string& value) {
    Arg a;
    a.type = OFXOSC_TYPE_SYMBOL;
    a.s = value;
    args_.push_back(a);
}
void ofxOscMessage::addCharArg(char value) {
    Arg a;
    a.type = OFXOSC_TYPE_CHAR;
    // The unsigned char cast keeps i in 0..255, so the byte 0xE9 is stored as 233 rather than a
    // negative number. getArgAsString casts it back to the same char.
    a.i = static_cast<unsigned char>(value);
    args_.push_back(a);
}
void ofxOscMessage::addBoolArg(bool value) {
    Arg a;
    a.type = value ? OFXOSC_TYPE_TRUE : OFXOSC_TYPE_FALSE;
    // i is set as well, so the integer getters read 1 or 0 without checking the tag.
    a.i = value ? 1 : 0;
    args_.push_back(a);
}
void ofxOscMessage::addNoneArg() {
    Arg a;
    a.type = OFXOSC_TYPE_NIL;
    args_.push_back(a);
}
void ofxOscMessage::addBlobArg(const std::vector<char>& value) {
    Arg a;
    a.type = OFXOSC_TYPE_BLOB;
    // Blob bytes live in the string member s, which can hold embedded NULs; the sender writes them
    // back with their full size.
    a.s.assign(value.begin(), value.end());
    args_.push_back(a);
}

// ---- receiver -----------------------------------------------------------------------
namespace {
// Turns one received message (the bytes from `begin` to `end`) into ours; throws osc::Exception on
// malformed data.
ofxOscMessage convert(const osc::ReceivedMessage& m, const char* begin, const char* end,
                      const IpEndpointName& remote) {
    ofxOscMessage out;
    out.setAddress(m.AddressPattern());
    char host[IpEndpointName::ADDRESS_STRING_LENGTH] = {0};
    remote.AddressAsString(host);
    out.setRemoteEndpoint(host, remote.port);
    // Each argument becomes one of ours, in the same order, through the add methods, so the type,
    // i, f and s fields match those of a locally built message. The Unchecked accessors are used
    // because the switch has already read the tag.
    for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
        switch (it->TypeTag()) {
            case osc::INT32_TYPE_TAG: out.addIntArg(it->AsInt32Unchecked()); break;
            case osc::INT64_TYPE_TAG: out.addInt64Arg(it->AsInt64Unchecked()); break;
            case osc::FLOAT_TYPE_TAG: out.addFloatArg(it->AsFloatUnchecked()); break;
            case osc::DOUBLE_TYPE_TAG: out.addDoubleArg(it->AsDoubleUnchecked()); break;
            case osc::STRING_TYPE_TAG: out.addStringArg(it->AsStringUnchecked()); break;
            case osc::SYMBOL_TYPE_TAG: out.addSymbolArg(it->AsSymbolUnchecked()); break;
            case osc::CHAR_TYPE_TAG: out.addCharArg(it->AsCharUnchecked()); break;
            case osc::TRUE_TYPE_TAG: out.addBoolArg(true); break;
            case osc::FALSE_TYPE_TAG: out.addBoolArg(false); break;
            case osc::NIL_TYPE_TAG: out.addNoneArg(); break;
            case osc::BLOB_TYPE_TAG: {
                const void* data = nullptr;
                osc::osc_bundle_element_size_t size = 0;
                it->AsBlobUnchecked(data, size);
                const char* p = static_cast<const char*>(data);
                // oscpack takes a blob's size as it is written: it may point past the datagram
                if (p < begin || p > end || size < 0 || static_cast<size_t>(end - p) < static_cast<size_t>(size))
                    throw osc::MalformedMessageException("blob larger than its message");
                // Copies exactly size bytes; the check above ensures that p + size does not pass
                // end.
                out.addBlobArg(std::vector<char>(p, p + (size > 0 ? size : 0)));
                break;
            }
            // Tags that wellFormedMessage admits but this code does not model, such as 'r', 'm',
            // 't', 'I', '[' and ']', land here.
            default: out.addNoneArg(); break;   // kept so argument indices stay in place
        }
    }
    return out;
}

// Bundles nest; deeper than this a datagram is taken as malformed (a 64 KB datagram could hold thousands).
const int kMaxBundleDepth = 32;

// Reads the 4 bytes as an unsigned big-endian value regardless of host byte order or alignment: 00
// 00 01 00 gives 256.
uint32_t readBigEndian32(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

// Length of the OSC string at p (its NUL and the zero padding to 4 bytes included) when it lies
// wholly before `end`, else 0. The padding must be zero: oscpack finds a string's end by the last
// byte of each 4-byte block, and only then do both readings agree.
std::size_t paddedStringLength(const char* p, const char* end) {
    if (p >= end) return 0;
    const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (!nul) return 0;
    const std::size_t text = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
    // "abc" with its NUL gives text 3 and length (3+1+3)&~3 = 4. "abcd" needs a whole extra block
    // for its NUL, giving 8.
    const std::size_t length = (text + 1 + 3) & ~std::size_t(3);
    if (length > static_cast<std::size_t>(end - p)) return 0;
    for (std::size_t i = text; i < length; i++)
        if (p[i] != 0) return 0;
    return length;
}

// Every part of a message lies inside its bytes. oscpack trusts sizes written in the data (a blob's
// size may point far past the datagram), so its parser only sees messages that passed this check.
bool wellFormedMessage(const char* p, std::size_t size) {
    // OSC packets are whole multiples of 4 bytes, and an empty one has no address.
    if (size == 0 || size % 4 != 0) return false;
    const char* end = p + size;
    const std::size_t addressLength = paddedStringLength(p, end);
    if (addressLength == 0) return false;
    const char* tags = p + addressLength;
    if (tags == end) return true;  // no type tags: no arguments
    if (*tags != ',') return false;
    const std::size_t tagsLength = paddedStringLength(tags, end);
    if (tagsLength == 0) return false;
    // The tag string has already ended inside the buffer, so the loop below stops at its NUL. Each
    // tag consumes need bytes from arg, and running past end rejects the message.
    const char* arg = tags + tagsLength;
    for (const char* tag = tags + 1; *tag; ++tag) {
        const std::size_t left = static_cast<std::size_t>(end - arg);
        std::size_t need = 0;
        switch (*tag) {
            case 'i': case 'f': case 'c': case 'r': case 'm': need = 4; break;
            case 'h': case 't': case 'd': need = 8; break;
            // Tags that carry no bytes in the argument data.
            case 'T': case 'F': case 'N': case 'I': case '[': case ']': need = 0; break;
            case 's': case 'S':
                need = paddedStringLength(arg, end);
                if (need == 0) return false;
                break;
            case 'b': {
                if (left < 4) return false;
                const uint64_t blob = readBigEndian32(arg);
                // A blob takes its 4-byte size word plus its data rounded up to 4, so a 5-byte
                // blob needs 4 + 8 = 12 bytes. Computing in 64 bits keeps a size near 2^32 from
                // wrapping. Sizes over 0x7fffffff are refused because the signed size type tested
                // in convert cannot hold them.
                const uint64_t padded = 4 + ((blob + 3) & ~uint64_t(3));
                if (blob > 0x7fffffff || padded > left) return false;
                need = static_cast<std::size_t>(padded);
                break;
            }
            default: return false;
        }
        // For strings and blobs the checks above already bound need. This catches the fixed-size
        // tags, such as a 'd' with only 4 bytes left.
        if (need > left) return false;
        arg += need;
    }
    return true;
}

// Splits a datagram into messages depth first and appends them to out in the order they appear.
// Any fault throws, and parse then discards everything collected so far.
void collect(const char* p, std::size_t size, const IpEndpointName& remote, int depth,
             std::vector<ofxOscMessage>& out) {
    static const char kBundleHead[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
    if (size >= 8 && std::memcmp(p, kBundleHead, 8) == 0) {
        // Each nested bundle raises depth by one, so recursion stops at 32 levels instead of
        // growing the stack without bound.
        if (depth >= kMaxBundleDepth) throw osc::MalformedBundleException("bundles nested too deeply");
        if (size < 16 || size % 4 != 0) throw osc::MalformedBundleException("bundle too short");
        // Each element is a 4-byte big-endian size followed by that many bytes. In a 36-byte
        // bundle with one element, the size 16 is read at offset 16, collect recurses on bytes 20
        // to 36, and at reaches 36 and stops.
        std::size_t at = 16;  // after the time tag
        while (at < size) {
            if (size - at < 4) throw osc::MalformedBundleException("bundle element without its size");
            const uint32_t element = readBigEndian32(p + at);
            at += 4;
            // Comparing against size - at, which is never negative here, avoids overflow in at +
            // element. A zero-size element reaches wellFormedMessage and fails there, which makes
            // the whole datagram malformed.
            if (element > size - at) throw osc::MalformedBundleException("bundle element past the end");
            collect(p + at, element, remote, depth + 1, out);
            at += element;
        }
        return;
    }
    if (!wellFormedMessage(p, size)) throw osc::MalformedMessageException("malformed message");
    // oscpack sees the bytes only after the bounds check. The cast stays in range because parse
    // refuses sizes above 0x7fffffff.
    const osc::ReceivedPacket packet(p, static_cast<osc::osc_bundle_element_size_t>(size));
    out.push_back(convert(osc::ReceivedMessage(packet), p, p + size, remote));
}

// The receive thread's side: the messages of a datagram are queued in order, each as the queueing
// rule says (a malformed datagram gives none). A coalescing key has at most one message in the
// queue, found through `latest`; the list lets it leave the middle of the queue at no cost.
struct ReceiveQueue {
    struct Entry {
        ofxOscMessage message;
        std::string key;          // its coalescing key; empty when it does not coalesce
        std::size_t bytes = 0;    // what it takes, as counted against the byte limit
    };
    using Queue = std::list<Entry>;
    // Guards queue, bytes, latest and rule. The three counters are atomics, so their getters read
    // them without this lock.
    std::mutex mutex;
    Queue queue;
    // The sum of Entry::bytes over the queue; add and popFront keep it in step.
    std::size_t bytes = 0;
    // Maps a coalescing key to its queued entry. List iterators stay valid while other entries are
    // erased.
    std::unordered_map<std::string, Queue::iterator> latest;
    std::function<ofxOscQueueing(const ofxOscMessage&)> rule;
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> malformed{0};
    std::atomic<uint64_t> coalesced{0};

    // The memory a queued message takes: its list entry, its texts and its arguments with theirs.
    static std::size_t footprint(const ofxOscMessage& m, const std::string& key) {
        std::size_t n = sizeof(Entry) + 2 * sizeof(void*) + key.size() + m.getAddress().size() +
                        m.getRemoteHost().size() + m.getArgs().size() * sizeof(ofxOscMessage::Arg);
        for (const ofxOscMessage::Arg& a : m.getArgs()) n += a.s.size();
        return n;
    }

    void take(const char* data, std::size_t size, const IpEndpointName& remote) {
        std::vector<ofxOscMessage> messages;
        // Parsing happens outside the lock, so the main thread waits only while the parsed
        // messages are added. A malformed datagram counts once, however many messages it held.
        if (!parse(data, size, remote, messages)) {
            malformed.fetch_add(1);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (ofxOscMessage& m : messages) add(std::move(m));
    }

    void add(ofxOscMessage&& m) {
        // With no rule set, the default ofxOscQueueing is Ordinary with an empty key.
        ofxOscQueueing treatment = rule ? rule(m) : ofxOscQueueing();
        if (treatment.kind != ofxOscQueueing::Coalesce) treatment.key.clear();
        else if (treatment.key.empty()) treatment.key = m.getAddress();
        const std::size_t size = footprint(m, treatment.key);
        // Keep messages may use twice both limits, so they still find room when Ordinary messages
        // are stopped by the single limits. With 10000 Ordinary messages queued, Keep messages are
        // still accepted until the count reaches 20000.
        const std::size_t scale = treatment.kind == ofxOscQueueing::Keep ? 2 : 1;
        const std::size_t roomBytes = scale * ofxOscReceiver::kMaxQueuedBytes;
        if (treatment.kind == ofxOscQueueing::Coalesce) {
            auto known = latest.find(treatment.key);
            if (known != latest.end()) {
                // the newer one replaces it when it fits in its place
                if (bytes - known->second->bytes + size > roomBytes) {
                    dropped.fetch_add(1);
                    return;
                }
                bytes -= known->second->bytes;
                // Erasing and pushing to the back moves the key to the newest position in arrival
                // order.
                queue.erase(known->second);
                bytes += size;
                queue.push_back({std::move(m), std::move(treatment.key), size});
                known->second = std::prev(queue.end());
                coalesced.fetch_add(1);
                return;
            }
        }
        // A message with a new key, or one that does not coalesce, must fit both the count limit
        // and the byte limit scaled for its treatment.
        if (queue.size() >= scale * ofxOscReceiver::kMaxQueued || bytes + size > roomBytes) {
            dropped.fetch_add(1);
            return;
        }
        bytes += size;
        queue.push_back({std::move(m), std::move(treatment.key), size});
        // The map is updated only for coalescing entries, since the other entries have an empty
        // key.
        if (!queue.back().key.empty()) latest[queue.back().key] = std::prev(queue.end());
    }

    // Under the lock: the oldest message leaves the queue.
    void popFront(ofxOscMessage* message) {
        // Requires a non-empty queue; getNextMessage checks this under the same lock.
        Entry& front = queue.front();
        if (!front.key.empty()) {
            auto known = latest.find(front.key);
            // After setQueueing clears latest, the same key may already map to a newer entry. The
            // iterator comparison keeps that newer mapping.
            if (known != latest.end() && known->second == queue.begin()) latest.erase(known);
        }
        bytes -= front.bytes;
        // A null message pointer discards the oldest entry.
        if (message) *message = std::move(front.message);
        queue.pop_front();
    }

    static bool parse(const char* data, std::size_t size, const IpEndpointName& remote,
                      std::vector<ofxOscMessage>& messages) {
        messages.clear();
        // A zero-length datagram has no message, and sizes above 0x7fffffff do not fit oscpack's
        // signed size type.
        if (size == 0 || size > 0x7fffffff) return false;
        try {
            collect(data, size, remote, 0, messages);
        } catch (...) {
            messages.clear();
            return false;
        }
        return true;
    }
};
}  // namespace

// The receive loop is our own (poll on the socket and a wake-up pipe) so
// that datagrams of any size up to the UDP limit arrive whole and stopping
// never races with the loop's start; oscpack parses the packets.
struct ofxOscReceiver::Impl {
    ReceiveQueue listener;
    // The bound UDP socket, -1 when not listening; isListening tests it.
    int fd = -1;
    // A self-pipe: stop writes to wake[1], and the loop, which also polls wake[0], leaves.
    int wake[2] = {-1, -1};
    std::thread thread;
    int port = 0;

    void loop() {
        // 65536 bytes holds any UDP payload, so recvfrom never truncates a datagram.
        std::vector<char> buffer(65536);
        while (true) {
            struct pollfd fds[2];
            fds[0].fd = fd;
            fds[0].events = POLLIN;
            fds[0].revents = 0;
            fds[1].fd = wake[0];
            fds[1].events = POLLIN;
            fds[1].revents = 0;
            // With an infinite timeout, the thread sleeps until a datagram or the wake byte
            // arrives.
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // The wake pipe takes priority, so stopping ends the loop even while datagrams are
            // still pending.
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) {
                // An error or invalid descriptor on the socket ends the thread instead of polling
                // it again.
                if (fds[0].revents & (POLLERR | POLLNVAL)) break;
                continue;
            }
            struct sockaddr_in from;
            socklen_t fromLen = sizeof from;
            ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<struct sockaddr*>(&from),
                                     &fromLen);
            // A zero-length datagram or a failed read is skipped and not counted as malformed.
            if (got <= 0) continue;
            // IpEndpointName takes host byte order, hence the ntohl and ntohs.
            IpEndpointName remote(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
            listener.take(buffer.data(), static_cast<std::size_t>(got), remote);
        }
    }

    // Wakes and joins the thread before closing the descriptors, so the loop never polls a closed
    // descriptor. A second call finds no thread and every descriptor at -1, and only resets the
    // port.
    void stop() {
        if (thread.joinable()) {
            char c = 1;
            // Retries only when interrupted. One byte is enough because the loop leaves on any
            // readiness of wake[0].
            while (::write(wake[1], &c, 1) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        for (int* f : {&fd, &wake[0], &wake[1]}) {
            if (*f >= 0) ::close(*f);
            *f = -1;
        }
        port = 0;
    }
};

bool ofxOscParsePacket(const char* data, std::size_t size, const std::string& remoteHost, int remotePort,
                       std::vector<ofxOscMessage>& messages) {
    // The host text is converted only to fill oscpack's endpoint; a host that is not numeric IPv4
    // gives address 0. The text is then set on each message, so it comes back exactly as given.
    struct in_addr a;
    unsigned long address = 0;
    if (::inet_pton(AF_INET, remoteHost.c_str(), &a) == 1) address = ntohl(a.s_addr);
    if (!ReceiveQueue::parse(data, size, IpEndpointName(address, remotePort), messages)) return false;
    for (ofxOscMessage& m : messages) m.setRemoteEndpoint(remoteHost, remotePort);
    return true;
}

ofxOscReceiver::ofxOscReceiver() : impl_(new Impl) {}
// Stops and joins the thread before impl_ is freed, which keeps the raw Impl pointer captured in
// setup valid for the thread's whole life.
ofxOscReceiver::~ofxOscReceiver() { impl_->stop(); }

bool ofxOscReceiver::setup(int port) {
    if (port < 1 || port > 65535) {
        ofLogError() << "OSC: could not listen on port " << port << ": not a port number";
        return false;
    }
    // The same port again: the old socket must go before the new one can bind.
    if (impl_->port == port) impl_->stop();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ofLogError() << "OSC: could not listen on port " << port << ": " << std::strerror(errno);
        return false;
    }
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // For a different port, the new socket is bound before the old one is stopped, so a failed
    // bind leaves the old one listening.
    if (::bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        // another port's socket, if any, keeps listening
        ofLogError() << "OSC: could not listen on port " << port << ": " << std::strerror(err);
        return false;
    }
    // The old thread and descriptors go only now; from here on, a failure leaves the receiver
    // unbound.
    impl_->stop();
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0) {
        int err = errno;
        ::close(fd);
        impl_->wake[0] = impl_->wake[1] = -1;
        ofLogError() << "OSC: could not listen on port " << port << ": " << std::strerror(err);
        return false;
    }
    // fd and port are set before the thread starts, so the loop sees them from its first poll.
    impl_->fd = fd;
    impl_->port = port;
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl]() { impl->loop(); });
    return true;
}

void ofxOscReceiver::stop() { impl_->stop(); }
// True from a successful setup until stop, since only the descriptor is tested.
bool ofxOscReceiver::isListening() const { return impl_->fd >= 0; }
int ofxOscReceiver::getPort() const { return impl_->port; }

bool ofxOscReceiver::hasWaitingMessages() const {
    std::lock_guard<std::mutex> lock(impl_->listener.mutex);
    return !impl_->listener.queue.empty();
}

std::size_t ofxOscReceiver::getWaitingCount() const {
    std::lock_guard<std::mutex> lock(impl_->listener.mutex);
    return impl_->listener.queue.size();
}

std::size_t ofxOscReceiver::getWaitingBytes() const {
    std::lock_guard<std::mutex> lock(impl_->listener.mutex);
    return impl_->listener.bytes;
}

// Pops the oldest message under the queue's lock. When nothing waits, returns false and leaves
// *message untouched.
bool ofxOscReceiver::getNextMessage(ofxOscMessage* message) {
    std::lock_guard<std::mutex> lock(impl_->listener.mutex);
    if (impl_->listener.queue.empty()) return false;
    impl_->listener.popFront(message);
    return true;
}

void ofxOscReceiver::setQueueing(std::function<ofxOscQueueing(const ofxOscMessage& message)> rule) {
    std::lock_guard<std::mutex> lock(impl_->listener.mutex);
    impl_->listener.rule = std::move(rule);
    // messages queued under an earlier rule are not coalesced with later ones
    impl_->listener.latest.clear();
}

// The counters are cumulative; nothing in this code resets them.
uint64_t ofxOscReceiver::getCoalescedCount() const { return impl_->listener.coalesced.load(); }
uint64_t ofxOscReceiver::getDroppedCount() const { return impl_->listener.dropped.load(); }
uint64_t ofxOscReceiver::getMalformedCount() const { return impl_->listener.malformed.load(); }

// ---- sender ---------------------------------------------------------------------------
namespace {
// oscpack's exception texts end in a line feed; a log line has its own.
std::string reason(const std::exception& e) {
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Numeric IPv4 first (no lookup), else a name lookup for IPv4.
bool resolveIPv4(const std::string& host, unsigned long& address) {
    struct in_addr a;
    // "localhost" is mapped to the loopback literal, so it needs no lookup and always gives an
    // IPv4 address.
    const std::string name = host == "localhost" ? "127.0.0.1" : host;
    if (::inet_pton(AF_INET, name.c_str(), &a) == 1) {
        address = ntohl(a.s_addr);
        return true;
    }
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* res = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    // Only the first result is used. The hints restrict results to IPv4, so ai_addr holds a
    // sockaddr_in.
    address = ntohl(reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(res);
    return true;
}

std::size_t packetSize(const ofxOscMessage& m, bool bundle) {
    // An upper bound on the serialized size, with slack: 64 bytes plus the address and tag string,
    // and 16 per argument. That covers the largest fixed field (8 bytes), a string's NUL and
    // padding, or a blob's size word and padding. A bundle adds "#bundle", its time tag and an
    // element size, all within 32.
    std::size_t n = 64 + m.getAddress().size() + 4 + static_cast<std::size_t>(m.getNumArgs()) + 4;
    for (const auto& a : m.getArgs()) n += 16 + a.s.size();
    if (bundle) n += 32;
    return n;
}
}  // namespace

struct ofxOscSender::Impl {
    // Null until a successful setup; sendMessage returns false while it is null.
    std::unique_ptr<UdpSocket> socket;
    std::string host;
    int port = 0;
};

ofxOscSender::ofxOscSender() : impl_(new Impl) {}
ofxOscSender::~ofxOscSender() = default;

bool ofxOscSender::setup(const std::string& host, int port) {
    // Clearing first means a failed setup leaves the sender not ready rather than still aimed at
    // the old destination.
    clear();
    if (port < 1 || port > 65535) {
        ofLogError() << "OSC: cannot send to " << host << ":" << port << ": not a port number";
        return false;
    }
    unsigned long address = 0;
    if (!resolveIPv4(host, address)) {
        ofLogError() << "OSC: cannot send to " << host << ":" << port << ": unknown host";
        return false;
    }
    try {
        std::unique_ptr<UdpSocket> s(new UdpSocket());
        // Broadcast is enabled so that a broadcast address can be a destination.
        s->SetEnableBroadcast(true);
        // Connect fixes the destination, so Send needs no address for each packet.
        s->Connect(IpEndpointName(address, port));
        impl_->socket = std::move(s);
    } catch (const std::exception& e) {
        ofLogError() << "OSC: cannot send to " << host << ":" << port << ": " << reason(e);
        return false;
    }
    impl_->host = host;
    impl_->port = port;
    return true;
}

void ofxOscSender::clear() {
    impl_->socket.reset();
    impl_->host.clear();
    impl_->port = 0;
}

bool ofxOscSender::isReady() const { return impl_->socket != nullptr; }

bool ofxOscSender::sendMessage(const ofxOscMessage& message, bool wrapInBundle) {
    if (!impl_->socket) return false;
    try {
        // If the estimate ever fell short, oscpack's stream would throw, and the catch below logs
        // it.
        std::vector<char> buffer(packetSize(message, wrapInBundle));
        osc::OutboundPacketStream p(buffer.data(), buffer.size());
        // An immediate time tag asks the receiver to act on the bundle at once.
        if (wrapInBundle) p << osc::BeginBundleImmediate;
        // An empty address is sent as "/", since OSC requires an address pattern.
        p << osc::BeginMessage(message.getAddress().empty() ? "/" : message.getAddress().c_str());
        for (const auto& a : message.getArgs()) {
            switch (a.type) {
                case OFXOSC_TYPE_INT32: p << static_cast<osc::int32>(a.i); break;
                case OFXOSC_TYPE_INT64: p << static_cast<osc::int64>(a.i); break;
                case OFXOSC_TYPE_FLOAT: p << static_cast<float>(a.f); break;
                case OFXOSC_TYPE_DOUBLE: p << a.f; break;
                // Strings and symbols go out through c_str, so only their text up to a first NUL
                // is sent; blobs pass their full size.
                case OFXOSC_TYPE_STRING: p << a.s.c_str(); break;
                case OFXOSC_TYPE_SYMBOL: p << osc::Symbol(a.s.c_str()); break;
                case OFXOSC_TYPE_CHAR: p << static_cast<char>(a.i); break;
                case OFXOSC_TYPE_TRUE: p << true; break;
                case OFXOSC_TYPE_FALSE: p << false; break;
                case OFXOSC_TYPE_BLOB:
                    p << osc::Blob(a.s.data(), static_cast<osc::osc_bundle_element_size_t>(a.s.size()));
                    break;
                // NIL and NONE both go out as nil.
                default: p << osc::OscNil; break;
            }
        }
        p << osc::EndMessage;
        if (wrapInBundle) p << osc::EndBundle;
        // 65507 is the largest UDP payload over IPv4 (65535 minus 20 bytes of IP header and 8 of
        // UDP header), so larger packets are refused before Send.
        if (p.Size() > 65507) {
            ofLogError() << "OSC: message " << message.getAddress() << " too large to send (" << p.Size()
                         << " bytes)";
            return false;
        }
        impl_->socket->Send(p.Data(), p.Size());
    } catch (const std::exception& e) {
        ofLogError() << "OSC: could not send " << message.getAddress() << ": " << reason(e);
        return false;
    }
    return true;
}
