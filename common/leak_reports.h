// Sanitizer builds only: the GL driver allocates memory it never frees and is unloaded when the
// video subsystem shuts down, after which the leak checker can no longer name (and so suppress)
// its allocations. Called once a GL context exists, this keeps every library loaded so far for
// the rest of the process. Does nothing in ordinary builds.
#pragma once

#include <dlfcn.h>
#include <link.h>

inline void KeepLoadedLibrariesForLeakReports() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}
