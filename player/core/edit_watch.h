// Watching a demo's files for changes. A save that writes in place, one that writes a new file
// and renames it over the old, a file created or removed: each is a change.
//
// Two ways, by what is watched:
// - Single files (the project, the plug-ins' libraries and method lists) are few: every call
//   compares each one's existence, size, modification time and file identity with what the
//   previous call saw (stat, links followed: a library that is a link to a build folder is
//   seen when it is rebuilt). They need not exist.
// - Folders (data/) may hold any number of files: the kernel tells of changes (inotify), and a
//   call only reads what it told since, never walking the folder. A folder is walked once when
//   it is first watched, and a folder made under it when it appears, to watch every folder
//   beneath. Links are never followed there: a link under the folder, or the folder itself
//   when it is a link, is watched as a name (made, removed, replaced), not what it leads to,
//   so a link to /usr costs one watch and no walk.
// Without inotify (none left to this user), folders are compared by a walk as single files
// are, links again not followed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class TFileWatcher {
public:
    TFileWatcher() = default;
    ~TFileWatcher();
    TFileWatcher(const TFileWatcher&) = delete;
    TFileWatcher& operator=(const TFileWatcher&) = delete;

    // What to watch: single files (which need not exist) and folders, each with everything
    // under it. Entries new to the watch are taken as they are now, so that watching a file
    // is no change; entries no longer named are dropped. The same lists again cost nothing.
    void Watch(const std::vector<std::string>& files, const std::vector<std::string>& folders);
    // True when something watched differs from the previous call (or from Watch, for entries
    // taken since).
    bool Changed();
    // Why part of a folder is not watched (the system's limit of watches reached), or empty.
    const std::string& Problem() const { return problem_; }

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

    // One inotify watch: a folder under a watched folder (every event counts), or the folder
    // holding a watched folder (only events on those names count).
    struct TWatchedFolder {
        std::string path;
        bool inTree = false;
        std::set<std::string> names;
    };

    TSnapshot Take(const std::vector<std::string>& files, bool withFolders) const;
    void ArmFolders();
    void AddTree(const std::string& folder);
    int AddWatch(const std::string& path, bool inTree);
    bool ReadEvents();

    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    TSnapshot seen_;
    int notify_ = -1; // the inotify descriptor; -1: not opened yet or none to be had
    bool noNotify_ = false;
    bool pending_ = false; // a change told before the folders watched changed
    std::map<int, TWatchedFolder> watches_;
    std::string problem_;
};
