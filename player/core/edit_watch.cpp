#include "player/core/edit_watch.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

void TFileWatcher::Watch(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders) {
    if (files == files_ && folders == folders_) {
        return;
    }
    files_ = files;
    folders_ = folders;
    TSnapshot now = Take();
    // Keep what was seen of entries still watched, so a change since the last call still counts;
    // take new entries as they are.
    for (auto& [path, state] : now) {
        if (const auto old = seen_.find(path); old != seen_.end()) {
            state = old->second;
        }
    }
    seen_ = std::move(now);
}

bool TFileWatcher::Changed() {
    TSnapshot now = Take();
    const bool changed = now != seen_;
    seen_ = std::move(now);
    return changed;
}

TFileWatcher::TSnapshot TFileWatcher::Take() const {
    std::set<std::string> paths(files_.begin(), files_.end());
    for (const std::string& folder : folders_) {
        // The folder itself too: its creation or removal is a change.
        paths.insert(folder);
        std::error_code code;
        for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end;
             it.increment(code)) {
            paths.insert(it->path().string());
        }
    }
    TSnapshot snapshot;
    for (const std::string& path : paths) {
        TFileState state;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            state.Exists = true;
            // A folder's own size and time change with its entries, which are watched anyway.
            if (!S_ISDIR(st.st_mode)) {
                state.Size = static_cast<uint64_t>(st.st_size);
                state.ModifiedNs =
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                state.Device = static_cast<uint64_t>(st.st_dev);
                state.Inode = static_cast<uint64_t>(st.st_ino);
            }
        }
        snapshot.emplace(path, state);
    }
    return snapshot;
}
