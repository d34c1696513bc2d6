// The player's heap in huge pages: large blocks come from the heap, the heap is advised, and
// freeing hands no pages back. In a program of its own: it changes how this process allocates.
#include "player/platform/heap_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// The flags of the mapping holding address, from /proc/self/smaps ("" when none holds it).
std::string MappingFlags(const void* address) {
    const auto where = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = where >= start && where < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8);
        }
    }
    return "";
}

bool HasFlag(const std::string& flags, const std::string& flag) {
    std::istringstream words(flags);
    for (std::string word; words >> word;) {
        if (word == flag) {
            return true;
        }
    }
    return false;
}

TEST(HeapPages, LargeBlocksLieInTheAdvisedHeapAndStayThereWhenFreed) {
    if (kSanitizerAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator does not take blocks from the program break";
    }
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    }
    void* const before = std::malloc(8 << 20);
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(HasFlag(MappingFlags(before), "hg"))
        << "an 8 MB block was already in an advised mapping before the call";
    std::free(before);

    ASSERT_TRUE(AdviseHugePagesForHeap());
    // Below the largest heap block: with the C library's own limit it would be mapped apart.
    auto* const block = static_cast<char*>(std::malloc(20 << 20));
    ASSERT_NE(block, nullptr);
    const std::string flags = MappingFlags(block + (10 << 20));
    EXPECT_TRUE(HasFlag(flags, "hg")) << "flags of the block's mapping: " << flags;
    EXPECT_LT(reinterpret_cast<uintptr_t>(block), reinterpret_cast<uintptr_t>(sbrk(0)))
        << "the block is not on the heap";

    const void* const top = sbrk(0);
    std::free(block);
    EXPECT_EQ(sbrk(0), top) << "freeing a large block shrank the heap";
}

} // namespace
