/*
 * Turns sync tracks into files and back, in two formats: an XML project that holds many tracks and
 * perhaps a tempo, and a small binary file with the keys of one track. The Read functions load a
 * whole file from disk and hand its content to ParseRocketText or ParseTrackBytes, which need no
 * disk access themselves; WriteTrackFile goes the other way through TrackBytes. A parser gives
 * back either a complete result with Ok set or just an Error that names the place, so a damaged
 * file never yields part of its tracks. TrackFileName ties a track to its file for both reading
 * and writing.
 */
#include "player/core/sync_files.h"

#include "common/file_read.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kKeyBytes = 9; // row, value, interpolation

// The line, from 1, of byte `offset` of `text`.
int64_t LineAt(const std::string& text, ptrdiff_t offset) {
    const auto end = text.begin() + std::clamp<ptrdiff_t>(offset, 0, std::ssize(text));
    return 1 + std::count(text.begin(), end, '\n');
}

// Starts from a new TSyncFile, so nothing that was read before the damage gets out with the error.
TSyncFile Damaged(const std::string& where, const std::string& what) {
    TSyncFile file;
    file.Error = where + ": " + what;
    return file;
}

// The whole text must be the number: "12x", " 12", "+12" and an empty text fail, and so does one
// too large for int64_t. Negative numbers pass, so callers check the range.
bool ParseInt(const char* text, int64_t& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && ptr != text;
}

bool ParseFloat(const char* text, double& value) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    // from_chars takes no leading plus sign, so it is skipped here. In return from_chars ignores
    // the locale, and the decimal sign is a point on every system.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && ptr != begin;
}

// The `tracks` element of a document in any dialect; empty when there is none.
pugi::xml_node TracksElement(const pugi::xml_node& root) {
    // An empty node has the name "", which matches neither case and gives an empty node back.
    const std::string name = root.name();
    if (name == "tracks") {
        return root;
    }
    if (name == "sync" || name == "rootElement") {
        return root.child("tracks");
    }
    return {};
}

// Reads the keys of one <track>; false with `error` at the damaged key.
bool ReadKeys(const pugi::xml_node& track, const std::string& text, const std::string& fileName,
              std::vector<TSyncKey>& keys, std::string& error) {
    for (const pugi::xml_node& key : track.children("key")) {
        const std::string where = fileName + ":" + std::to_string(LineAt(text, key.offset_debug()));
        const pugi::xml_attribute row = key.attribute("row");
        const pugi::xml_attribute value = key.attribute("value");
        const pugi::xml_attribute interpolation = key.attribute("interpolation");
        int64_t rowValue = 0;
        double keyValue = 0;
        int64_t kind = 0;
        // The upper limit is checked while the row is still 64 bits wide: 2147483648 is refused
        // here, where the cast below would change it.
        if (!row || !ParseInt(row.value(), rowValue) || rowValue < 0 || rowValue > INT32_MAX) {
            error = where + ": a key of track '" + track.attribute("name").value() +
                    "' has no row that is a whole number from 0 (row=\"" + row.value() + "\")";
            return false;
        }
        if (!value || !ParseFloat(value.value(), keyValue)) {
            error = where + ": the key at row " + std::to_string(rowValue) + " of track '" +
                    track.attribute("name").value() + "' has no value that is a number (value=\"" +
                    value.value() + "\")";
            return false;
        }
        // A key without the attribute is accepted and keeps kind 0, step; only an attribute that
        // is there and wrong is an error.
        if (interpolation && (!ParseInt(interpolation.value(), kind) || kind < 0 ||
                              kind >= kSyncInterpolationCount)) {
            error = where + ": the key at row " + std::to_string(rowValue) + " of track '" +
                    track.attribute("name").value() +
                    "' has an interpolation other than 0 (step), 1 (linear), 2 (smooth) or 3 "
                    "(ramp): \"" +
                    interpolation.value() + "\"";
            return false;
        }
        // Keys are added in file order, with no check here for sorting or for two keys on one row.
        keys.push_back({static_cast<int32_t>(rowValue), static_cast<float>(keyValue),
                        static_cast<uint8_t>(kind)});
    }
    return true;
}

// Lowest byte first, unlike the editor's network messages: 3A 05 00 00 is 1338. The caller makes
// sure that four bytes stand at `at`.
uint32_t LoadU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void StoreU32(std::string& bytes, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

TSyncFile ParseRocketText(const std::string& text, const std::string& fileName) {
    pugi::xml_document document;
    // load_buffer parses a copy, so `text` stays unchanged and LineAt can count its lines for
    // later errors.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        return Damaged(fileName + ":" + std::to_string(LineAt(text, parsed.offset)),
                       std::string("not well-formed XML: ") + parsed.description());
    }
    const pugi::xml_node root = document.document_element();
    const pugi::xml_node tracks = TracksElement(root);
    if (!tracks) {
        return Damaged(fileName + ":" + std::to_string(LineAt(text, root.offset_debug())),
                       "no <tracks> under <" + std::string(root.name()) +
                           ">: not a sync-track project (<sync>, <tracks> or <rootElement>)");
    }
    TSyncFile file;
    const pugi::xml_attribute bpm = tracks.attribute("beatsPerMin");
    const pugi::xml_attribute rpb = tracks.attribute("rowsPerBeat");
    // The tempo may be left out, but one attribute without the other is an error.
    if (bpm || rpb) {
        double beats = 0;
        int64_t rows = 0;
        // !(beats > 0) also catches "nan", which ParseFloat accepts and which `beats <= 0` would
        // let through; the upper limit catches "inf".
        if (!bpm || !rpb || !ParseFloat(bpm.value(), beats) || !(beats > 0) || beats > 1e6 ||
            !ParseInt(rpb.value(), rows) || rows <= 0 || rows > 1000000) {
            return Damaged(fileName + ":" + std::to_string(LineAt(text, tracks.offset_debug())),
                           std::string("the tempo is beatsPerMin=\"") + bpm.value() +
                               "\" rowsPerBeat=\"" + rpb.value() +
                               "\": both must be numbers above 0, the rows a whole number");
        }
        file.HasTempo = true;
        file.Tempo = {beats, static_cast<int32_t>(rows)};
    }
    // Tracks stand right under <tracks>, or in <group> elements (of groups) under it.
    std::string error;
    // The search goes down to any depth. Tracks keep document order, and two of the same name are
    // both added.
    for (const pugi::xpath_node& found : tracks.select_nodes(".//track")) {
        const pugi::xml_node track = found.node();
        const pugi::xml_attribute name = track.attribute("name");
        if (!name || name.value()[0] == '\0') {
            return Damaged(fileName + ":" + std::to_string(LineAt(text, track.offset_debug())),
                           "a track without a name");
        }
        std::vector<TSyncKey> keys;
        if (!ReadKeys(track, text, fileName, keys, error)) {
            // A fresh object drops the tempo and the tracks already gathered in `file`.
            TSyncFile damaged;
            damaged.Error = error;
            return damaged;
        }
        file.Tracks.emplace_back(name.value());
        file.Tracks.back().SetKeys(std::move(keys));
    }
    file.Ok = true;
    return file;
}

// The bytes are a key count followed by 9 bytes for each key. The format holds no name, so the
// caller supplies it.
TSyncFile ParseTrackBytes(const std::string& bytes, const std::string& fileName,
                          const std::string& trackName) {
    if (bytes.size() < 4) {
        return Damaged(fileName, "shorter (" + std::to_string(bytes.size()) +
                                     (bytes.size() == 1 ? " byte" : " bytes") +
                                     ") than its key count");
    }
    const uint64_t count = LoadU32(bytes, 0);
    // Comparing the count with the keys that fit keeps the reads below in bounds, and a damaged
    // count from reserving gigabytes. 22 bytes have room for (22 - 4) / 9 = 2 keys. Bytes after
    // the counted keys are ignored.
    const uint64_t room = (bytes.size() - 4) / kKeyBytes;
    if (count > room) {
        return Damaged(fileName, "says " + std::to_string(count) + " keys, but its " +
                                     std::to_string(bytes.size()) + " bytes hold " +
                                     std::to_string(room));
    }
    std::vector<TSyncKey> keys;
    keys.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        // Key 1 starts at byte 13, with its row at 13, its value at 17 and its interpolation at
        // 21.
        const size_t at = 4 + k * kKeyBytes;
        const uint32_t row = LoadU32(bytes, at);
        const uint32_t valueBits = LoadU32(bytes, at + 4);
        const auto kind = static_cast<uint8_t>(bytes[at + 8]);
        if (row > INT32_MAX || kind >= kSyncInterpolationCount) {
            return Damaged(fileName + ": byte " + std::to_string(at),
                           "key " + std::to_string(k) + " has row " + std::to_string(row) +
                               " and interpolation " + std::to_string(kind) +
                               " (0 to 3 are known)");
        }
        float value = 0;
        std::memcpy(&value, &valueBits, sizeof value);
        keys.push_back({static_cast<int32_t>(row), value, kind});
    }
    TSyncFile file;
    file.Ok = true;
    file.Tracks.emplace_back(trackName);
    file.Tracks.back().SetKeys(std::move(keys));
    return file;
}

// Must write the fields in the order and widths that ParseTrackBytes reads. A track without keys
// gives just the four bytes of a zero count.
std::string TrackBytes(const TSyncTrack& track) {
    std::string bytes;
    bytes.reserve(4 + track.Keys().size() * kKeyBytes);
    StoreU32(bytes, static_cast<uint32_t>(track.Keys().size()));
    for (const TSyncKey& key : track.Keys()) {
        StoreU32(bytes, static_cast<uint32_t>(key.Row));
        uint32_t valueBits = 0;
        std::memcpy(&valueBits, &key.Value, sizeof valueBits);
        StoreU32(bytes, valueBits);
        bytes += static_cast<char>(key.Interpolation);
    }
    return bytes;
}

// "cam:x" becomes "sync_cam-3ax.track". A '-' in the name is itself written as "-2d", so each '-'
// in the result starts an escape and two different names cannot give the same one. '/' is kept as
// it is, which lets ReadTrackFile and WriteTrackFile find it and refuse the name.
std::string TrackFileName(const std::string& trackName) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = "sync_";
    for (const char c : trackName) {
        // Bytes from 0x80 up would be negative in a signed char, and the shift below would then
        // index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' ||
                           byte == '/';
        if (plain) {
            name += c;
        } else {
            name += '-';
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    return name + ".track";
}

TSyncFileRead ReadRocketFile(const std::string& path) {
    TSyncFileRead read;
    std::string text;
    const TFileRead result = ReadWholeFile(path, kMaxSyncFileBytes, text);
    if (result.status == TFileStatus::NotFound) {
        return read;
    }
    // Set before the status check: a file that is there but cannot be read counts as found and
    // carries an Error, so the caller can tell it from a missing one.
    read.Found = true;
    if (result.status != TFileStatus::Ok) {
        read.File.Error = path + ": " + FileReadProblem(result, kMaxSyncFileBytes);
        return read;
    }
    read.File = ParseRocketText(text, path);
    return read;
}

TSyncFileRead ReadTrackFile(const std::string& trackName) {
    TSyncFileRead read;
    const std::string path = TrackFileName(trackName);
    if (path.find('/') != std::string::npos) {
        // The caller sees the same result as for a missing file, without an error.
        return read; // a track file stays in the demo folder
    }
    std::string bytes;
    const TFileRead result = ReadWholeFile(path, kMaxSyncFileBytes, bytes);
    if (result.status == TFileStatus::NotFound) {
        return read;
    }
    read.Found = true;
    if (result.status != TFileStatus::Ok) {
        read.File.Error = path + ": " + FileReadProblem(result, kMaxSyncFileBytes);
        return read;
    }
    read.File = ParseTrackBytes(bytes, path, trackName);
    return read;
}

// Writes a ".part" file beside the target and renames it over the old one, so a failure halfway
// leaves the earlier track file as it was. On false, `error` says what went wrong.
bool WriteTrackFile(const TSyncTrack& track, std::string& error) {
    const std::string path = TrackFileName(track.Name());
    if (path.find('/') != std::string::npos) {
        error = "track '" + track.Name() +
                "' is not written: a '/' in its name leads out of the "
                "demo folder";
        return false;
    }
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const std::string bytes = TrackBytes(track);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. It
    // is called after a short write too, so that the file does not stay open.
    const bool closed = std::fclose(file) == 0;
    // The order matters: rename runs only when both the write and the close worked, so an
    // incomplete file never replaces a good one.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
