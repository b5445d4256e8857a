#pragma once
// LatestValue<T>: hands the newest of a stream of values from one writer thread to one reader thread
// without a lock and without either side ever waiting (three slots: the writer's, the reader's and
// the one in between).
//
// Contract: exactly one thread calls back() and publish(), exactly one thread calls take() and
// front(). The writer fills back() as it likes (allocating is fine: no one else sees that slot),
// then publish() offers it. The reader's take() swaps in the newest offered value, if one is new, and
// front() stays the reader's own until its next take(), so the writer can never free or change what
// the reader is reading. Values the reader never took are overwritten by later ones.

#include <atomic>

template <typename T>
class LatestValue {
public:
    T& back() { return slots_[back_]; }

    void publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

    // True when a newer value came in; front() is then that value.
    bool take() {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }

    const T& front() const { return slots_[front_]; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    T slots_[3];
    int back_ = 0;
    int front_ = 1;
    std::atomic<int> middle_{2};
};
