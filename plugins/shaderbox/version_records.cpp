// Edit mode's records of shader versions, kept between runs in the user's cache folder.
#include "version_records.h"

#include "common/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace shaderbox {

namespace {

constexpr const char* kHeader = "quorin shaderbox version record 1";
constexpr const char* kPartSuffix = ".part";
// A good record holds one shader (at most 4 MiB, as `load` reads) and a few lines.
constexpr uint64_t kMaxRecordBytes = (4u << 20) + 8192;

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The records of `path` are FOLDER/HASH.trying and FOLDER/HASH.good.
std::string RecordFile(const std::string& folder, const std::string& path, const char* kind) {
    return folder + "/" + Hex(Fnv1a(path)) + "." + kind;
}

std::string RecordText(const std::string& path, const char* kind, TVersionId version) {
    return std::string(kHeader) + "\npath " + path + "\n" + kind + " " + Hex(version.hash) + " " +
           std::to_string(version.size) + "\n";
}

// The whole of a regular file, not through a link; nullopt when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) <= kMaxRecordBytes) {
        std::string text(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (done == text.size()) {
            bytes = std::move(text);
        }
    }
    ::close(fd);
    return bytes;
}

// Parses a record of `kind` for `path`; the bytes after its lines go to `rest`.
std::optional<TVersionId> ParseRecord(const std::string& text, const std::string& path,
                                      const char* kind, std::string_view& rest) {
    const std::string head = std::string(kHeader) + "\npath " + path + "\n" + kind + " ";
    if (text.compare(0, head.size(), head) != 0) {
        return std::nullopt;
    }
    const size_t end = text.find('\n', head.size());
    if (end == std::string::npos || end - head.size() < 18 || text[head.size() + 16] != ' ') {
        return std::nullopt;
    }
    const std::string hash = text.substr(head.size(), 16);
    const std::string size = text.substr(head.size() + 17, end - head.size() - 17);
    if (hash.find_first_not_of("0123456789abcdef") != std::string::npos ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 12) {
        return std::nullopt;
    }
    rest = std::string_view(text).substr(end + 1);
    return TVersionId{std::strtoull(hash.c_str(), nullptr, 16),
                      std::strtoull(size.c_str(), nullptr, 10)};
}

// Makes `folder` and the folders on the way that are missing, each with mode 0700.
bool MakeFolder(const std::string& folder, std::string& error) {
    std::string done;
    for (const auto& part : std::filesystem::path(folder)) {
        done = done.empty() || done == "/" ? done + part.string() : done + "/" + part.string();
        if (part == "/" || ::mkdir(done.c_str(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        error = done + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}

// Writes `bytes` to `file` whole: a new file beside it (mkostemps opens it O_CREAT | O_EXCL,
// mode 0600), on the disk (a hang may take the machine down with it), then renamed over `file`.
bool WriteRecord(const std::string& folder, const std::string& file, std::string_view bytes,
                 std::string& error) {
    if (!MakeFolder(folder, error)) {
        return false;
    }
    std::string partial = file + ".XXXXXX" + kPartSuffix;
    const int fd =
        ::mkostemps(partial.data(), static_cast<int>(std::strlen(kPartSuffix)), O_CLOEXEC);
    if (fd < 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(partial.c_str(), file.c_str()) != 0) {
        error = file + ": " + std::strerror(written && closed ? errno : writeErrno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

// An absolute folder from the environment variable `name` (with `below` added), or empty.
std::string FolderFrom(const char* name, const char* below) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return "";
    }
    return std::filesystem::path(std::string(value) + below).lexically_normal().string();
}

// This process, as a trying record names the run that wrote it: its id and start time (in
// clock ticks after boot), so that a later process given the same id is another run.
std::string ThisRun() {
    std::string start = "0";
    if (const auto stat = ReadWhole("/proc/self/stat")) {
        // The fields after the command's ")": the state is the 3rd field, the start time the 22nd.
        std::istringstream fields(stat->substr(stat->rfind(')') + 1));
        std::string field;
        for (int i = 3; i <= 22 && fields >> field; ++i) {
            if (i == 22) {
                start = field;
            }
        }
    }
    return "run " + std::to_string(::getpid()) + " " + start + "\n";
}

} // namespace

TVersionId VersionOf(std::string_view source) {
    return {Fnv1a(source), source.size()};
}

std::string RecordFolder(std::string& why) {
    std::string base = FolderFrom("XDG_CACHE_HOME", "");
    if (base.empty()) {
        base = FolderFrom("HOME", "/.cache");
    }
    if (base.empty()) {
        why = "neither XDG_CACHE_HOME nor HOME names an absolute folder";
        return "";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return (base == "/" ? "" : base) + "/quorin/shaderbox";
}

std::string RecordPath(const std::string& hostPath) {
    std::error_code code;
    std::filesystem::path resolved = std::filesystem::canonical(hostPath, code);
    if (code) {
        resolved = std::filesystem::absolute(hostPath, code).lexically_normal();
    }
    const std::string path = code ? std::string() : resolved.string();
    return path.find('\n') == std::string::npos ? path : std::string();
}

TVersionRecords ReadRecords(const std::string& folder, const std::string& path) {
    TVersionRecords records;
    if (folder.empty() || path.empty()) {
        return records;
    }
    std::string_view rest;
    if (const auto text = ReadWhole(RecordFile(folder, path, "trying"))) {
        const auto trying = ParseRecord(*text, path, "trying", rest);
        if (trying && rest.compare(0, 4, "run ") == 0 && rest.back() == '\n') {
            records.trying = trying;
            records.tryingHere = rest == ThisRun();
        }
    }
    if (const auto text = ReadWhole(RecordFile(folder, path, "good"))) {
        const auto good = ParseRecord(*text, path, "good", rest);
        if (good && VersionOf(rest) == *good) {
            records.good = good;
            records.goodSource = std::string(rest);
        }
    }
    return records;
}

bool WriteTrying(const std::string& folder, const std::string& path, TVersionId version,
                 std::string& error) {
    return WriteRecord(folder, RecordFile(folder, path, "trying"),
                       RecordText(path, "trying", version) + ThisRun(), error);
}

bool WriteGood(const std::string& folder, const std::string& path, TVersionId version,
               const std::string& source, std::string& error) {
    if (!WriteRecord(folder, RecordFile(folder, path, "good"),
                     RecordText(path, "good", version) + source, error)) {
        return false;
    }
    const std::string trying = RecordFile(folder, path, "trying");
    if (::unlink(trying.c_str()) != 0 && errno != ENOENT) {
        error = trying + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace shaderbox
