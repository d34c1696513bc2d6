/*
 * Prepares the scratch demo folder and reads the recorder's log back through the dynamic loader.
 * The constructor enters the folder and copies the plug-in there; LogOf and ClearLog then look
 * that copy up by its path among the libraries already loaded, so they work on the state of the
 * copy in use.
 */
#include "tests/core/core_fixture.h"

#include <dlfcn.h>
#include <filesystem>

DemoFolderTest::DemoFolderTest() {
    dir.Chdir();
    InstallPlugin("recorder", "recorder");
}

void DemoFolderTest::InstallPlugin(const std::string& builtName, const std::string& as,
                                   const std::string& methodList) {
    const auto built = testing_support::BuildDir() / "tests" / "plugins";
    std::filesystem::create_directories(dir / "plugins");
    std::filesystem::copy_file(built / (builtName + ".so"), dir / "plugins" / (as + ".so"),
                               std::filesystem::copy_options::overwrite_existing);
    if (methodList.empty()) {
        std::filesystem::copy_file(built / (builtName + ".inf"), dir / "plugins" / (as + ".inf"),
                                   std::filesystem::copy_options::overwrite_existing);
    } else {
        testing_support::WriteFile(dir / "plugins" / (as + ".inf"), methodList);
    }
}

namespace {

void* LoadedLibrary(const testing_support::TempDir& dir, const std::string& as) {
    const std::string path = (dir / "plugins" / (as + ".so")).string();
    // RTLD_NOLOAD gives a handle only if the library is already loaded, but still raises its
    // reference count, so the caller must dlclose it.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

} // namespace

std::string DemoFolderTest::LogOf(const std::string& as) const {
    void* handle = LoadedLibrary(dir, as);
    if (handle == nullptr) {
        return "";
    }
    auto log = reinterpret_cast<const char* (*)()>(::dlsym(handle, "RecorderLog"));
    // Copied into a string before dlclose, so the result does not depend on the library staying
    // loaded.
    std::string text = log != nullptr ? log() : "";
    ::dlclose(handle);
    return text;
}

void DemoFolderTest::ClearLog(const std::string& as) const {
    if (void* handle = LoadedLibrary(dir, as)) {
        if (auto clear = reinterpret_cast<void (*)()>(::dlsym(handle, "RecorderClear"))) {
            clear();
        }
        ::dlclose(handle);
    }
}
