#pragma once
// UDP on loopback for tests: is this a private network namespace, free ports, raw datagrams out, OSC
// messages in. Nothing here sends anywhere but 127.0.0.1.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kit/ofxOsc.h"

// True inside a network namespace that holds the loopback interface alone (/proc/net/dev lists the
// interfaces of the caller's namespace). Tests that bind the program's fixed ports, or that let the
// program announce itself, run only there.
inline bool onlyLoopback() {
    std::ifstream dev("/proc/net/dev");
    if (!dev) return false;
    std::string line;
    int lineNumber = 0;
    bool only = true;
    while (std::getline(dev, line)) {
        if (++lineNumber <= 2) continue;  // headings
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name != "lo") only = false;
    }
    return only;
}

// A test that binds the program's fixed ports or lets the program announce itself runs only inside a
// private network namespace (scripts/test-in-netns.sh makes one). Elsewhere it fails, never passing
// quietly; TVX_ALLOW_NO_NETNS=1 lets it skip instead, saying so.
#define TVX_NEEDS_PRIVATE_NETWORK()                                                                       \
    do {                                                                                                  \
        if (onlyLoopback()) break;                                                                        \
        const char* allowSkip = std::getenv("TVX_ALLOW_NO_NETNS");                                        \
        if (allowSkip && std::strcmp(allowSkip, "1") == 0)                                                \
            GTEST_SKIP() << "not in a private network namespace (skipped: TVX_ALLOW_NO_NETNS=1)";         \
        FAIL() << "must run inside a private network namespace with only loopback "                       \
                  "(scripts/test-in-netns.sh), or set TVX_ALLOW_NO_NETNS=1 to skip";                     \
    } while (0)

// A UDP port nobody listens on right now (the kernel picks it).
inline int freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// One datagram to 127.0.0.1:port, bytes as they are.
inline bool sendDatagram(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
    return sent == static_cast<ssize_t>(bytes.size());
}

// A UDP socket bound to 127.0.0.1:port (every address of 127.0.0.0/8 with `wholeLoopbackNet`) that
// hands out what arrives as OSC messages.
class OscInbox {
public:
    explicit OscInbox(int port, bool wholeLoopbackNet = false) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(wholeLoopbackNet ? INADDR_ANY : INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OscInbox() {
        if (fd_ >= 0) ::close(fd_);
    }
    OscInbox(const OscInbox&) = delete;
    OscInbox& operator=(const OscInbox&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // The messages of the next datagram, waiting at most `timeoutMs`; empty when nothing came (or
    // the datagram was not OSC).
    std::vector<ofxOscMessage> next(int timeoutMs = 2000) {
        std::vector<ofxOscMessage> messages;
        if (fd_ < 0) return messages;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return messages;
        std::vector<char> buffer(65536);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got <= 0) return messages;
        char host[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        ofxOscParsePacket(buffer.data(), static_cast<size_t>(got), host, ntohs(from.sin_port), messages);
        return messages;
    }

    // The next message, or one with an empty address when nothing came in time.
    ofxOscMessage nextMessage(int timeoutMs = 2000) {
        std::vector<ofxOscMessage> m = next(timeoutMs);
        return m.empty() ? ofxOscMessage() : m.front();
    }

private:
    int fd_ = -1;
};
