// Watching a demo's files for changes, by polling: every call compares each file's existence,
// size, modification time and file identity with what the previous call saw. A save that
// writes in place, one that writes a new file and renames it over the old, a file created or
// removed: each is a change. Polling needs no support from the file system and sees files that
// do not exist yet.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TFileWatcher {
public:
    // What to watch: single files (which need not exist) and folders, each with everything
    // under it. Entries new to the watch are taken as they are now, so that watching a file
    // is no change; entries no longer named are dropped. The same lists again cost nothing.
    void Watch(const std::vector<std::string>& files, const std::vector<std::string>& folders);
    // True when something watched differs from the previous call (or from Watch, for entries
    // taken since).
    bool Changed();

private:
    // What a file looked like; a file that does not exist has Exists false and nothing else.
    struct TFileState {
        bool Exists = false;
        uint64_t Size = 0;
        int64_t ModifiedNs = 0;
        uint64_t Device = 0;
        uint64_t Inode = 0;
        bool operator==(const TFileState&) const = default;
    };
    using TSnapshot = std::map<std::string, TFileState>;

    TSnapshot Take() const;

    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    TSnapshot seen_;
};
