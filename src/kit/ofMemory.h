#pragma once
// The process heap, set up for a program that allocates its pictures and frame buffers at start-up
// and keeps them.
//
// ofReserveHeap(bytes) makes blocks up to 32 MB come from the heap rather than from mappings of
// their own, keeps freed heap memory in the process instead of handing it back, and grows the heap
// by `bytes` at once, asking the system to back that stretch with huge pages (transparent huge
// pages "on request", where the system offers them). The first touch of a fresh memory page is what
// a start-up pays most for on machines where a page fault is dear (virtual machines above all): a
// 1280x720 frame buffer is 900 faults on 4 KB pages and 2 on 2 MB pages, and memory that was touched
// once costs nothing when it is used again during a show. Reserving takes no memory from the
// system: a page is taken when it is first touched, and an untouched reserve is address space only.
//
// Call it once, early, on the main thread: the reserve serves the main thread's allocations (other
// threads allocate from arenas of their own). It returns the bytes asked to be backed
// by huge pages: 0 when the heap did not grow in one piece (another allocator, such as a
// sanitizer's, or no room above the heap) or the system refuses huge pages; the other settings
// stand in every case.
//
// ofWithdrawHugePageAdvice() ends the request for huge pages over that stretch, once the start-up is
// over (the run loop calls it after the first frame): a later growth into the untouched rest of the
// reserve then takes plain pages, and never waits for the system to gather free memory into a huge
// page on the frame's thread. Pages already huge stay huge. It returns the bytes withdrawn (0 when
// there was no advice, or on a second call).
//
// ofReleaseFreedMemory() hands the heap's freed memory back to the system, once, for a moment when a
// large set of blocks was just freed for good (a resolution change frees the buffers of the old
// size); the heap keeps freed memory otherwise. It returns whether any memory was handed back.

#include <cstddef>

std::size_t ofReserveHeap(std::size_t bytes);
std::size_t ofWithdrawHugePageAdvice();
bool ofReleaseFreedMemory();
