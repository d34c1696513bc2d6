// Sync-track files: the GNU Rocket editors' project files (`.rocket`, XML) and the player
// library's release files (one binary `.track` file per track).
//
// `.rocket` dialects read:
//   <sync rows="N"><tracks><track name="..."><key row="R" value="V" interpolation="I"/>...
//   <tracks rows="N"><track ...>...             (an older editor: no <sync> around it)
//   <rootElement><tracks rowsPerBeat= beatsPerMin= ...><group><track ...>...
//                                                (another editor: tracks in groups, the tempo)
// A key's attributes may come in any order; keys out of order are sorted; a track may be empty
// (`<track name="x"/>`). Bookmarks, loop marks, colours and folding are not read.
//
// `.track`: a 32-bit key count, then per key a 32-bit row, a 32-bit float value and one byte of
// interpolation, all little-endian.
//
// A damaged file gives no tracks and an error that names the file and the line (XML) or byte
// (`.track`) where the damage is; the caller keeps the tracks it had.
#pragma once

#include "player/core/sync_tracks.h"

#include <cstdint>
#include <string>
#include <vector>

// The project file of a demo folder, read when it is there.
inline constexpr char kSyncProjectFileName[] = "sync.rocket";
// No larger file is read: a real project of thousands of keys is well under 1 MB.
inline constexpr uint64_t kMaxSyncFileBytes = 64u << 20;

struct TSyncFile {
    bool Ok = false;
    std::string Error; // when not Ok: "sync.rocket:12: a key's row is not a whole number"
    std::vector<TSyncTrack> Tracks;
    bool HasTempo = false; // the file gave a tempo (rootElement's beatsPerMin and rowsPerBeat)
    TSyncTempo Tempo;
};

// The tracks of a `.rocket` file's text; `fileName` is for the error.
TSyncFile ParseRocketText(const std::string& text, const std::string& fileName);
// The keys of one track from a `.track` file's bytes.
TSyncFile ParseTrackBytes(const std::string& bytes, const std::string& fileName,
                          const std::string& trackName);
// A track as `.track` bytes.
std::string TrackBytes(const TSyncTrack& track);

// "sync_NAME.track", NAME with every byte other than a letter, a digit, '.', '_' or '/' written
// as '-' and two lowercase hex digits ("camera:rot.y" -> "sync_camera-3arot.y.track").
std::string TrackFileName(const std::string& trackName);

// Reads a file of the working directory: Found false when there is none; Ok as above.
struct TSyncFileRead {
    bool Found = false;
    TSyncFile File;
};
TSyncFileRead ReadRocketFile(const std::string& path);
TSyncFileRead ReadTrackFile(const std::string& trackName);
// Writes TrackFileName(track's name) through a temporary file renamed into place, so that a
// reader never sees half a file. False with `error` when it cannot.
bool WriteTrackFile(const TSyncTrack& track, std::string& error);
