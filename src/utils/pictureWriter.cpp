#include "utils/pictureWriter.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace {
// Pictures kept for reuse: one per frame the captures have on their way, and one more.
const size_t kSpares = 4;

// Encoding is background work: a worker woken by a hand-over must not take the processor from the
// frame that woke it, and the drawing goes first when the processor is short. Where the system does
// not allow it the worker runs as it is.
void backgroundPriority() {
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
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
    idle.wait(guard, [&] { return queue.empty() && writing == 0; });
}

ofPixels PictureWriter::spare() {
    std::lock_guard<std::mutex> guard(lock);
    if (spares.empty()) return ofPixels();
    ofPixels p = std::move(spares.back());
    spares.pop_back();
    return p;
}

int PictureWriter::failures() {
    std::lock_guard<std::mutex> guard(lock);
    return failed;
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
                                [&](const std::pair<std::string, ofPixels>& p) { return !inFlight.count(p.first); });
            return stopping || next != queue.end();
        });
        if (next == queue.end()) {
            if (stopping && queue.empty()) return;
            continue;
        }
        std::pair<std::string, ofPixels> item = std::move(*next);
        queue.erase(next);
        inFlight.insert(item.first);
        writing++;
        room.notify_one();
        guard.unlock();
        const bool ok = ofSaveImage(item.second, item.first, OF_IMAGE_QUALITY_BEST);
        guard.lock();
        if (spares.size() < kSpares) spares.push_back(std::move(item.second));
        inFlight.erase(item.first);
        writing--;
        if (!ok) failed++;
        // a file this worker held may be what another worker waits for
        wake.notify_all();
        if (queue.empty() && writing == 0) idle.notify_all();
    }
}
