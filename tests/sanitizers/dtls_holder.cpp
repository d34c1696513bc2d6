// A library with one thread-local variable, for dtls_probe. Loaded with dlopen, so each thread
// gets its own dynamic TLS block for it on first use: 8 bytes, taken from malloc.
#include <cstdlib>

namespace {
thread_local void* held = nullptr;
}

// The calling thread's variable, its block made on the first call. The variable then holds the
// only pointer to a fresh heap block of `size` bytes.
extern "C" __attribute__((visibility("default"))) void** HoldInThreadLocal(size_t size) {
    held = std::malloc(size);
    return &held;
}
