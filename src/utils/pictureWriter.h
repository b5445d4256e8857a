#pragma once
// Encodes and writes pictures on worker threads of its own, so that a capture costs the frame only
// its read-back. Pictures are taken in the order handed over, each written through the kit's image
// save (format from the extension, written atomically); with several workers they may reach the disk
// out of order (each to its own file). At most `capacity` pictures wait; handing over one more waits
// until one is taken, so a slow disk slows the capture instead of growing memory. flush() waits until
// every picture handed over is written; the destructor flushes too. The memory of written pictures is
// kept for reuse (a few pictures' worth): a capture that fills a spare instead of fresh memory spares
// the frame the operating system's work of handing out and taking back large blocks.
//
// Every picture belongs to a batch the caller names: a kind of capture and a sequence within it (one
// GIF sequence, one export). Failures are counted per batch and handed back with their paths, so one
// capture's failure is told apart from another's, also when it arrives after its sequence ended.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/ofPixels.h"

// What a picture belongs to: the caller's number for a kind of capture and a sequence within it.
struct PictureBatch {
    int kind = 0;
    uint64_t sequence = 0;
    bool operator<(const PictureBatch& o) const { return kind != o.kind ? kind < o.kind : sequence < o.sequence; }
    bool operator==(const PictureBatch& o) const { return kind == o.kind && sequence == o.sequence; }
};

class PictureWriter {
public:
    using Batch = PictureBatch;
    struct Failure {
        Batch batch;
        std::string path;
    };

    // Encoding a 1280x720 JPEG at the best quality takes longer than a frame: a few workers keep up.
    explicit PictureWriter(size_t capacity = 16, int workers = 3);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // `path` as the kit's image save takes it (relative paths resolve against the data folder). With
    // `bottomRowFirst` the rows are in the order a frame buffer reads back (bottom row first) and are
    // put upright before they are saved.
    void write(const std::string& path, ofPixels pixels, bool bottomRowFirst = false, Batch batch = Batch());
    void flush();
    // A picture whose memory held an earlier written picture (its content is stale), or an empty one.
    ofPixels spare();
    // Pictures of `batch` that could not be written so far (a folder that cannot be written, a full
    // disk).
    int failures(const Batch& batch);
    // The pictures that could not be written since the last call, in the order they failed.
    std::vector<Failure> takeFailures();
    // True while a picture for `path` waits or is being written (its file may not be there yet).
    bool pending(const std::string& path);

private:
    void run();

    size_t capacity;
    std::mutex lock;
    std::condition_variable wake, room, idle;
    struct Job {
        std::string path;
        ofPixels pixels;
        bool bottomRowFirst = false;
        Batch batch;
    };
    std::deque<Job> queue;
    int writing = 0;
    std::set<std::string> inFlight;  // files being written now
    std::vector<ofPixels> spares;
    bool stopping = false;
    std::map<Batch, int> failedCounts;
    std::vector<Failure> failedSinceTaken;
    std::vector<std::thread> threads;
};
