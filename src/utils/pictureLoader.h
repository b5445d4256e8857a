#pragma once
// Decodes picture files on a worker thread of its own. Callers name the pictures they want, then
// collect the decoded pixels from the main thread once ready; textures are never touched here (the
// caller uploads). At most `capacity` decoded pictures are kept (the oldest finished one goes first),
// and a path already decoded, queued or being decoded is not decoded twice, unless its file has
// changed on disk since it was decoded (a picture rewritten during a show is read again). The file
// is checked for that once, when its picture is taken, outside the loader's lock: naming pictures,
// and the updates between, touch no file. A file that cannot be decoded is ready with empty pixels,
// so a waiting caller is never stuck.
//
// The queue holds only what the caller still wants: `want` replaces it, so requests that a newer
// choice made stale are dropped before they cost a decode. `stop` (and the destructor) drops the
// queue and waits for the decode in flight, so no decode outlives the owner or the program's exit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofPixels.h"

class PictureLoader {
public:
    // Reads one picture file into pixels; false when it cannot. Runs on the worker thread.
    using Decoder = std::function<bool(const std::string& path, ofPixels& pixels)>;

    // A null decoder reads files with the kit's image loader.
    explicit PictureLoader(size_t capacity = 4, Decoder decoder = nullptr);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // The queue becomes `paths`, first the most wanted, less those decoded or being decoded;
    // queued paths not named are dropped.
    void want(const std::vector<std::string>& paths);
    // Queues `path` behind the queued ones unless it is decoded, queued or being decoded.
    void request(const std::string& path);
    // True, with the pixels, when `path` has finished decoding (empty pixels: it failed) and its file
    // is unchanged since; a picture whose file has changed is dropped, to be decoded again once wanted
    // again. The decoded picture stays available for later takes until it is evicted.
    bool take(const std::string& path, ofPixels& pixels);
    // Blocks until `path` has finished decoding (requesting it when needed); returns at once once
    // stopped.
    void wait(const std::string& path);
    // Decoded, queued or being decoded.
    bool isKnown(const std::string& path);
    // Decodes finished since construction.
    uint64_t finishedCount();
    // Times a file was looked at for its size and time since construction (tests count them).
    uint64_t fileCheckCount() const { return fileChecks.load(); }
    // Drops the queue, waits for the decode in flight and ends the worker; later requests are ignored.
    void stop();

private:
    // What identifies the content of a file without reading it: its modification time and size.
    struct FileStamp {
        bool exists = false;
        int64_t modified = 0;
        uintmax_t size = 0;
        bool operator==(const FileStamp& o) const {
            return exists == o.exists && modified == o.modified && size == o.size;
        }
    };
    struct Decoded {
        ofPixels pixels;
        FileStamp stamp;
    };
    // Looks at the file (two system calls), counted.
    FileStamp stampOf(const std::string& path);

    void run();
    void evict();
    // Called with the lock held: decoded, queued or being decoded.
    bool knownLocked(const std::string& path) const;

    size_t capacity;
    Decoder decode;
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::string> queue;
    std::map<std::string, Decoded> decoded;
    std::deque<std::string> decodedOrder;
    std::string busy;
    uint64_t finished = 0;
    std::atomic<uint64_t> fileChecks{0};
    bool stopping = false;
    std::thread worker;
};
