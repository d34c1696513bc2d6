// The check a project file passes before edit mode loads it, so that a save with a mistake in
// it leaves the demo that plays alone. It reads the whole file as the load does, then tries
// every plug-in the instance section names: its library must load and its method list must
// read. Each failure becomes one line naming the file and the line ("demo.dmo:20: ...").
//
// Nothing of the running demo is touched, and nothing of a plug-in runs but what the loader
// runs when it maps a library.
#pragma once

#include "player/core/edit_libraries.h"
#include "player/core/text_file.h"

#include <cstdint>
#include <string>
#include <vector>

// A library loaded by the check, unloaded with the object. Held until the load that follows
// has loaded the library too, so that the loader maps it once.
class TLibraryHold {
public:
    explicit TLibraryHold(void* handle) : handle_(handle) {}
    ~TLibraryHold();
    TLibraryHold(TLibraryHold&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    TLibraryHold& operator=(TLibraryHold&&) = delete;
    TLibraryHold(const TLibraryHold&) = delete;
    TLibraryHold& operator=(const TLibraryHold&) = delete;

private:
    void* handle_;
};

struct TProjectCheck {
    // What is wrong, one line each; empty when the project can be loaded.
    std::vector<std::string> Errors;
    // The plug-in libraries and method lists that the instance section names, as paths of
    // this machine, whether they exist or not.
    std::vector<std::string> PluginFiles;
    std::vector<TLibraryHold> Held;
};

// Checks the project file `fileName`. Libraries are loaded from the copies of set `set` of
// `copies`.
TProjectCheck CheckProject(const std::string& fileName, TLibraryCopies& copies, int32_t set);

// "I/O error 106 (a malformed number)": the error number with what it means.
std::string IOErrorText(int code);
// A reading error for a message: its detail (the file, the line, what was found there), then
// IOErrorText; IOErrorText alone when it has no detail.
std::string IOErrorMessage(const TIOError& error);
