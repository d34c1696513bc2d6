// Reading demo project files and plug-in method lists.
//
// Both are 8-bit text. A line ends with CR LF or LF; a CR that no LF follows is dropped from a
// text line. A byte 0x1A ends the file wherever it stands. A UTF-8 byte-order mark before the
// first line is skipped (with one note a run for each file). Reading past the end is no error: an
// integer reads as 0, a text line as empty.
//
// Failures to open or read a file, and a malformed integer, are fatal errors: the reader throws
// TIOError with the I/O error number (2 file not found, 3 path not found, 5 access denied,
// 100 read error, 106 invalid number). The player's top level shows "I/O error N" in a box
// captioned "Error" and ends the process with N as its exit code (common/message.h).
//
// Only regular files are read, and only up to a size cap, so that a hostile demo folder cannot
// hang the player or fill its memory: anything else (a folder, a FIFO, a device such as
// /dev/zero, through a link or not) is error 5, as a folder always was; a file above the cap is
// error 100. Both are told with the file's name in the error's detail.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A file the demo cannot do without could not be read. what() is the text the player shows:
// "I/O error N". Detail() says where and why, for the one diagnostic line before it
// ("demo.dmo:12: expected a whole number ..., found \"...\""); it may be empty.
class TIOError : public std::runtime_error {
public:
    explicit TIOError(int code, std::string detail = "")
        : std::runtime_error("I/O error " + std::to_string(code)), code_(code),
          detail_(std::move(detail)) {}
    int Code() const { return code_; }
    const std::string& Detail() const { return detail_; }
    // The same error with `context` put in front of its detail.
    TIOError Within(const std::string& context) const { return TIOError(code_, context + detail_); }

private:
    int code_;
    std::string detail_;
};

// An open text file, held in memory from its first byte to its end (or to the first 0x1A). It
// knows its name and line numbers (from 1), so that readers can say where a value stands.
class TTextFile {
public:
    // Bytes a project file may have: a thousand times what a real one has.
    static constexpr uint64_t kMaxProjectBytes = 64ull << 20;
    // Bytes a method list may have: it names at most 21 methods.
    static constexpr uint64_t kMaxMethodListBytes = 1ull << 20;

    // Opens `path` (as written, else mapped through HostPath: ReadProjectFile) and reads it
    // whole, if it is a regular file of at most `maxBytes`; any failure throws TIOError, whose
    // detail names the file. Name() is `path` as given.
    static std::unique_ptr<TTextFile> Open(const std::string& path,
                                           uint64_t maxBytes = kMaxProjectBytes);
    // A file made from bytes in memory, for tests and fuzzing.
    static std::unique_ptr<TTextFile> FromBytes(std::string bytes, std::string name = "");

    const std::string& Name() const { return name_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Goes back to the first byte, as reopening the file would.
    void Rewind() {
        pos_ = 0;
        line_ = 1;
        lineStart_ = 0;
    }

    // Byte access for the two readers below.
    int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(data_[pos_]); }
    int Get() {
        if (AtEnd()) {
            return -1;
        }
        const int c = static_cast<unsigned char>(data_[pos_++]);
        if (c == '\n') {
            ++line_;
            lineStart_ = pos_;
        }
        return c;
    }

    // The line of the next byte.
    int32_t Line() const { return line_; }
    // The line on which the last value read began; the readers below mark it.
    int32_t ValueLine() const { return valueLine_; }
    void MarkValue() { valueLine_ = line_; }
    // The whole line the next byte stands on, without its line end.
    std::string CurrentLineText() const;
    // "NAME:LINE" for the line of the last value read ("line LINE" for a file without a name).
    std::string Place() const;

private:
    TTextFile(std::string data, std::string name);
    std::string data_;
    std::string name_;
    size_t pos_ = 0;
    int32_t line_ = 1;
    size_t lineStart_ = 0;
    int32_t valueLine_ = 1;
};

// Skips every byte <= 0x20, takes the following run of bytes > 0x20 as a signed 32-bit integer
// (decimal, or hexadecimal after "$", "x" or "0x"), then skips the rest of that line.
// 0 at the end of the file; a run that is no valid integer throws TIOError 106, whose detail
// gives the place, what the number is (`what` followed by `whose`: "the start of a block",
// " of layer 'intro'") and the line found there. Nothing is made of them unless it throws.
int32_t ReadInteger(TTextFile& file, const char* what = nullptr, std::string_view whose = {});

// The next line, whole, without its line end and with lone CRs dropped; empty at the end.
std::string ReadTextLine(TTextFile& file);

// Whether entry `index` of a counted section is still to be read. Past the end of the file every
// value reads as 0 or empty, so the entries a count promises beyond the end are all empty ones:
// entry 0 is still taken (a count of 0 means one entry), further ones are not, which keeps a
// damaged count from making millions of empty entries.
inline bool MoreEntries(const TTextFile& file, int64_t index) {
    return index == 0 || !file.AtEnd();
}

// Opens a project file and handles its version line: unless the first line is exactly
// "version2", reading starts again from the first line. ProjectTextFile does the same for
// the text of one held in memory, named `name` in messages.
std::unique_ptr<TTextFile> OpenProjectFile(const std::string& path);
std::unique_ptr<TTextFile> ProjectTextFile(std::string bytes, std::string name = "");

// The I/O error number for an errno value from opening `path`.
int IOErrorFromErrno(int err, const std::string& path);
