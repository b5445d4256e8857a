#pragma once
// Encodes and writes pictures on a worker thread of its own, so that a capture costs the frame only
// its read-back. Pictures are written in the order handed over, each through the kit's image save
// (format from the extension, written atomically). At most `capacity` pictures wait; handing over
// one more waits until the oldest is written, so a slow disk slows the capture instead of growing
// memory. flush() waits until every picture handed over is written; the destructor flushes too.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "kit/ofPixels.h"

class PictureWriter {
public:
    explicit PictureWriter(size_t capacity = 16);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // `path` as the kit's image save takes it (relative paths resolve against the data folder).
    void write(const std::string& path, ofPixels pixels);
    void flush();
    // Pictures that could not be written so far (a folder that cannot be written, a full disk).
    int failures();

private:
    void run();

    size_t capacity;
    std::mutex lock;
    std::condition_variable wake, room, idle;
    std::deque<std::pair<std::string, ofPixels>> queue;
    bool writing = false;
    bool stopping = false;
    int failed = 0;
    std::thread worker;
};
