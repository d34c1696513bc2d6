/*
 * Turns the bytes of a file into whole numbers and text lines, read one after another. Opening a
 * path loads everything into memory, drops a byte-order mark and cuts the text at the end mark;
 * the readers then pull single bytes through a shared position that also counts lines. Each reader
 * marks the line its value begins on before taking the value, so that an error can name it.
 * Failures leave as TIOError, with errno values mapped to the I/O error numbers.
 */
#include "player/core/text_file.h"

#include "common/file_read.h"
#include "common/message.h"

#include <cerrno>
#include <set>
#include <string_view>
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

// What some editors put before the first line of a text file they save as UTF-8.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Drops a byte-order mark from the start of `data`, the text of `path`, saying so once a run
// for each file: the file reads as it would without it.
void SkipByteOrderMark(std::string& data, const std::string& path) {
    // Text shorter than the mark compares as different, so an empty file passes through untouched.
    if (data.compare(0, kUtf8ByteOrderMark.size(), kUtf8ByteOrderMark) != 0) {
        return;
    }
    data.erase(0, kUtf8ByteOrderMark.size());
    static std::set<std::string> told;
    if (told.insert(path).second) {
        Note(path + " starts with a UTF-8 byte-order mark (bytes EF BB BF), which is skipped");
    }
}

// Looks at the folder that would hold `path`, not at `path` itself; a bare name counts as lying in
// the working directory, which is taken to exist.
bool FolderExists(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return true;
    }
    struct stat st {};
    // For "/demo.dmo" the slash is at 0, and one character is kept so that "/" is asked for
    // instead of an empty path.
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
    // A sign or a prefix with no digits after it, such as "-" or "$", is not a number.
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
        // Checking after every digit keeps the magnitude within 32 bits before the next
        // multiplication, so the 64-bit value cannot wrap however long the run is.
        if (magnitude > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (hex) {
        // Hexadecimal runs cover the full 32 bits: $FFFFFFFF is -1.
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        // The negation is done unsigned, where it wraps by definition: "-$1" becomes FFFFFFFF,
        // which is -1.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull) {
        return false;
    }
    // Negated in 64 bits, because 2147483648 itself does not fit in an int32_t.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

// `text` in double quotes, cut to a length that fits one line of a terminal.
std::string QuotedExcerpt(const std::string& text) {
    constexpr size_t kMaxShown = 60;
    if (text.size() <= kMaxShown) {
        return "\"" + text + "\"";
    }
    return "\"" + text.substr(0, kMaxShown) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// Takes the line feed too, so the next read starts on the following line.
void SkipRestOfLine(TTextFile& file) {
    for (int c = file.Get(); c != -1 && c != '\n'; c = file.Get()) {
    }
}

} // namespace

TTextFile::TTextFile(std::string data, std::string name)
    : data_(std::move(data)), name_(std::move(name)) {
    // Cutting the text once here means that no reader has to test for the mark.
    const size_t mark = data_.find(kEndOfFileMark);
    if (mark != std::string::npos) {
        data_.resize(mark);
    }
}

std::unique_ptr<TTextFile> TTextFile::Open(const std::string& path, uint64_t maxBytes) {
    std::string hostPath;
    std::string data;
    const TFileRead read = ReadProjectFile(path, maxBytes, data, &hostPath);
    const std::string detail = "cannot read " + path + ": " + FileReadProblem(read, maxBytes);
    switch (read.status) {
    case TFileStatus::Ok:
        SkipByteOrderMark(data, path);
        return std::unique_ptr<TTextFile>(new TTextFile(std::move(data), path));
    case TFileStatus::NotFound:
    case TFileStatus::Unreadable:
        // The host path, not the path as given, decides between a missing file and a missing
        // folder.
        throw TIOError(IOErrorFromErrno(read.error, hostPath), detail);
    case TFileStatus::NotAFile:
        throw TIOError(kAccessDenied, detail);
    case TFileStatus::TooLarge:
        // Leaves the switch for the throw below, which reports a read error.
        break;
    }
    throw TIOError(kReadError, detail);
}

std::unique_ptr<TTextFile> TTextFile::FromBytes(std::string bytes, std::string name) {
    return std::unique_ptr<TTextFile>(new TTextFile(std::move(bytes), std::move(name)));
}

std::string TTextFile::CurrentLineText() const {
    size_t end = data_.find('\n', lineStart_);
    if (end == std::string::npos) {
        end = data_.size();
    }
    std::string text = data_.substr(lineStart_, end - lineStart_);
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

std::string TTextFile::Place() const {
    return (name_.empty() ? "line " : name_ + ":") + std::to_string(valueLine_);
}

int32_t ReadInteger(TTextFile& file, const char* what, std::string_view whose) {
    // Peek gives -1 at the end, which is also below 0x20, so without the first test this loop
    // would never finish.
    while (file.Peek() != -1 && file.Peek() <= 0x20) {
        file.Get();
    }
    // Marked only after the blanks, which may span several lines: for two empty lines and then
    // "12", the value's line is 3.
    file.MarkValue();
    if (file.AtEnd()) {
        return 0;
    }
    std::string run;
    while (file.Peek() > 0x20) {
        run += static_cast<char>(file.Get());
    }
    int32_t value = 0;
    if (!ParseInteger(run, value)) {
        const std::string described =
            what == nullptr ? "" : " (" + std::string(what) + std::string(whose) + ")";
        // The run holds no line feed, so the file still stands on the number's own line and the
        // excerpt shows that line. Skipping the rest of the line earlier would quote the next one.
        throw TIOError(kInvalidNumber, file.Place() + ": expected a whole number" + described +
                                           ", found " + QuotedExcerpt(file.CurrentLineText()));
    }
    // Whatever follows the number on its line is ignored: "12 speed" reads as 12.
    SkipRestOfLine(file);
    return value;
}

std::string ReadTextLine(TTextFile& file) {
    file.MarkValue();
    std::string line;
    for (int c = file.Get(); c != -1 && c != '\n'; c = file.Get()) {
        if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    return line;
}

namespace {

std::unique_ptr<TTextFile> PastVersionLine(std::unique_ptr<TTextFile> file) {
    if (ReadTextLine(*file) != "version2") {
        file->Rewind();
    }
    return file;
}

} // namespace

std::unique_ptr<TTextFile> OpenProjectFile(const std::string& path) {
    return PastVersionLine(TTextFile::Open(path));
}

std::unique_ptr<TTextFile> ProjectTextFile(std::string bytes, std::string name) {
    return PastVersionLine(TTextFile::FromBytes(std::move(bytes), std::move(name)));
}

int IOErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        // ENOENT is given both for a missing file and for a missing folder on the way: "a/b.dmo"
        // gives 3 when "a" does not exist and 2 when only the file is absent.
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
