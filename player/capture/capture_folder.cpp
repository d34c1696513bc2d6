#include "player/capture/capture_folder.h"

#include "common/file_write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr char kListHeader[] =
    "# The files Quorin captures wrote into this folder, one a line. A later capture removes\n"
    "# only files named here; keep this file with the folder.\n";

// The unfinished forms of a name, longest first.
const char* const kUnfinishedSuffixes[] = {".video.tmp", ".parts.tmp", ".tmp"};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string SystemError(const std::string& what, const fs::path& path) {
    return "cannot " + what + " '" + path.string() + "': " + std::strerror(errno);
}

// "frames 10 to 19", "frames 10 on".
std::string FramesText(int64_t first, int64_t last) {
    return last == kNoLastFrame ? "frames " + std::to_string(first) + " on"
                                : "frames " + std::to_string(first) + " to " + std::to_string(last);
}

// The byte range of frames `first` to `last` in the lock file (a length of 0 reaches to any
// size).
struct flock FrameLock(int64_t first, int64_t last) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(first);
    lock.l_len = last == kNoLastFrame ? 0 : static_cast<off_t>(last - first + 1);
    return lock;
}

bool SameFile(int descriptor, const fs::path& path) {
    struct stat open = {};
    struct stat named = {};
    return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The names in `folder` by which a capture may write (files and links, not folders), and every
// other entry's name in `others`.
std::vector<std::string> Entries(const fs::path& folder, std::vector<std::string>& others,
                                 std::error_code& code) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        const std::string name = entry.path().filename().string();
        if (name == kCaptureListFileName || name == kCaptureLockFileName) {
            continue;
        }
        std::error_code ignored;
        const bool file = entry.is_symlink(ignored) || entry.is_regular_file(ignored);
        (file && IsCaptureFileName(name) ? names : others).push_back(name);
    }
    return names;
}

std::string NamesText(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    constexpr size_t kShown = 4;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > kShown) {
        text += " and " + std::to_string(names.size() - kShown) + " more";
    }
    return text;
}

// What a folder holds before a capture starts in it.
struct TFolderContent {
    bool haveList = false;
    std::set<std::string> listed;   // the names its list holds
    std::vector<std::string> names; // the entries by which a capture may write
    bool earlier = false;           // no list, and all that is there an earlier capture's

    // True for a file that a capture wrote.
    bool Ours(const std::string& name) const {
        return earlier || listed.count(CoveringName(name)) != 0;
    }
};

// Reads the list of `folder`, when it has one, and its entries into `content`. Returns 0, or 74
// with `error` saying why.
int ReadFolderContent(const fs::path& folder, TFolderContent& content, std::string& error) {
    const fs::path listPath = folder / kCaptureListFileName;
    std::error_code code;
    content.haveList = fs::exists(fs::symlink_status(listPath, code));
    if (content.haveList) {
        std::ifstream file(listPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            error = SystemError("read", listPath);
            return 74;
        }
        content.listed = ParseCaptureList(text.str());
    }
    std::vector<std::string> others;
    content.names = Entries(folder, others, code);
    if (code) {
        error = "cannot read the capture folder '" + folder.string() + "': " + code.message();
        return 74;
    }
    std::vector<std::string> all = content.names;
    all.insert(all.end(), others.begin(), others.end());
    content.earlier = !content.haveList && LooksLikeAnEarlierCapture(all);
    return 0;
}

// True when every file that a capture of frames `first` to `last` replaces in `folder` is one a
// capture wrote; false, with `error` naming the others, when not.
bool ReplacesOnlyCaptureFiles(const fs::path& folder, const TFolderContent& content, int64_t first,
                              int64_t last, std::string& error) {
    std::vector<std::string> clashes;
    for (const std::string& name : content.names) {
        if (ReplacedByCapture(name, first, last) && !content.Ours(name)) {
            clashes.push_back(name);
        }
    }
    if (clashes.empty()) {
        return true;
    }
    error =
        "the capture folder '" + folder.string() + "' holds " + NamesText(clashes) +
        ", which no capture wrote there" +
        (content.haveList ? "" : " (it has no " + std::string(kCaptureListFileName) + " list)") +
        ", where this capture writes or removes its own files; move " +
        (clashes.size() == 1 ? "it" : "them") + " away or capture into another folder";
    return false;
}

// Writes the list at `listPath` anew, naming the captures' files of `content` that a capture of
// frames `first` to `last` leaves in place: for a whole capture over the old list (the whole
// lock keeps every other capture out while it is rewritten); else, in a folder without a list,
// by appending, since captures of other ranges may append to the one made here. False, with
// `error`, when it cannot be written.
bool WriteListAnew(const fs::path& listPath, const TFolderContent& content, int64_t first,
                   int64_t last, std::string& error) {
    std::string text = kListHeader;
    std::set<std::string> kept;
    for (const std::string& name : content.names) {
        if (!ReplacedByCapture(name, first, last) && content.Ours(name)) {
            kept.insert(CoveringName(name));
        }
    }
    for (const std::string& name : kept) {
        text += name + "\n";
    }
    if (first == 0 && last == kNoLastFrame) {
        return WriteFileWhole(listPath, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              error);
    }
    const int file =
        ::open(listPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    const bool wrote = file >= 0 && WriteAllBytes(file, text);
    if (file >= 0) {
        ::close(file);
    }
    if (!wrote) {
        error = SystemError("write", listPath);
    }
    return wrote;
}

} // namespace

std::string CoveringName(const std::string& name) {
    for (const char* suffix : kUnfinishedSuffixes) {
        if (EndsWith(name, suffix)) {
            const std::string base = name.substr(0, name.size() - std::strlen(suffix));
            if (std::strcmp(suffix, kTemporarySuffix) == 0 || base == kVideoFileName) {
                return base;
            }
        }
    }
    return name;
}

bool IsCaptureFileName(const std::string& name) {
    const std::string base = CoveringName(name);
    int64_t a = 0;
    int64_t b = 0;
    return ParseFrameFileName(base, a) || ParsePartFileName(base, a, b) || base == kVideoFileName;
}

bool LooksLikeAnEarlierCapture(const std::vector<std::string>& names) {
    std::vector<std::pair<int64_t, int64_t>> runs; // frames and parts' frames
    std::vector<int64_t> partStarts;
    bool video = false;
    for (const std::string& name : names) {
        if (!IsCaptureFileName(name)) {
            return false;
        }
        if (CoveringName(name) != name) {
            continue; // a file being written when a capture stopped
        }
        int64_t a = 0;
        int64_t b = 0;
        if (ParseFrameFileName(name, a)) {
            runs.emplace_back(a, a);
        } else if (ParsePartFileName(name, a, b)) {
            runs.emplace_back(a, b);
            partStarts.push_back(a);
        } else {
            video = true;
        }
    }
    if (runs.empty()) {
        return !video; // unfinished files only
    }
    std::sort(runs.begin(), runs.end());
    int64_t reached = runs.front().second;
    for (const auto& [first, last] : runs) {
        if (first > reached + 1) {
            return false; // a gap
        }
        reached = std::max(reached, last);
    }
    const int64_t start = runs.front().first;
    if (video && start != 0) {
        return false;
    }
    return start == 0 || std::find(partStarts.begin(), partStarts.end(), start) != partStarts.end();
}

std::set<std::string> ParseCaptureList(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] != '#') {
            names.insert(line);
        }
    }
    return names;
}

TCaptureFolder::~TCaptureFolder() {
    for (const int descriptor : {lock_, list_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

int TCaptureFolder::Lock(int64_t first, int64_t last, int inheritedLock, std::string& error) {
    const fs::path lockPath = folder_ / kCaptureLockFileName;
    if (inheritedLock >= 0 && SameFile(inheritedLock, lockPath)) {
        lock_ = inheritedLock;
        ::fcntl(lock_, F_SETFD, FD_CLOEXEC);
    } else {
        lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (lock_ < 0) {
            return errno == EACCES || errno == EROFS || errno == EPERM ? -1 : 74;
        }
    }
    // The parent's lock covers a process's range already: the same lock, taken again.
    struct flock lock = FrameLock(first, last);
    if (::fcntl(lock_, F_OFD_SETLK, &lock) == 0) {
        return 0;
    }
    if (errno != EAGAIN && errno != EACCES) {
        // A file system without locks: captures into one folder at once are not told apart.
        return 0;
    }
    struct flock held = FrameLock(first, last);
    std::string what = "these frames";
    if (::fcntl(lock_, F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK) {
        const auto heldFirst = static_cast<int64_t>(held.l_start);
        what = FramesText(heldFirst, held.l_len == 0
                                         ? kNoLastFrame
                                         : heldFirst + static_cast<int64_t>(held.l_len) - 1);
    }
    error = "another capture is writing " + what + " into '" + folder_.string() +
            "' now; wait for it to end, or capture into another folder";
    return kFolderInUseExitCode;
}

int TCaptureFolder::Open(const fs::path& folder, int64_t first, int64_t last, int inheritedLock,
                         TStaleFiles& removed, std::string& error) {
    for (int* descriptor : {&lock_, &list_}) {
        if (*descriptor >= 0) {
            ::close(*descriptor);
            *descriptor = -1;
        }
    }
    folder_ = folder;
    std::error_code code;
    fs::create_directories(folder, code);
    if (!fs::is_directory(folder)) {
        error = "cannot make the capture folder '" + folder.string() + "'" +
                (code ? ": " + code.message() : "");
        return kCaptureFolderRefusedExitCode;
    }
    const int locked = Lock(first, last, inheritedLock, error);
    if (locked < 0) {
        return 0; // nothing can be written here
    }
    if (locked != 0) {
        if (locked == 74) {
            error = SystemError("write", folder / kCaptureLockFileName);
        }
        return locked;
    }

    TFolderContent content;
    if (const int failed = ReadFolderContent(folder, content, error); failed != 0) {
        return failed;
    }
    if (!ReplacesOnlyCaptureFiles(folder, content, first, last, error)) {
        return kCaptureFolderRefusedExitCode;
    }
    if (!RemoveStaleCaptureFiles(folder, first, last, removed, error)) {
        return 74;
    }
    const fs::path listPath = folder / kCaptureListFileName;
    const bool whole = first == 0 && last == kNoLastFrame;
    if ((!content.haveList || whole) && !WriteListAnew(listPath, content, first, last, error)) {
        return 74;
    }
    list_ = ::open(listPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (list_ < 0) {
        error = SystemError("write", listPath);
        return 74;
    }
    return 0;
}

bool TCaptureFolder::Note(const std::string& name, std::string& error) const {
    if (list_ < 0) {
        return true; // a folder where nothing can be written
    }
    // One write of a whole line: appends of several processes never mix within a line.
    if (!WriteAllBytes(list_, name + "\n")) {
        error = SystemError("write", folder_ / kCaptureListFileName);
        return false;
    }
    return true;
}
