/*
 * Decodes pictures on one worker thread and keeps up to `capacity` of them, dropping the oldest
 * decode first. Callers name paths with want(), which replaces the queue, or request(), which
 * appends, then poll with take() or block with wait(). The queue, busy, decoded, decodedOrder,
 * finished and stopping all sit under one mutex, which the worker releases while it stamps and
 * decodes. Each decode carries a file stamp taken before reading; take() compares it with the file
 * as it is now and drops the picture when they differ.
 */
#include "utils/pictureLoader.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "kit/ofFileUtils.h"

PictureLoader::PictureLoader(size_t cap, Decoder decoder)
    : capacity(std::max<size_t>(cap, 1)),
      decode(decoder ? std::move(decoder)
                     : Decoder([](const std::string& path, ofPixels& pixels) { return ofLoadImage(pixels, path); })),
      worker([this] { run(); }) {}

PictureLoader::~PictureLoader() { stop(); }

void PictureLoader::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        // With the queue cleared, the woken worker returns at once instead of decoding what is
        // left; a decode already running finishes first, because join waits for it.
        queue.clear();
    }
    wake.notify_all();
    // Wakes wait() callers, whose predicate accepts stopping.
    done.notify_all();
    if (worker.joinable()) worker.join();
}

PictureLoader::FileStamp PictureLoader::stampOf(const std::string& path) {
    namespace fs = std::filesystem;
    ++fileChecks;
    FileStamp stamp;
    std::error_code ec;
    const fs::path file(ofToDataPath(path));
    const fs::file_time_type modified = fs::last_write_time(file, ec);
    // Any filesystem error gives the default stamp, with exists left false.
    if (ec) return stamp;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return stamp;
    stamp.exists = true;
    stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    stamp.size = size;
    return stamp;
}

bool PictureLoader::knownLocked(const std::string& path) const {
    return busy == path || decoded.count(path) || std::find(queue.begin(), queue.end(), path) != queue.end();
}

void PictureLoader::want(const std::vector<std::string>& paths) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return;
        // A path that appears twice in paths is queued once, because knownLocked sees the copy
        // just added.
        queue.clear();
        for (const std::string& path : paths)
            if (!knownLocked(path)) queue.push_back(path);
        if (queue.empty()) return;
    }
    wake.notify_one();
}

void PictureLoader::request(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping || knownLocked(path)) return;
        queue.push_back(path);
    }
    wake.notify_one();
}

bool PictureLoader::take(const std::string& path, ofPixels& pixels) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (busy == path || !decoded.count(path)) return false;
    }
    // the one look at the file for this picture; a slow disk holds up this take, not the worker
    const FileStamp now = stampOf(path);
    // Looked up again after the unlocked stamp, because the worker may have replaced or evicted
    // the entry in the meantime.
    std::lock_guard<std::mutex> guard(lock);
    auto it = decoded.find(path);
    if (busy == path || it == decoded.end()) return false;
    if (!(it->second.stamp == now)) {
        // rewritten since its decode: decoded again once wanted again
        decoded.erase(it);
        // Also removed from decodedOrder, so evict() does not count a picture that is already
        // gone.
        decodedOrder.erase(std::remove(decodedOrder.begin(), decodedOrder.end(), path), decodedOrder.end());
        return false;
    }
    pixels = it->second.pixels;
    return true;
}

void PictureLoader::wait(const std::string& path) {
    request(path);
    std::unique_lock<std::mutex> guard(lock);
    // Also returns for a failed decode (empty pixels) and returns at once when the picture is
    // already decoded.
    done.wait(guard, [&] { return stopping || (busy != path && decoded.count(path) > 0); });
}

bool PictureLoader::isKnown(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return knownLocked(path);
}

uint64_t PictureLoader::finishedCount() {
    std::lock_guard<std::mutex> guard(lock);
    return finished;
}

void PictureLoader::evict() {
    // decodedOrder runs oldest first; for example, with a capacity of 2 and three pictures
    // decoded, the first one pushed is dropped.
    while (decoded.size() > capacity && !decodedOrder.empty()) {
        decoded.erase(decodedOrder.front());
        decodedOrder.pop_front();
    }
}

void PictureLoader::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        busy = queue.front();
        queue.pop_front();
        const std::string path = busy;
        guard.unlock();
        Decoded result;
        // stamped before reading: a write during the decode shows as a change at the next take
        result.stamp = stampOf(path);
        // A failed decode is still stored with empty pixels, so take() returns true for it and it
        // is not queued again.
        if (!decode(path, result.pixels)) result.pixels.clear();
        guard.lock();
        busy.clear();
        ++finished;
        decoded[path] = std::move(result);
        // Moved to the back, so a picture decoded again counts as the newest for eviction.
        decodedOrder.erase(std::remove(decodedOrder.begin(), decodedOrder.end(), path), decodedOrder.end());
        decodedOrder.push_back(path);
        evict();
        done.notify_all();
    }
}
