#pragma once
// Encodes and writes pictures on worker threads of its own, so that a capture costs the frame only
// its read-back. Pictures are taken in the order handed over, each written through the kit's image
// save (format from the extension, written atomically); with several workers they may reach the disk
// out of order (each to its own file). At most `capacity` pictures wait; handing over one more waits
// until one is taken, so a slow disk slows the capture instead of growing memory. flush() waits until
// every picture handed over is written; the destructor flushes too. The memory of written pictures is
// kept for reuse (a few pictures' worth): a capture that fills a spare instead of fresh memory spares
// the frame the operating system's work of handing out and taking back large blocks.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/ofPixels.h"

class PictureWriter {
public:
    // Encoding a 1280x720 JPEG at the best quality takes longer than a frame: a few workers keep up.
    explicit PictureWriter(size_t capacity = 16, int workers = 3);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // `path` as the kit's image save takes it (relative paths resolve against the data folder). With
    // `bottomRowFirst` the rows are in the order a frame buffer reads back (bottom row first) and are
    // put upright before they are saved.
    void write(const std::string& path, ofPixels pixels, bool bottomRowFirst = false);
    void flush();
    // A picture whose memory held an earlier written picture (its content is stale), or an empty one.
    ofPixels spare();
    // Pictures that could not be written so far (a folder that cannot be written, a full disk).
    int failures();

private:
    void run();

    size_t capacity;
    std::mutex lock;
    std::condition_variable wake, room, idle;
    struct Job {
        std::string path;
        ofPixels pixels;
        bool bottomRowFirst = false;
    };
    std::deque<Job> queue;
    int writing = 0;
    std::set<std::string> inFlight;  // files being written now
    std::vector<ofPixels> spares;
    bool stopping = false;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
};
