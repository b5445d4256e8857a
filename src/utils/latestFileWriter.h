#pragma once
// Writes text files on a worker thread of its own, each atomically (kit's ofAtomicWrite: a temporary
// file in the same folder, flushed, renamed over the target), so the caller never waits on the disk.
// A file handed over again before its earlier text was written is written once, with the newest
// text. flush() waits until everything handed over is on disk; the destructor flushes too.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LatestFileWriter {
public:
    LatestFileWriter();
    ~LatestFileWriter();
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    // `path` as ofAtomicWrite takes it (relative paths resolve against the data folder).
    void write(const std::string& path, std::string text);
    void flush();

private:
    void run();

    std::mutex lock;
    std::condition_variable wake, idle;
    std::map<std::string, std::string> pending;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};
