#include "kit/ofMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

// glibc's own default for the pad it adds whenever the heap grows
constexpr int kDefaultTopPad = 128 * 1024;
// the largest block mallopt lets come from the heap on a 64-bit system
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
// mallopt takes an int
constexpr std::size_t kLargestReserve = std::size_t(1) << 30;

std::size_t hugePageSize() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::size_t size = 0;
    if (in >> size && size >= 4096 && (size & (size - 1)) == 0) return size;
    return std::size_t(2) << 20;
}

// The stretch of the reserve that asks for huge pages; empty when none does.
uintptr_t advisedStart = 0, advisedEnd = 0;

uintptr_t programBreak() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// One block larger than the free space at the top of the heap, so that the heap must grow; the
// compiler cannot drop it (an unused malloc and free pair may be removed altogether).
void growHeapOnce() {
    const std::size_t topFree = mallinfo2().keepcost;
    char* volatile block = static_cast<char*>(std::malloc(topFree + 64 * 1024));
    if (!block) return;
    block[0] = 1;
    std::free(block);
}

}  // namespace

std::size_t ofReserveHeap(std::size_t bytes) {
    static bool reserved = false;
    if (reserved) return 0;
    reserved = true;

    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // -1: never give the top of the heap back
    mallopt(M_TRIM_THRESHOLD, -1);

    const std::size_t huge = hugePageSize();
    bytes = std::min(bytes, kLargestReserve);
    if (bytes < 2 * huge) return 0;

    // the next growth of the heap adds the pad: the whole reserve comes in one piece
    const uintptr_t before = programBreak();
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    growHeapOnce();
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const uintptr_t after = programBreak();
    if (after <= before || after - before < bytes) return 0;

    const uintptr_t start = (before + huge - 1) & ~uintptr_t(huge - 1);
    const uintptr_t end = after & ~uintptr_t(huge - 1);
    if (end <= start) return 0;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) return 0;
    advisedStart = start;
    advisedEnd = end;
    return end - start;
}

std::size_t ofWithdrawHugePageAdvice() {
    if (advisedEnd <= advisedStart) return 0;
    const std::size_t bytes = advisedEnd - advisedStart;
    // only the flag of the stretch changes: no page is split, moved or freed
    const bool withdrawn = madvise(reinterpret_cast<void*>(advisedStart), bytes, MADV_NOHUGEPAGE) == 0;
    advisedStart = advisedEnd = 0;
    return withdrawn ? bytes : 0;
}

bool ofReleaseFreedMemory() { return malloc_trim(0) != 0; }
