// Private copies of plug-in libraries, one set per load of the demo, for edit mode.
//
// The dynamic loader keeps one library per path: asked for a path it has loaded, it hands back
// the library it mapped then, however the file has changed since. A library rebuilt while the
// demo runs would so never be seen by a reload. Loading each library from a copy under a name
// no earlier load used makes every load map the file as it is now; it also leaves a rebuild
// that overwrites the original in place harmless to the copy in use.
//
// The copies live in a private folder under the system's temporary folder ("quorin-edit-"
// and six characters), removed with the object. A run that ends otherwise (killed, hung up, a
// plug-in's crash) leaves it; the next run that makes its folder removes every such folder
// whose run has ended: each holds an owner file that its run keeps locked (flock) while it
// lives, and the kernel unlocks it with the process, however it ends. Nothing else there is
// touched: only real folders of this user, of that name, whose owner file no one holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

class TLibraryCopies {
public:
    TLibraryCopies() = default;
    ~TLibraryCopies();
    TLibraryCopies(const TLibraryCopies&) = delete;
    TLibraryCopies& operator=(const TLibraryCopies&) = delete;

    // Starts a new set: the copies made from now on are new files, whatever was copied before.
    // Returns the set's number.
    int32_t NewSet();
    // The file to load the library at `libraryPath` from, in set `set`: a copy made at the
    // first request of the set, the same copy for every later one (several instances of a
    // plug-in share one library). `libraryPath` itself when it names no file (a bare name for
    // the loader's own search). Empty, with `error` saying why, when the copy cannot be made,
    // or when it is no whole library (the file was being written while it was copied).
    std::string PathFor(const std::string& libraryPath, int32_t set, std::string& error);
    // Removes the copies of set `set`. A library loaded from one stays mapped.
    void RemoveSet(int32_t set);

private:
    std::filesystem::path SetFolder(int32_t set) const;
    bool MakeFolder(std::string& error);

    std::filesystem::path folder_; // made at the first copy
    int ownerFd_ = -1;             // the owner file, locked while the object lives
    int32_t lastSet_ = 0;
    // Per set, the source library (absolute) and its copy.
    std::map<int32_t, std::map<std::string, std::string>> copies_;
};

// Removes the copy folders under `temp` whose runs have ended (see above). Done by the first
// copy of every run.
void RemoveAbandonedCopyFolders(const std::filesystem::path& temp);
