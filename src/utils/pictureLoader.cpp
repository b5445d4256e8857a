#include "utils/pictureLoader.h"

#include <algorithm>
#include <utility>

PictureLoader::PictureLoader(size_t cap) : capacity(std::max<size_t>(cap, 1)), worker([this] { run(); }) {}

PictureLoader::~PictureLoader() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    worker.join();
}

void PictureLoader::request(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (decoded.count(path) || busy == path || std::find(queue.begin(), queue.end(), path) != queue.end())
            return;
        queue.push_back(path);
    }
    wake.notify_one();
}

bool PictureLoader::take(const std::string& path, ofPixels& pixels) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = decoded.find(path);
    if (it == decoded.end()) return false;
    pixels = it->second;
    return true;
}

void PictureLoader::wait(const std::string& path) {
    request(path);
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return decoded.count(path) > 0 || stopping; });
}

bool PictureLoader::isKnown(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return decoded.count(path) || busy == path || std::find(queue.begin(), queue.end(), path) != queue.end();
}

void PictureLoader::evict() {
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
        ofPixels pixels;
        if (!ofLoadImage(pixels, path)) pixels.clear();
        guard.lock();
        busy.clear();
        decoded[path] = std::move(pixels);
        decodedOrder.erase(std::remove(decodedOrder.begin(), decodedOrder.end(), path), decodedOrder.end());
        decodedOrder.push_back(path);
        evict();
        done.notify_all();
    }
}
