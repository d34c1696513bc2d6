// What a capture writes into its folder, and the care taken of it: the names of the frames and
// videos, the removal of what an earlier capture left there, and files that appear whole or not
// at all (written under a temporary name, then renamed).
//
// A capture's own files, and the only files it ever removes:
//   frame_000042.png          frame 42 (six digits at least)
//   demo.mp4                  the video of a whole capture, with its music
//   part_000000-000149.mp4    the silent video of the frames 0 to 149 of a range capture
//   any of these + ".tmp"     one being written; demo.mp4 also has demo.mp4.video.tmp (the
//                             picture before the music is added) and demo.mp4.parts.tmp (the
//                             list of parts being joined)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// "frame_000042.png".
std::string FrameFileName(int64_t index);
// "part_000000-000149.mp4": the video of frames `first` to `last`.
std::string PartFileName(int64_t first, int64_t last);
inline constexpr char kVideoFileName[] = "demo.mp4";
inline constexpr char kTemporarySuffix[] = ".tmp";

// The frame number of a frame's file name, exactly as FrameFileName writes it; false for any
// other name.
bool ParseFrameFileName(const std::string& name, int64_t& index);
// The frames of a part's file name, exactly as PartFileName writes it; false for any other.
bool ParsePartFileName(const std::string& name, int64_t& first, int64_t& last);

// What RemoveStaleCaptureFiles removed.
struct TStaleFiles {
    int64_t frames = 0;           // frame files, finished or not
    int64_t parts = 0;            // part videos, finished or not
    int64_t videos = 0;           // demo.mp4: 0 or 1
    int64_t temporary = 0;        // other files being written when an earlier capture stopped
    std::string Describe() const; // "12 frames and demo.mp4", or "" when nothing was removed
};

// True when a capture of frames `first` to `last` (inclusive) replaces the file `name` or makes
// it stale, as RemoveStaleCaptureFiles says.
bool ReplacedByCapture(const std::string& name, int64_t first, int64_t last);

// Removes from `folder` the files that a capture of frames `first` to `last` (inclusive) would
// replace or make stale: the frames in that range and the parts that overlap it, finished or
// not, and demo.mp4 with its temporary files. Nothing else in the folder is touched. False, with
// `error` naming the file, when one cannot be removed.
bool RemoveStaleCaptureFiles(const std::filesystem::path& folder, int64_t first, int64_t last,
                             TStaleFiles& removed, std::string& error);

// Writes `size` bytes to `path` under the name path + ".tmp", then renames it to `path`: the
// file appears whole or not at all. On failure (a full disk, a folder that cannot be written)
// nothing of it is left, and `error` says why.
bool WriteFileWhole(const std::filesystem::path& path, const uint8_t* data, size_t size,
                    std::string& error);
