// OSC over real UDP sockets, loopback only (run inside a private network
// namespace, like every test that opens sockets).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofxOsc.h"

namespace {

// A port nobody listens on right now.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

void sendRaw(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

// Waits (bounded) for a message to be queued.
bool next(ofxOscReceiver& r, ofxOscMessage& m) {
    for (int i = 0; i < 300; ++i) {
        if (r.getNextMessage(&m)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A receiver on a free loopback port and a sender aimed at it.
class OscKit : public ::testing::Test {
protected:
    void open(const std::string& host = "127.0.0.1") {
        port = freePort();
        ASSERT_TRUE(r.setup(port));
        ASSERT_TRUE(s.setup(host, port));
    }
    int port = 0;
    ofxOscReceiver r;
    ofxOscSender s;
};

}  // namespace

TEST_F(OscKit, MessageRoundTripKeepsTypesAndSender) {
    ASSERT_NO_FATAL_FAILURE(open());
    ofxOscMessage out;
    out.setAddress("/p/speed");
    out.addIntArg(-7);
    out.addFloatArg(0.25f);
    out.addStringArg("hello world");
    out.addDoubleArg(2.5);
    out.addInt64Arg(int64_t(1) << 40);
    out.addBoolArg(false);
    ASSERT_TRUE(s.sendMessage(out));
    ofxOscMessage in;
    ASSERT_TRUE(next(r, in));
    EXPECT_EQ(in.getAddress(), "/p/speed");
    EXPECT_EQ(in.getRemoteHost(), "127.0.0.1");
    ASSERT_EQ(in.getNumArgs(), 6);
    EXPECT_EQ(in.getArgTypeName(0), "i");
    EXPECT_EQ(in.getArgAsInt32(0), -7);
    EXPECT_EQ(in.getArgAsFloat(1), 0.25f);
    EXPECT_EQ(in.getArgAsString(2), "hello world");
    EXPECT_EQ(in.getArgAsDouble(3), 2.5);
    EXPECT_EQ(in.getArgAsInt64(4), int64_t(1) << 40);
    EXPECT_EQ(in.getArgType(5), OFXOSC_TYPE_FALSE);
    EXPECT_FALSE(r.hasWaitingMessages());
}

TEST_F(OscKit, BundlesAreUnpacked) {
    ASSERT_NO_FATAL_FAILURE(open("localhost"));
    ofxOscMessage out;
    out.setAddress("/Macro");
    out.addFloatArg(3);
    ASSERT_TRUE(s.sendMessage(out, true));
    ofxOscMessage in;
    ASSERT_TRUE(next(r, in));
    EXPECT_EQ(in.getAddress(), "/Macro");
    EXPECT_EQ(in.getArgAsInt32(0), 3);
}

TEST_F(OscKit, TakenPortFailsWithoutThrowingAndRebindingWorks) {
    const int port = freePort();
    ofxOscReceiver first;
    ASSERT_TRUE(first.setup(port));
    ofxOscReceiver second;
    EXPECT_FALSE(second.setup(port));
    EXPECT_FALSE(second.isListening());
    // Binding the same receiver again closes its own socket first.
    EXPECT_TRUE(first.setup(port));
    ASSERT_TRUE(s.setup("127.0.0.1", port));
    ofxOscMessage out;
    out.setAddress("/Ping");
    ASSERT_TRUE(s.sendMessage(out));
    ofxOscMessage in;
    EXPECT_TRUE(next(first, in));
    // Moving to another port frees the old one.
    const int other = freePort();
    ASSERT_TRUE(first.setup(other));
    EXPECT_TRUE(second.setup(port));
}

TEST_F(OscKit, MalformedDatagramsAreDroppedAndTheReceiverSurvives) {
    ASSERT_NO_FATAL_FAILURE(open());
    sendRaw(port, "hello");                                       // not aligned
    sendRaw(port, std::string("/a\0\0,s\0\0abcd", 12));           // string without end
    sendRaw(port, std::string("#bundle\0\0\0\0\0\0\0\0\0\x7f\xff\xff\xff", 20));  // element past the end
    sendRaw(port, std::string("/x\0\0,i\0\0", 8));                // int missing
    sendRaw(port, std::string(1, '\0'));
    sendRaw(port, std::string("/b\0\0,b\0\0\x3f\0\0\0", 12));                // blob size far past the end
    ofxOscMessage ok;
    ok.setAddress("/still/alive");
    ASSERT_TRUE(s.sendMessage(ok));
    ofxOscMessage in;
    ASSERT_TRUE(next(r, in));
    EXPECT_EQ(in.getAddress(), "/still/alive");
    EXPECT_EQ(r.getMalformedCount(), 6u);
}

TEST_F(OscKit, QueueIsBoundedAndDropsAreCounted) {
    ASSERT_NO_FATAL_FAILURE(open());
    ofxOscMessage m;
    m.setAddress("/p/x");
    m.addFloatArg(1);
    // Send in small paced bursts (a loaded machine drops datagrams in the kernel otherwise) until the
    // receiver's own queue is full and it starts counting drops.
    int sent = 0;
    while (r.getDroppedCount() == 0 && sent < 200000) {
        for (int i = 0; i < 100; ++i, ++sent) s.sendMessage(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(r.getDroppedCount(), 0u) << "the queue never filled after " << sent << " datagrams";
    // Let the receive thread take in what is still on its way.
    uint64_t last;
    do {
        last = r.getDroppedCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (r.getDroppedCount() != last);
    std::size_t queued = 0;
    ofxOscMessage in;
    while (r.getNextMessage(&in)) ++queued;
    EXPECT_EQ(queued, ofxOscReceiver::kMaxQueued);
    EXPECT_LE(queued + r.getDroppedCount(), static_cast<uint64_t>(sent));
}

// A datagram of tens of thousands of arguments that carry no data parses to megabytes: the queue
// holds such messages only up to its byte limit, and a kept message still gets in past it.
TEST_F(OscKit, QueueIsBoundedInBytesByDatagramsOfManyEmptyArguments) {
    r.setQueueing([](const ofxOscMessage& m) {
        return m.getAddress() == "/keep" ? ofxOscQueueing::Keep : ofxOscQueueing::Ordinary;
    });
    ASSERT_NO_FATAL_FAILURE(open());
    ofxOscMessage wide;
    wide.setAddress("/n");
    for (int i = 0; i < 60000; ++i) wide.addNoneArg();
    const int datagrams = 20;
    for (int i = 0; i < datagrams; ++i) {
        ASSERT_TRUE(s.sendMessage(wide));
        // one at a time: the socket's buffer holds only a few of these
        for (int wait = 0; wait < 400 && r.getWaitingCount() + r.getDroppedCount() < static_cast<uint64_t>(i + 1); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(r.getWaitingCount() + r.getDroppedCount(), static_cast<uint64_t>(i + 1));
    }
    EXPECT_GT(r.getWaitingCount(), 0u);
    EXPECT_LT(r.getWaitingCount(), static_cast<std::size_t>(datagrams));
    EXPECT_LE(r.getWaitingBytes(), ofxOscReceiver::kMaxQueuedBytes);
    // each counts at least its arguments
    EXPECT_GE(r.getWaitingBytes(), r.getWaitingCount() * 60000 * sizeof(ofxOscMessage::Arg));

    ofxOscMessage keep;
    keep.setAddress("/keep");
    ASSERT_TRUE(s.sendMessage(keep));
    const std::size_t wideOnes = r.getWaitingCount();
    for (int wait = 0; wait < 400 && r.getWaitingCount() == wideOnes; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ofxOscMessage in;
    for (std::size_t i = 0; i < wideOnes; ++i) {
        ASSERT_TRUE(r.getNextMessage(&in));
        EXPECT_EQ(in.getNumArgs(), 60000);
    }
    ASSERT_TRUE(r.getNextMessage(&in));
    EXPECT_EQ(in.getAddress(), "/keep");
    EXPECT_EQ(r.getWaitingBytes(), 0u);
}

// Coalescing: a newer message of a queued address replaces it and goes to the back, so the queue
// ends as handling every message in order would; once taken, an address queues anew.
TEST_F(OscKit, CoalescedAddressesKeepTheNewestAtTheBack) {
    r.setQueueing([](const ofxOscMessage& m) {
        return m.getAddress().rfind("/c/", 0) == 0 ? ofxOscQueueing::Coalesce : ofxOscQueueing::Ordinary;
    });
    ASSERT_NO_FATAL_FAILURE(open());
    auto sendOne = [&](const std::string& address, float value) {
        ofxOscMessage m;
        m.setAddress(address);
        m.addFloatArg(value);
        ASSERT_TRUE(s.sendMessage(m));
    };
    auto waitFor = [&](uint64_t arrived) {
        for (int i = 0; i < 300 && r.getWaitingCount() + r.getCoalescedCount() < arrived; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    auto queued = [&](size_t count) {
        std::vector<std::string> got;
        ofxOscMessage in;
        for (size_t i = 0; i < count && r.getNextMessage(&in); i++)
            got.push_back(in.getAddress() + " " + std::to_string(static_cast<int>(in.getArgAsFloat(0))));
        return got;
    };
    for (const auto& m : std::vector<std::pair<std::string, float>>{{"/c/a", 1}, {"/o", 1}, {"/c/b", 1}, {"/c/a", 2}, {"/o", 2}}) {
        ASSERT_NO_FATAL_FAILURE(sendOne(m.first, m.second));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // (arrival in sending order)
    }
    waitFor(5);
    EXPECT_EQ(r.getCoalescedCount(), 1u);
    EXPECT_EQ(queued(2), std::vector<std::string>({"/o 1", "/c/b 1"}));
    // "/c/b" was taken: it queues anew behind the others
    ASSERT_NO_FATAL_FAILURE(sendOne("/c/b", 2));
    waitFor(4);
    EXPECT_EQ(queued(10), std::vector<std::string>({"/c/a 2", "/o 2", "/c/b 2"}));
    EXPECT_EQ(r.getDroppedCount(), 0u);
}

TEST_F(OscKit, LongMessagesAreSentWholeAndOversizeIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open());
    ofxOscMessage names;
    names.setAddress("/Macros/Names");
    for (int i = 0; i < 128; ++i) names.addStringArg(std::string(300, static_cast<char>('a' + i % 26)));
    ASSERT_TRUE(s.sendMessage(names));
    ofxOscMessage in;
    ASSERT_TRUE(next(r, in));
    ASSERT_EQ(in.getNumArgs(), 128);
    EXPECT_EQ(in.getArgAsString(127), std::string(300, static_cast<char>('a' + 127 % 26)));

    ofxOscMessage huge;
    huge.setAddress("/huge");
    huge.addStringArg(std::string(70000, 'x'));
    EXPECT_FALSE(s.sendMessage(huge));
}

TEST_F(OscKit, BroadcastAddressCanBeSetUp) {
    ASSERT_TRUE(s.setup("127.255.255.255", freePort()));
    ofxOscMessage ping;
    ping.setAddress("/Ping");
    s.sendMessage(ping);   // may or may not be delivered; must not throw
    EXPECT_FALSE(s.setup("no.such.host.invalid", 6666));
    EXPECT_FALSE(s.isReady());
}

TEST_F(OscKit, StoppingRightAfterStartingDoesNotHang) {
    for (int i = 0; i < 50; ++i) {
        ofxOscReceiver receiver;
        ASSERT_TRUE(receiver.setup(freePort()));
    }
}

namespace {
// A bundle holding `inner` as its one element.
std::string bundleOf(const std::string& inner) {
    std::string b("#bundle\0\0\0\0\0\0\0\0\1", 16);
    const uint32_t n = static_cast<uint32_t>(inner.size());
    b += static_cast<char>(n >> 24);
    b += static_cast<char>(n >> 16);
    b += static_cast<char>(n >> 8);
    b += static_cast<char>(n);
    return b + inner;
}
}  // namespace

TEST(OscPacket, BundlesGiveTheirMessagesInOrderAndAMalformedPartSpoilsTheWhole) {
    const std::string hue("/p/hue\0\0,f\0\0\x3f\0\0\0", 16);
    const std::string macro("/Macro\0\0,ii\0\0\0\0\x02\0\0\0\x05", 20);
    std::string both = bundleOf(hue);
    both += std::string(bundleOf(macro)).substr(16);  // second element of the same bundle
    std::vector<ofxOscMessage> m;
    ASSERT_TRUE(ofxOscParsePacket(both.data(), both.size(), "127.0.0.1", 9000, m));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].getAddress(), "/p/hue");
    EXPECT_EQ(m[0].getArgAsFloat(0), 0.5f);
    EXPECT_EQ(m[1].getAddress(), "/Macro");
    EXPECT_EQ(m[1].getArgAsInt32(1), 5);
    EXPECT_EQ(m[1].getRemoteHost(), "127.0.0.1");
    EXPECT_EQ(m[1].getRemotePort(), 9000);

    // a good message beside a bad one: nothing at all
    std::string spoiled = bundleOf(hue) + std::string(bundleOf(std::string("/b\0\0,b\0\0\x3f\0\0\0", 12))).substr(16);
    EXPECT_FALSE(ofxOscParsePacket(spoiled.data(), spoiled.size(), "127.0.0.1", 9000, m));
    EXPECT_TRUE(m.empty());

    // sizes written in the data that point past it (the parser must not follow them)
    for (const std::string& bad : {std::string("/b\0\0,b\0\0\x3f\0\0\0", 12), std::string("u\xed\xc0\0,bb\0\0?\0\0", 12),
                                   std::string("/b\0\0,b\0\0\xff\xff\xff\xfc", 12), std::string("/s\0\0,s\0\0abcd", 12),
                                   std::string("#bundle\0\0\0\0\0\0\0\0\0\x7f\xff\xff\xfc", 20),
                                   std::string("/x\0\0,q\0\0", 8), std::string("/x\0", 3),
                                   // padding that is not zero: oscpack would read the tags on into the blob
                                   std::string("/x\0\0,b\0\x02\0\0\0\x04" "abcd", 16)}) {
        EXPECT_FALSE(ofxOscParsePacket(bad.data(), bad.size(), "127.0.0.1", 1, m));
        EXPECT_TRUE(m.empty());
    }

    // nesting: a few levels are fine, thousands are not
    std::string nested = hue;
    for (int i = 0; i < 8; i++) nested = bundleOf(nested);
    ASSERT_TRUE(ofxOscParsePacket(nested.data(), nested.size(), "127.0.0.1", 1, m));
    EXPECT_EQ(m.size(), 1u);
    for (int i = 0; i < 3000; i++) nested = bundleOf(nested);
    EXPECT_FALSE(ofxOscParsePacket(nested.data(), nested.size(), "127.0.0.1", 1, m));
    EXPECT_FALSE(ofxOscParsePacket(nullptr, 0, "127.0.0.1", 1, m));
}
