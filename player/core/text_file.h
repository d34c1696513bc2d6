// Reading demo project files and plug-in method lists.
//
// Both are 8-bit text. A line ends with CR LF or LF; a CR that no LF follows is dropped from a
// text line. A byte 0x1A ends the file wherever it stands. Reading past the end is no error: an
// integer reads as 0, a text line as empty.
//
// Failures to open or read a file, and a malformed integer, are fatal errors: the reader throws
// TIOError with the I/O error number (2 file not found, 3 path not found, 5 access denied,
// 100 read error, 106 invalid number). The player's top level shows "I/O error N" in a box
// captioned "Error" and ends the process with N as its exit code (common/message.h).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// A file the demo cannot do without could not be read. what() is the text the player shows:
// "I/O error N".
class TIOError : public std::runtime_error {
public:
    explicit TIOError(int code)
        : std::runtime_error("I/O error " + std::to_string(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// An open text file, held in memory from its first byte to its end (or to the first 0x1A).
class TTextFile {
public:
    // Opens `path` (mapped through HostPath); any failure throws TIOError.
    static std::unique_ptr<TTextFile> Open(const std::string& path);
    // A file made from bytes in memory, for tests and fuzzing.
    static std::unique_ptr<TTextFile> FromBytes(std::string bytes);

    bool AtEnd() const { return pos_ >= data_.size(); }
    // Goes back to the first byte, as reopening the file would.
    void Rewind() { pos_ = 0; }

    // The line, counted from 1, that the next byte belongs to; after a reading error, the line
    // on which the reader stopped. For messages that point at the place.
    int32_t Line() const;

    // Byte access for the two readers below.
    int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(data_[pos_]); }
    int Get() { return AtEnd() ? -1 : static_cast<unsigned char>(data_[pos_++]); }

private:
    explicit TTextFile(std::string data);
    std::string data_;
    size_t pos_ = 0;
};

// Skips every byte <= 0x20, takes the following run of bytes > 0x20 as a signed 32-bit integer
// (decimal, or hexadecimal after "$", "x" or "0x"), then skips the rest of that line.
// 0 at the end of the file; a run that is no valid integer throws TIOError 106.
int32_t ReadInteger(TTextFile& file);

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
// "version2", reading starts again from the first line.
std::unique_ptr<TTextFile> OpenProjectFile(const std::string& path);

// The I/O error number for an errno value from opening `path`.
int IOErrorFromErrno(int err, const std::string& path);
