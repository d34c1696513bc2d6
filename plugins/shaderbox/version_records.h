// Edit mode's records of shader versions, kept between runs in the user's cache folder
// ($XDG_CACHE_HOME/quorin/shaderbox, by default ~/.cache/quorin/shaderbox), never in the demo
// folder. Per shader file (named by a hash of its resolved absolute path) there are at most two
// records: NAME.trying, the version being drawn for the first time, and NAME.good, the last
// version that drew a frame that finished, with its source. A record is a few text lines:
//
//     quorin shaderbox version record 1
//     path /the/shader/file/as/resolved
//     trying HASH SIZE            or    good HASH SIZE, then the SIZE bytes of the source
//     run PID START               (trying: the process, with its start time, that wrote it)
//
// HASH is 64-bit FNV-1a of the content, in hexadecimal. A record that does not read back exactly
// (another path, a short or damaged file) is no record. Records are written whole: into a new
// file of a unique name beside it (made exclusively, so that no file or link standing there is
// written through), then renamed into place. No GL here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shaderbox {

struct TVersionId {
    uint64_t hash = 0;
    uint64_t size = 0;
    bool operator==(const TVersionId&) const = default;
};

// The version a shader's content is.
TVersionId VersionOf(std::string_view source);

struct TVersionRecords {
    std::optional<TVersionId> trying;
    // The trying record is this process's: edit mode loads the demo again (a fresh copy of the
    // plug-in) while the copy before it is still trying a version.
    bool tryingHere = false;
    std::optional<TVersionId> good;
    std::string goodSource; // the good version's source
};

// The records' folder (absolute). Empty, with `why` set, when neither XDG_CACHE_HOME nor HOME
// names an absolute folder. The folder is not made here.
std::string RecordFolder(std::string& why);

// `hostPath` with every link resolved, absolute; as written, made absolute, when it does not
// resolve. Empty when the result cannot name a record (a line end in it).
std::string RecordPath(const std::string& hostPath);

// What the folder holds for the shader file `path` (a RecordPath).
TVersionRecords ReadRecords(const std::string& folder, const std::string& path);

// Writes the trying record of `path`, making the folder (mode 0700) when needed. False with
// `error` set when it cannot.
bool WriteTrying(const std::string& folder, const std::string& path, TVersionId version,
                 std::string& error);

// Writes the good record of `path` with `source` and drops its trying record. False with
// `error` set when it cannot.
bool WriteGood(const std::string& folder, const std::string& path, TVersionId version,
               const std::string& source, std::string& error);

} // namespace shaderbox
