#pragma once
// Decodes picture files on a worker thread of its own. Callers ask for a path, then collect the
// decoded pixels from the main thread once ready; textures are never touched here (the caller
// uploads). At most `capacity` decoded pictures are kept (the oldest finished one goes first), and
// a path already decoded or queued is not decoded twice. A file that cannot be decoded is ready
// with empty pixels, so a waiting caller is never stuck. Destroying the loader waits for the
// picture being decoded and drops the rest of the queue.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kit/ofPixels.h"

class PictureLoader {
public:
    explicit PictureLoader(size_t capacity = 4);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Queues `path` for decoding unless it is decoded or queued already.
    void request(const std::string& path);
    // True, with the pixels, when `path` has finished decoding (empty pixels: it failed). The
    // decoded picture stays available for later takes until it is evicted.
    bool take(const std::string& path, ofPixels& pixels);
    // Blocks until `path` has finished decoding (requesting it when needed).
    void wait(const std::string& path);
    bool isKnown(const std::string& path);

private:
    void run();
    void evict();

    size_t capacity;
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::string> queue;
    std::map<std::string, ofPixels> decoded;
    std::deque<std::string> decodedOrder;
    std::string busy;
    bool stopping = false;
    std::thread worker;
};
