// Checks the sanitizer build's run-time options against the fault they work around, and that
// leak checking still works with them.
//
// The sanitizer runtime watches __tls_get_addr to learn each thread's dynamic TLS blocks, so the
// leak checker can scan them. Today's glibc takes those blocks from malloc, but the runtime of
// GCC 12 still takes a block that starts 16 bytes past a page boundary for one mapped by glibc
// 2.19, with a {size, start} header in front: it reads the allocator's chunk header there as a
// range, and the leak checker crashes scanning it at exit. The block's place depends on how many
// small allocations came before it, so a program hits it or not by chance (1 place in 128-256).
//
//   dtls_probe tls LIBRARY  Steers the next small allocation of a thread to 16 bytes past a page
//                           boundary, then makes LIBRARY's TLS block there (dtls_holder); the
//                           thread stays alive to the end. The run must end cleanly with 0: no
//                           crash and no leak (the TLS variable holds the only pointer to a heap
//                           block). 77 when the allocator could not be steered.
//   dtls_probe leak         Loses a 4321-byte block: the leak checker must report it.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

using HoldFn = void** (*)(size_t);

constexpr size_t kPage = 4096;
constexpr uintptr_t kTrapOffset = 16; // where the runtime assumes a {size, start} header before
constexpr size_t kBlockSize = 8;      // the holder's TLS block: one pointer

// Every steering allocation stays reachable from here (a fixed array, so keeping them allocates
// nothing that would disturb the sequence).
void* kept[64][1024];

// Allocates blocks of the TLS block's size until the step between the last ones is steady and
// the next would start kTrapOffset past a page boundary.
bool SteerNextAllocation(void** slots, size_t count) {
    auto next = [&](size_t i) {
        return reinterpret_cast<uintptr_t>(slots[i] = std::malloc(kBlockSize));
    };
    uintptr_t older = next(0);
    uintptr_t previous = next(1);
    for (size_t i = 2; i < count; ++i) {
        const uintptr_t last = next(i);
        const uintptr_t step = last - previous;
        if (step == previous - older && ((last + step) % kPage) == kTrapOffset) {
            return true;
        }
        older = previous;
        previous = last;
    }
    return false;
}

int ProbeTls(const char* library) {
    void* handle = dlopen(library, RTLD_NOW);
    if (handle == nullptr) {
        std::fprintf(stderr, "dtls_probe: %s\n", dlerror());
        return 2;
    }
    auto hold = reinterpret_cast<HoldFn>(dlsym(handle, "HoldInThreadLocal"));
    if (hold == nullptr) {
        std::fprintf(stderr, "dtls_probe: %s\n", dlerror());
        return 2;
    }
    // A fresh thread starts with an empty allocator cache, so each attempt steers anew.
    for (size_t attempt = 0; attempt < std::size(kept); ++attempt) {
        std::atomic<int> placed{-1};
        std::thread thread([&] {
            const bool steered = SteerNextAllocation(kept[attempt], std::size(kept[attempt]));
            void** slot = hold(1000);
            const bool there = steered && reinterpret_cast<uintptr_t>(slot) % kPage == kTrapOffset;
            placed = there ? 1 : 0;
            while (there) {
                pause(); // keep the block alive for the leak check at exit
            }
        });
        while (placed < 0) {
            std::this_thread::yield();
        }
        if (placed == 1) {
            thread.detach();
            std::printf("dtls_probe: a TLS block starts 16 bytes past a page boundary\n");
            return 0;
        }
        thread.join();
    }
    std::fprintf(stderr, "dtls_probe: could not place a TLS block 16 bytes past a page\n");
    return 77;
}

// Allocates a block and forgets it before returning.
__attribute__((noinline)) void LoseABlock() {
    void* lost = std::malloc(4321);
    std::memset(lost, 1, 4321);
    std::memset(&lost, 0, sizeof lost);
}

int ProbeLeak() {
    LoseABlock();
    std::printf("dtls_probe: lost a block of 4321 bytes\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "tls") == 0) {
        return ProbeTls(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0) {
        return ProbeLeak();
    }
    std::fprintf(stderr, "usage: dtls_probe tls LIBRARY | dtls_probe leak\n");
    return 2;
}
