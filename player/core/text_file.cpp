#include "player/core/text_file.h"

#include "common/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadError = 100;
constexpr int kInvalidNumber = 106;

// The end-of-file marker of old DOS text files: nothing after it is read.
constexpr char kEndOfFileMark = 0x1A;

bool FolderExists(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return true;
    }
    struct stat st {};
    return ::stat(path.substr(0, slash == 0 ? 1 : slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Value of a hexadecimal digit, or -1.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Parses a whole run as a 32-bit integer; false when it is not one.
bool ParseInteger(const std::string& run, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) {
        negative = run[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < run.size() && run[i] == '$') {
        hex = true;
        ++i;
    } else if (i < run.size() && (run[i] == 'x' || run[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < run.size() && run[i] == '0' && (run[i + 1] == 'x' || run[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= run.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    for (; i < run.size(); ++i) {
        const int digit =
            hex ? HexDigit(run[i]) : (run[i] >= '0' && run[i] <= '9' ? run[i] - '0' : -1);
        if (digit < 0) {
            return false;
        }
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (hex) {
        // Hexadecimal runs cover the full 32 bits: $FFFFFFFF is -1.
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull) {
        return false;
    }
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

void SkipRestOfLine(TTextFile& file) {
    for (int c = file.Get(); c != -1 && c != '\n'; c = file.Get()) {
    }
}

} // namespace

TTextFile::TTextFile(std::string data) : data_(std::move(data)) {
    const size_t mark = data_.find(kEndOfFileMark);
    if (mark != std::string::npos) {
        data_.resize(mark);
    }
}

std::unique_ptr<TTextFile> TTextFile::Open(const std::string& path) {
    const std::string hostPath = HostPath(path);
    FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (f == nullptr) {
        throw TIOError(IOErrorFromErrno(errno, hostPath));
    }
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        throw TIOError(err == EISDIR ? kAccessDenied : kReadError);
    }
    return std::unique_ptr<TTextFile>(new TTextFile(std::move(data)));
}

int32_t TTextFile::Line() const {
    const auto end = data_.begin() + static_cast<std::ptrdiff_t>(std::min(pos_, data_.size()));
    return static_cast<int32_t>(std::count(data_.begin(), end, '\n') + 1);
}

std::unique_ptr<TTextFile> TTextFile::FromBytes(std::string bytes) {
    return std::unique_ptr<TTextFile>(new TTextFile(std::move(bytes)));
}

int32_t ReadInteger(TTextFile& file) {
    while (file.Peek() != -1 && file.Peek() <= 0x20) {
        file.Get();
    }
    if (file.AtEnd()) {
        return 0;
    }
    std::string run;
    while (file.Peek() > 0x20) {
        run += static_cast<char>(file.Get());
    }
    int32_t value = 0;
    if (!ParseInteger(run, value)) {
        throw TIOError(kInvalidNumber);
    }
    SkipRestOfLine(file);
    return value;
}

std::string ReadTextLine(TTextFile& file) {
    std::string line;
    for (int c = file.Get(); c != -1 && c != '\n'; c = file.Get()) {
        if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    return line;
}

std::unique_ptr<TTextFile> OpenProjectFile(const std::string& path) {
    std::unique_ptr<TTextFile> file = TTextFile::Open(path);
    if (ReadTextLine(*file) != "version2") {
        file->Rewind();
    }
    return file;
}

int IOErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        return FolderExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return kAccessDenied;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    default:
        return kReadError;
    }
}
