/*
 * Starts external programs without waiting for them, and lists the machine's IPv4 addresses.
 * ofSpawn runs a program through posix_spawn or posix_spawnp with the process environment. A
 * detached thread then waits for the child so it leaves no zombie, and ofSpawnExecutable and
 * ofOpenWithSystem are thin forms of ofSpawn. ofGetIPv4Addresses returns what an installed
 * provider function gives, and otherwise the addresses getifaddrs reports.
 */
#include "kit/ofSystem.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <cstdint>

#include "kit/ofLog.h"

extern char** environ;

namespace {
void* reapChild(void* arg) {
    // The pid travels in the thread argument as an integer cast to a pointer, so the thread shares
    // no memory with its caller.
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
    int status = 0;
    // A waitpid interrupted by a signal is retried; any other error ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}
}  // namespace

bool ofSpawn(const std::string& program, const std::vector<std::string>& args, bool searchPath) {
    if (program.empty()) {
        ofLogError() << "could not start a program: no name given";
        return false;
    }
    // argvStore owns the strings while the spawn runs, and argv points into them. program becomes
    // argv[0], and a final null ends the list.
    std::vector<std::string> argvStore;
    argvStore.reserve(args.size() + 1);
    argvStore.push_back(program);
    for (const auto& a : args) argvStore.push_back(a);
    std::vector<char*> argv;
    argv.reserve(argvStore.size() + 1);
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns an error number rather than setting errno, hence strerror(rc).
    if (rc != 0) {
        ofLogError() << "could not start \"" << program << "\": " << std::strerror(rc);
        return false;
    }
    // Reap the child in the background so it never lingers as a zombie.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A small stack is enough because the thread only waits.
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t reaper;
    if (pthread_create(&reaper, &attr, reapChild, reinterpret_cast<void*>(static_cast<intptr_t>(pid))) != 0) {
        // No thread available: reap it now if it has already ended.
        ::waitpid(pid, nullptr, WNOHANG);
    }
    pthread_attr_destroy(&attr);
    return true;
}

bool ofSpawnExecutable(const std::string& path) { return ofSpawn(path, {}, false); }

// xdg-open is looked up on PATH; true only means it started, not that the file was opened.
bool ofOpenWithSystem(const std::string& path) { return ofSpawn("xdg-open", {path}, true); }

namespace {
std::mutex g_providerMutex;
std::function<std::vector<std::string>()> g_provider;
}  // namespace

void ofSetIPv4AddressProvider(std::function<std::vector<std::string>()> provider) {
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_provider = std::move(provider);
}

std::vector<std::string> ofGetIPv4Addresses() {
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        // The provider runs with the mutex held, and its result replaces the system query
        // entirely.
        if (g_provider) return g_provider();
    }
    std::vector<std::string> out;
    struct ifaddrs* list = nullptr;
    // When getifaddrs fails, the result is an empty list.
    if (::getifaddrs(&list) != 0) return out;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        // Entries without an address or with a non-IPv4 one are skipped; each IPv4 entry is kept
        // in getifaddrs order, and loopback is not filtered.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN] = {0};
        auto* sin = reinterpret_cast<struct sockaddr_in*>(it->ifa_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) out.emplace_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}
