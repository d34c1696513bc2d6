/*
 * Loads whole files with plain POSIX calls and reports the outcome as a status with errno, size
 * and type. A read opens the file, classifies the open descriptor, and only then sizes the buffer
 * and fills it. The public overloads differ only in buffer type and forward to shared templates;
 * the project variants add a second attempt under a mapped path. LookAtFile applies the same
 * classification to a path without opening it.
 */
#include "common/file_read.h"

#include "common/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor when it goes.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice, and by then the number could belong to another
    // file.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// ENOTDIR means that a part of the path used as a folder is something else. It counts as NotFound,
// so ReadProjectInto still tries the mapped path.
TFileStatus StatusOfOpenError(int error) {
    return error == ENOENT || error == ENOTDIR ? TFileStatus::NotFound : TFileStatus::Unreadable;
}

// Fills the type and size of `result` from `st` and says whether it may be read: a regular
// file of at most `maxBytes` (status Ok), else NotAFile or TooLarge.
bool Classify(const struct stat& st, uint64_t maxBytes, TFileRead& result) {
    result.type = static_cast<uint32_t>(st.st_mode & S_IFMT);
    // A negative size would turn into a huge unsigned number, so it becomes 0.
    result.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // The type is tested before the size, so a folder is NotAFile whatever its size. The cap is
    // inclusive: a file of exactly `maxBytes` is Ok.
    result.status = !S_ISREG(st.st_mode)     ? TFileStatus::NotAFile
                    : result.size > maxBytes ? TFileStatus::TooLarge
                                             : TFileStatus::Ok;
    return result.status == TFileStatus::Ok;
}

template <typename Bytes>
TFileRead ReadInto(const std::string& path, uint64_t maxBytes, Bytes& bytes) {
    // Cleared before anything can fail, so a reused buffer never keeps an earlier file's bytes.
    bytes.clear();
    TFileRead result;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer. It changes
    // nothing for the regular files that are actually read.
    const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        // Saved at once: later calls, including the close in the descriptor's destructor, may
        // change errno.
        result.error = errno;
        result.status = StatusOfOpenError(result.error);
        return result;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the file checked is the file read even if the name is
    // replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0) {
        result.error = errno;
        result.status = TFileStatus::Unreadable;
        return result;
    }
    if (!Classify(st, maxBytes, result)) {
        return result;
    }
    // Classify has already held the size to the cap. A size of 0 skips the loop and gives Ok with
    // no bytes.
    bytes.resize(static_cast<size_t>(result.size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        // A signal arrived before any byte was read; the same request is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.error = errno;
            result.status = TFileStatus::Unreadable;
            bytes.clear();
            return result;
        }
        if (n == 0) {
            break; // the file shrank since fstat
        }
        // A short read moves the start on: after 4 of 10 bytes, the next call asks for 6 at offset
        // 4.
        got += static_cast<size_t>(n);
    }
    // Cuts off the part never filled. If 100 bytes were reported and 60 came, the buffer holds 60
    // while `result.size` stays 100.
    bytes.resize(got);
    return result;
}

std::string TypeName(uint32_t type) {
    switch (type) {
    case S_IFDIR:
        return "a folder";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a special file";
    }
}

} // namespace

TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes) {
    return ReadInto(path, maxBytes, bytes);
}

TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& bytes) {
    return ReadInto(path, maxBytes, bytes);
}

TFileRead ReadWholeFile(const std::string& path, uint64_t maxBytes, TFileBytes& bytes) {
    return ReadInto(path, maxBytes, bytes);
}

namespace {

template <typename Bytes>
TFileRead ReadProjectInto(std::string_view projectPath, uint64_t maxBytes, Bytes& bytes,
                          std::string* hostPath) {
    // The path as written is tried first: when it exists, HostPath would give it unchanged, and
    // the look-up that HostPath starts with would cost a system call per file.
    std::string path = SlashPath(projectPath);
    TFileRead result = ReadInto(path, maxBytes, bytes);
    // Only NotFound earns a second attempt; a folder or an unreadable file under the exact name
    // ends the search.
    if (result.status == TFileStatus::NotFound && !path.empty()) {
        std::string mapped = HostPath(path);
        // An unchanged path would fail the same way again, so the first result stands.
        if (mapped != path) {
            path = std::move(mapped);
            result = ReadInto(path, maxBytes, bytes);
        }
    }
    // Set on failure too, to the last path tried.
    if (hostPath != nullptr) {
        *hostPath = std::move(path);
    }
    return result;
}

} // namespace

TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes,
                          std::vector<uint8_t>& bytes, std::string* hostPath) {
    return ReadProjectInto(projectPath, maxBytes, bytes, hostPath);
}

TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes, std::string& bytes,
                          std::string* hostPath) {
    return ReadProjectInto(projectPath, maxBytes, bytes, hostPath);
}

TFileRead ReadProjectFile(std::string_view projectPath, uint64_t maxBytes, TFileBytes& bytes,
                          std::string* hostPath) {
    return ReadProjectInto(projectPath, maxBytes, bytes, hostPath);
}

TFileRead LookAtFile(const std::string& path, uint64_t maxBytes) {
    TFileRead result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.error = errno;
        result.status = StatusOfOpenError(result.error);
        return result;
    }
    // The returned bool is not needed, since the status already carries it.
    Classify(st, maxBytes, result);
    return result;
}

// `maxBytes` must be the cap given to the read, as the result does not store it.
std::string FileReadProblem(const TFileRead& result, uint64_t maxBytes) {
    switch (result.status) {
    case TFileStatus::Ok:
        return {};
    case TFileStatus::NotFound:
        return "not found";
    case TFileStatus::NotAFile:
        return "not a file (" + TypeName(result.type) + ")";
    case TFileStatus::TooLarge:
        return "too large (" + std::to_string(result.size) + " bytes; the limit is " +
               std::to_string(maxBytes) + ")";
    case TFileStatus::Unreadable:
        return "cannot be read (" + std::string(std::strerror(result.error)) + ")";
    }
    return {};
}
