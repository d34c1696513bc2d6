#include "player/core/edit_libraries.h"

#include "player/core/plugin.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "quorin-edit-";
constexpr const char* kOwnerFile = "owner.lock";

// Whether `folder` is a copy folder whose run has ended: a real folder (no link) of ours
// (our user, our name with mkdtemp's six characters) holding our owner file, which no living
// process holds locked. A run holds the lock as long as it lives, however it ends; the kernel
// lets it go with the process.
bool Abandoned(const fs::path& folder) {
    const std::string name = folder.filename().string();
    if (name.size() != kFolderPrefix.size() + 6 || name.rfind(kFolderPrefix, 0) != 0) {
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    const int fd =
        ::open((folder / kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool gone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return gone;
}

} // namespace

void RemoveAbandonedCopyFolders(const fs::path& temp) {
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, code)) {
        if (Abandoned(entry.path())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored); // links inside are removed, not followed
        }
    }
}

TLibraryCopies::~TLibraryCopies() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    if (ownerFd_ >= 0) {
        ::close(ownerFd_);
    }
}

int32_t TLibraryCopies::NewSet() {
    return ++lastSet_;
}

fs::path TLibraryCopies::SetFolder(int32_t set) const {
    return folder_ / std::to_string(set);
}

bool TLibraryCopies::MakeFolder(std::string& error) {
    std::error_code code;
    const fs::path temp = fs::temp_directory_path(code);
    if (code) {
        error = "cannot make a folder for the plug-in copies: " + code.message();
        return false;
    }
    // Runs that ended without cleaning up (killed, crashed, hung up) left theirs.
    RemoveAbandonedCopyFolders(temp);
    std::string pattern = (temp / (std::string(kFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the plug-in copies: " + std::string(std::strerror(errno));
        return false;
    }
    // The owner file is locked before it gets its name, so that no other run ever finds it
    // unlocked while this one lives.
    const fs::path folder(pattern);
    const fs::path fresh = folder / "owner.new";
    ownerFd_ = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (ownerFd_ < 0 || ::flock(ownerFd_, LOCK_EX) != 0 ||
        ::rename(fresh.c_str(), (folder / kOwnerFile).c_str()) != 0) {
        error = "cannot make a folder for the plug-in copies: " + std::string(std::strerror(errno));
        if (ownerFd_ >= 0) {
            ::close(ownerFd_);
            ownerFd_ = -1;
        }
        fs::remove_all(folder, code);
        return false;
    }
    folder_ = folder;
    return true;
}

std::string TLibraryCopies::PathFor(const std::string& libraryPath, int32_t set,
                                    std::string& error) {
    std::error_code code;
    if (!fs::is_regular_file(libraryPath, code)) {
        return libraryPath;
    }
    const std::string source = fs::weakly_canonical(libraryPath, code).string();
    std::map<std::string, std::string>& copies = copies_[set];
    if (const auto found = copies.find(source); found != copies.end()) {
        return found->second;
    }
    if (folder_.empty() && !MakeFolder(error)) {
        return {};
    }
    // One folder per library, numbered: two plug-ins of one name in different folders differ.
    const fs::path target =
        SetFolder(set) / std::to_string(copies.size()) / fs::path(libraryPath).filename();
    fs::create_directories(target.parent_path(), code);
    if (!code) {
        fs::copy_file(libraryPath, target, fs::copy_options::overwrite_existing, code);
    }
    if (code) {
        error = "cannot copy '" + libraryPath + "': " + code.message();
        return {};
    }
    // The copy is what the loader maps: a library caught half-written is no copy to load.
    if (const TElfVerdict verdict = LookAtLibrary(target.string());
        verdict.Status == TElfStatus::Cut || verdict.Status == TElfStatus::Malformed) {
        fs::remove(target, code);
        error = libraryPath + " changed while it was copied: the copy is " + verdict.Reason;
        return {};
    }
    copies.emplace(source, target.string());
    return target.string();
}

void TLibraryCopies::RemoveSet(int32_t set) {
    copies_.erase(set);
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(SetFolder(set), ignored);
    }
}
