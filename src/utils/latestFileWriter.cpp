/*
 * Runs one worker thread that takes paths from a map under a single mutex. It writes each one with
 * ofAtomicWrite outside the lock, then signals idle once the map is empty and no write is running.
 * Because the map is keyed by path, a repeated write replaces the older text that has not been
 * written yet.
 */
#include "utils/latestFileWriter.h"

#include <utility>

#include "kit/ofFileUtils.h"

LatestFileWriter::LatestFileWriter() : worker([this] { run(); }) {}

LatestFileWriter::~LatestFileWriter() {
    flush();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

void LatestFileWriter::write(const std::string& path, std::string text) {
    {
        std::lock_guard<std::mutex> guard(lock);
        pending[path] = std::move(text);
    }
    wake.notify_one();
}

void LatestFileWriter::flush() {
    std::unique_lock<std::mutex> guard(lock);
    // writing covers the file the worker has already taken out of pending, which the map no longer
    // shows.
    idle.wait(guard, [&] { return pending.empty() && !writing; });
}

void LatestFileWriter::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return stopping || !pending.empty(); });
        if (pending.empty() && stopping) return;
        // std::map keeps its keys sorted, so files are written in path order, not in the order
        // they were handed over.
        auto next = pending.begin();
        const std::string path = next->first;
        const std::string text = std::move(next->second);
        pending.erase(next);
        writing = true;
        guard.unlock();
        ofAtomicWrite(path, text);
        guard.lock();
        writing = false;
        if (pending.empty()) idle.notify_all();
    }
}
