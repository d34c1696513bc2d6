// Reading a whole file into memory, for every file the player and the plug-ins take from a demo
// folder: the project, method lists, music, models, textures.
//
// A demo folder may come from anyone, so only regular files are read: a folder, a device such as
// /dev/zero or a FIFO is refused without reading from it (the file is opened non-blocking, so
// opening a FIFO never waits for a writer), and so is a file larger than the caller's cap. A
// regular file is read in one read of the size fstat reports (more only when the system hands
// back less); no stdio, no seeking. Nothing here shows a message or knows a window system: the
// caller turns the status into its own report, with FileReadProblem for the wording.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TFileStatus {
    Ok,
    NotFound,   // nothing of that name, or a folder on the way is missing
    NotAFile,   // a folder, a device, a FIFO, a socket
    TooLarge,   // a regular file above the caller's cap
    Unreadable, // open or read failed otherwise (no permission, an I/O error); see `error`
};

struct TFileRead {
    TFileStatus status = TFileStatus::NotFound;
    int error = 0;     // errno of the failing call for NotFound and Unreadable, else 0
    uint64_t size = 0; // bytes fstat reported (also for TooLarge), 0 when not opened
    uint32_t type = 0; // the file type bits of st_mode (S_IFDIR, S_IFIFO, ...), 0 when not opened
};

// Allocates like std::allocator but leaves bytes it makes uninitialised: a vector of bytes that
// a read is about to fill is not zeroed first.
template <typename T> struct TUninitializedAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U> struct rebind { using other = TUninitializedAllocator<U>; };
    TUninitializedAllocator() = default;
    template <typename U> TUninitializedAllocator(const TUninitializedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// A file's bytes, for a reader that parses them at once (a 3DS model).
using TFileBytes = std::vector<uint8_t, TUninitializedAllocator<uint8_t>>;

// Reads the file at `path` (a host path, used as given) into `bytes`, at most `maxBytes` long.
// `bytes` holds the file only when the status is Ok; otherwise it is left empty. A file that
// shrinks while being read gives what was there; one that grows gives the size fstat reported.
TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes);
TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& bytes);
TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, TFileBytes& bytes);

// The same for a path written in a project or model file (backslashes, any letter case): the
// path as written with slashes is tried first, and only when nothing is found there is it
// mapped case-insensitively (HostPath). `hostPath`, when given, receives the path opened.
TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes,
                          std::vector<uint8_t>& bytes, std::string* hostPath = nullptr);
TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes, std::string& bytes,
                          std::string* hostPath = nullptr);
TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes, TFileBytes& bytes,
                          std::string* hostPath = nullptr);

// What ReadWholeFile would find at `path` (a host path), found without opening it (stat, links
// followed), so that it cannot block: for files that a library opens itself, such as a plug-in
// library the dynamic loader opens or the soundtrack the audio decoder does. Ok means a regular
// file of at most `maxBytes`; `size` and `type` are filled as by ReadWholeFile.
TFileRead LookAtFile(const std::string& path, uint64_t maxBytes);

// What went wrong, for a message after the file's name: "not found", "not a file (a folder)",
// "too large (300000000 bytes; the limit is 268435456)", "cannot be read (Permission denied)".
// Empty for Ok.
std::string FileReadProblem(const TFileRead& result, uint64_t maxBytes);
