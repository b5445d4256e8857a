#include "utils/pictureWriter.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace {
// Pictures kept for reuse: one per frame the captures have on their way, and one more.
const size_t kSpares = 4;

// Encoding is background work: a worker woken by a hand-over must not take the processor from the
// frame that woke it. (Its share of the processor stays as it is: a worker pushed back while it holds
// the queue's lock would hold up the next hand-over.) Where the system does not allow it the worker
// runs as it is.
void backgroundPriority() {
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
}
}  // namespace

PictureWriter::PictureWriter(size_t cap, int workers) : capacity(std::max<size_t>(cap, 1)) {
    for (int i = 0; i < std::max(workers, 1); i++) threads.emplace_back([this] { run(); });
}

PictureWriter::~PictureWriter() {
    flush();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
}

void PictureWriter::write(const std::string& path, ofPixels pixels, bool bottomRowFirst, Batch batch) {
    Job job{path, std::move(pixels), bottomRowFirst, batch};
    {
        std::unique_lock<std::mutex> guard(lock);
        room.wait(guard, [&] { return queue.size() < capacity; });
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void PictureWriter::flush() {
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [&] { return queue.empty() && writing == 0; });
}

ofPixels PictureWriter::spare() {
    // the frame does not wait for a worker: when one holds the lock it gets fresh memory
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || spares.empty()) return ofPixels();
    ofPixels p = std::move(spares.back());
    spares.pop_back();
    return p;
}

int PictureWriter::failures(const Batch& batch) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = failedCounts.find(batch);
    return found == failedCounts.end() ? 0 : found->second;
}

std::vector<PictureWriter::Failure> PictureWriter::takeFailures() {
    std::vector<Failure> taken;
    std::lock_guard<std::mutex> guard(lock);
    taken.swap(failedSinceTaken);
    return taken;
}

bool PictureWriter::pending(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return inFlight.count(path) > 0 ||
           std::any_of(queue.begin(), queue.end(), [&](const Job& job) { return job.path == path; });
}

void PictureWriter::run() {
    backgroundPriority();
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        // the oldest picture whose file no other worker is writing (two writes of one file at once
        // would share its temporary file)
        auto next = queue.end();
        wake.wait(guard, [&] {
            next = std::find_if(queue.begin(), queue.end(),
                                [&](const Job& job) { return !inFlight.count(job.path); });
            return stopping || next != queue.end();
        });
        if (next == queue.end()) {
            if (stopping && queue.empty()) return;
            continue;
        }
        Job item = std::move(*next);
        queue.erase(next);
        inFlight.insert(item.path);
        writing++;
        room.notify_one();
        guard.unlock();
        if (item.bottomRowFirst) item.pixels.mirror(true, false);
        const bool ok = ofSaveImage(item.pixels, item.path, OF_IMAGE_QUALITY_BEST);
        guard.lock();
        if (spares.size() < kSpares) spares.push_back(std::move(item.pixels));
        inFlight.erase(item.path);
        writing--;
        if (!ok) {
            failedCounts[item.batch]++;
            failedSinceTaken.push_back({item.batch, item.path});
        }
        // a file this worker held may be what another worker waits for
        wake.notify_all();
        if (queue.empty() && writing == 0) idle.notify_all();
        if (item.pixels.isAllocated()) {
            // a picture not kept is given back to the system without holding up the frame's hand-over
            guard.unlock();
            item.pixels.clear();
            guard.lock();
        }
    }
}
