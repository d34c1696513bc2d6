#include "player/platform/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Virtual space only: a page of it is backed once it is touched.
constexpr size_t kReserve = size_t{256} << 20;
// The largest block taken from the heap; larger ones get mappings of their own, as before.
constexpr int kLargestHeapBlock = 32 << 20;
// glibc's starting top pad and mapping and trim thresholds.
constexpr int kLibraryDefault = 128 << 10;

char* ProgramBreak() {
    return static_cast<char*>(sbrk(0));
}

} // namespace

bool AdviseHugePagesForHeap() {
    // glibc picks these limits by itself from the blocks freed so far; fixed, the big buffers a
    // frame allocates and frees again come from the advised heap, and freeing them hands no
    // pages back that the next frame would fault in again.
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 0 ||
        mallopt(M_TOP_PAD, static_cast<int>(kReserve)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kReserve)) == 0) {
        return false;
    }
    char* const before = ProgramBreak();
    // More than the heap has free at its top: the heap grows, by the reserve on top of it.
    void* const growth = std::malloc(kHugePage);
    char* const after = ProgramBreak();
    std::free(growth);
    if (growth == nullptr || before == reinterpret_cast<char*>(-1) || after <= before ||
        static_cast<size_t>(after - before) < kReserve) {
        // No room for the reserve (a limit on address space, say): every later growth would
        // ask for it again. Back to the C library's starting values.
        mallopt(M_TOP_PAD, kLibraryDefault);
        mallopt(M_MMAP_THRESHOLD, kLibraryDefault);
        mallopt(M_TRIM_THRESHOLD, kLibraryDefault);
        return false;
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
    return end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}
