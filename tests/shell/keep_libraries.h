// The GL driver allocates memory it never frees and is unloaded when SDL's video subsystem
// shuts down; the leak checker then cannot name (and so cannot suppress) those allocations.
// Call this once a context exists to keep every loaded library for the rest of the process.
#pragma once

#include <dlfcn.h>
#include <link.h>

namespace testing_support {

inline void KeepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace testing_support
