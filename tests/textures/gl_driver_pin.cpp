// Leak checking for the GL tests. Mesa's driver leaks a little on purpose and tests/lsan.supp
// names it, but when the context goes the driver is unloaded before the leak check, and its
// allocations then have no module name to match. Marking every library loaded so far as never
// to be unloaded keeps the driver mapped until the process ends.

#include <dlfcn.h>
#include <link.h>

namespace textures_testing {

void KeepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace textures_testing
