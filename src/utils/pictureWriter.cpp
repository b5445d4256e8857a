#include "utils/pictureWriter.h"

#include <algorithm>

PictureWriter::PictureWriter(size_t cap) : capacity(std::max<size_t>(cap, 1)), worker([this] { run(); }) {}

PictureWriter::~PictureWriter() {
    flush();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

void PictureWriter::write(const std::string& path, ofPixels pixels) {
    {
        std::unique_lock<std::mutex> guard(lock);
        room.wait(guard, [&] { return queue.size() < capacity; });
        queue.emplace_back(path, std::move(pixels));
    }
    wake.notify_one();
}

void PictureWriter::flush() {
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [&] { return queue.empty() && !writing; });
}

int PictureWriter::failures() {
    std::lock_guard<std::mutex> guard(lock);
    return failed;
}

void PictureWriter::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return stopping || !queue.empty(); });
        if (queue.empty() && stopping) return;
        std::pair<std::string, ofPixels> next = std::move(queue.front());
        queue.pop_front();
        writing = true;
        room.notify_one();
        guard.unlock();
        const bool ok = ofSaveImage(next.second, next.first, OF_IMAGE_QUALITY_BEST);
        guard.lock();
        writing = false;
        if (!ok) failed++;
        if (queue.empty()) idle.notify_all();
    }
}
