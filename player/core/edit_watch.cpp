/*
 * Reports whether watched files or folders changed since the last look, by comparing stat
 * snapshots and by draining an inotify queue. Watch sets the lists and the starting snapshot;
 * Changed then takes a new snapshot, reads the queued events and merges both with pending_, which
 * carries news from before the folder list was replaced. ArmFolders builds the watches from
 * scratch, and ReadEvents extends them as folders appear. Once inotify cannot be opened, noNotify_
 * stays set and Take walks the folders instead.
 */
#include "player/core/edit_watch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The last three flags shape the watch itself: a link is not followed, a path that is no folder is
// refused, and files already unlinked but still open cause no more events.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

// lstat looks at the name itself, so a link to a folder gives false, as does a missing path.
bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder == "." ? name : folder + "/" + name;
}

} // namespace

TFileWatcher::~TFileWatcher() {
    if (notify_ >= 0) {
        ::close(notify_);
    }
}

void TFileWatcher::Watch(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders) {
    if (files == files_ && folders == folders_) {
        return;
    }
    files_ = files;
    if (folders != folders_) {
        folders_ = folders;
        if (!noNotify_) {
            // What was told of the old folders still counts, once.
            if (notify_ >= 0) {
                // Must run before ArmFolders closes the descriptor, which throws away unread
                // events. ReadEvents stands first in the expression so that it runs even when
                // pending_ is already true.
                pending_ = ReadEvents() || pending_;
            }
            ArmFolders();
        }
    }
    // Taken after arming, because a failed ArmFolders sets noNotify_, and the snapshot must then
    // include the folders' contents.
    TSnapshot now = Take(files_, noNotify_);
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
    TSnapshot now = Take(files_, noNotify_);
    bool changed = now != seen_;
    seen_ = std::move(now);
    if (notify_ >= 0) {
        // The queue is drained even when the snapshots already differ; otherwise the events left
        // in it would report the same save again on the next call.
        changed = ReadEvents() || changed;
    }
    changed = pending_ || changed;
    pending_ = false;
    return changed;
}

void TFileWatcher::ArmFolders() {
    if (notify_ >= 0) {
        ::close(notify_);
    }
    // Watch numbers belong to the descriptor just closed; kept entries could be taken for other
    // folders under the new one.
    watches_.clear();
    problem_.clear();
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) {
        noNotify_ = true;
        return;
    }
    for (const std::string& folder : folders_) {
        // The folder itself as a name in the folder that holds it: its creation, removal or
        // replacement (by a link too) is a change.
        const fs::path path(folder);
        const std::string parent = path.has_parent_path() ? path.parent_path().string() : ".";
        // The parent is watched before the folder is looked at, so a folder created in between is
        // still told. For "demo/data" this watches "demo" for the name "data". Two folders with
        // the same parent share one watch holding both names.
        if (const int wd = AddWatch(parent, false); wd >= 0) {
            watches_[wd].names.insert(path.filename().string());
        }
        if (IsRealFolder(folder)) {
            AddTree(folder);
        }
    }
}

int TFileWatcher::AddWatch(const std::string& path, bool inTree) {
    const int wd = ::inotify_add_watch(notify_, path.c_str(), kFolderEvents);
    if (wd < 0) {
        // Only the first folder refused for lack of watches is recorded. Other failures, such as a
        // folder that has just vanished, give -1 without a message.
        if (errno == ENOSPC && problem_.empty()) {
            problem_ = "the system's limit of watched folders is reached at " + path +
                       "; changes there and in later folders are not seen (press R to reload)";
        }
        return -1;
    }
    TWatchedFolder& watched = watches_[wd];
    watched.path = path; // a folder moved within the tree keeps its watch under the new name
    // inotify returns the same number for a folder already watched, so the entry may exist. inTree
    // never goes back to false: when "data" and "data/sub" are both listed, "data" stays fully
    // watched although it is also a parent.
    watched.inTree = watched.inTree || inTree;
    return wd;
}

void TFileWatcher::AddTree(const std::string& folder) {
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        const std::string next = std::move(pending.back());
        pending.pop_back();
        // Watching comes before listing: a subfolder made after the watch is told as an event, and
        // one made earlier is in the listing. One found both ways just gets the same watch again.
        if (AddWatch(next, true) < 0) {
            continue;
        }
        std::error_code code;
        for (fs::directory_iterator it(next, code), end; !code && it != end; it.increment(code)) {
            // The entry's own type: a link to a folder is not a folder here.
            std::error_code typeError;
            if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
                pending.push_back(Join(next, it->path().filename().string()));
            }
        }
    }
}

// Reads until the queue is empty, which the non-blocking descriptor reports as an error instead of
// waiting. New folders are collected in `made` and walked only afterwards.
bool TFileWatcher::ReadEvents() {
    bool changed = false;
    bool rearm = false;
    std::vector<std::string> made;
    alignas(struct inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(notify_, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break; // EAGAIN: all is read
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            // The kernel dropped events, so what changed is unknown: report a change and rebuild
            // all watches. This is tested before the lookup because an overflow event belongs to
            // no watch.
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changed = true;
                rearm = true;
                continue;
            }
            const auto found = watches_.find(event->wd);
            if (found == watches_.end()) {
                continue;
            }
            TWatchedFolder& watched = found->second;
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            const bool folderMade =
                (event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            if (watched.inTree) {
                changed = true;
                if (folderMade) {
                    made.push_back(Join(watched.path, name));
                }
            } else if (watched.names.count(name) != 0) {
                changed = true;
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    made.push_back(Join(watched.path, name)); // a watched folder (re)appears
                }
            }
            if ((event->mask & IN_IGNORED) != 0) {
                watches_.erase(found); // its folder is gone
            }
        }
    }
    // Arming again walks every folder, which covers those in `made` too. Otherwise each is checked
    // anew, since it may be gone by now or be a link.
    if (rearm) {
        ArmFolders();
    } else {
        for (const std::string& folder : made) {
            if (IsRealFolder(folder)) {
                AddTree(folder);
            }
        }
    }
    return changed;
}

TFileWatcher::TSnapshot TFileWatcher::Take(const std::vector<std::string>& files,
                                           bool withFolders) const {
    // The set merges a path that is both listed as a file and found in a folder.
    std::set<std::string> paths(files.begin(), files.end());
    if (withFolders) {
        for (const std::string& folder : folders_) {
            // The folder itself too: its creation or removal is a change.
            paths.insert(folder);
            if (!IsRealFolder(folder)) {
                continue; // a link is watched as a name, not walked
            }
            std::error_code code;
            for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end;
                 it.increment(code)) {
                paths.insert(it->path().string());
            }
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
                // Device and inode reveal a file renamed over the old one even if size and time
                // are equal.
                state.Device = static_cast<uint64_t>(st.st_dev);
                state.Inode = static_cast<uint64_t>(st.st_ino);
            }
        }
        snapshot.emplace(path, state);
    }
    return snapshot;
}
