/*
 * Advances a view past the bytes each write took until none remain.
 */
#include "common/file_write.h"

#include <cerrno>
#include <unistd.h>

bool WriteAllBytes(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A zero return does not set errno, so the caller would read a stale value.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
