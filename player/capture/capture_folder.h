// The capture folder and who owns what in it. A capture only ever removes files that a capture
// wrote, and never works in a folder another capture is writing the same frames into:
//
// - The list. `.quorin-capture` names every file a capture wrote into the folder, one name a
//   line, noted before the file is written. A name covers the file and its unfinished forms
//   (the name + ".tmp", demo.mp4's ".video.tmp" and ".parts.tmp"). A later capture removes what
//   it replaces only when the list names it; a file by a capture's name that the list does not
//   name is someone else's, and the capture refuses to start rather than write over it.
// - A folder without a list (one written before the list existed) is taken as a capture's when
//   everything in it is what one capture, or ranges of one, would have written
//   (LooksLikeAnEarlierCapture); else its files by a capture's names are someone else's.
// - The lock. `.quorin-capture.lock` carries a lock on the frames a capture writes (a byte
//   range per frame, so ranges of one capture, such as a cluster's tasks, can be captured into
//   one folder side by side); a whole capture locks every frame. A second capture of frames
//   that are taken is refused at once. The processes of a capture shared among processes use
//   their parent's lock, handed down as a descriptor.
#pragma once

#include "player/capture/capture_files.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

inline constexpr char kCaptureListFileName[] = ".quorin-capture";
inline constexpr char kCaptureLockFileName[] = ".quorin-capture.lock";
// The environment variable naming the descriptor of a parent capture's lock.
inline constexpr char kCaptureLockVariable[] = "QUORIN_CAPTURE_LOCK_FD";
// The last frame of a capture that ends wherever the demo ends.
inline constexpr int64_t kNoLastFrame = INT64_MAX;

// Exit codes of TCaptureFolder::Open, after those of sysexits.h: the folder cannot be made, or
// holds someone else's file where the capture writes (EX_CANTCREAT); another capture is writing
// these frames there now (EX_TEMPFAIL: try again later).
inline constexpr int kCaptureFolderRefusedExitCode = 73;
inline constexpr int kFolderInUseExitCode = 75;

// True for the names a capture writes: frames, part videos, demo.mp4, and those being written.
bool IsCaptureFileName(const std::string& name);
// The name a list line covers `name` with: `name` without its unfinished suffix.
std::string CoveringName(const std::string& name);

// True when `names` (the whole content of a folder that has no list) can only be what captures
// of one demo wrote: nothing but capture file names; the frames and the parts' frames make one
// unbroken run, which starts at frame 0 or at the first frame of a part video; demo.mp4 only
// with a run from frame 0. A lone demo.mp4, or frames that start elsewhere, are not taken.
bool LooksLikeAnEarlierCapture(const std::vector<std::string>& names);

// The names a list file holds (comment lines and blank lines left out).
std::set<std::string> ParseCaptureList(const std::string& text);

class TCaptureFolder {
public:
    TCaptureFolder() = default;
    // Closes the descriptors; the lock goes with the last process holding it.
    ~TCaptureFolder();
    TCaptureFolder(const TCaptureFolder&) = delete;
    TCaptureFolder& operator=(const TCaptureFolder&) = delete;

    // Makes `folder` (absolute), locks frames `first` to `last` (kNoLastFrame: all from
    // `first` on) in it, refuses someone else's files among those the capture replaces, and
    // removes the rest of them (counted in `removed`). `inheritedLock`: a descriptor of the
    // folder's lock file that a parent capture holds the lock with, or -1. Returns 0, or an
    // exit code with `error` saying why: kCaptureFolderRefusedExitCode, kFolderInUseExitCode, or 74
    // when a file cannot be removed or the list cannot be written. A folder where nothing can
    // be written is opened without a lock: nothing can change there, and the first frame's
    // write says so.
    int Open(const std::filesystem::path& folder, int64_t first, int64_t last, int inheritedLock,
             TStaleFiles& removed, std::string& error);

    // Notes the file `name` of the folder as written by this capture, before it is written: a
    // later capture may replace it. Safe from any thread. False, with `error`, when the list
    // cannot be written.
    bool Note(const std::string& name, std::string& error) const;

    // The lock's descriptor, to hand to the processes of this capture; -1 without a lock.
    int LockDescriptor() const { return lock_; }

private:
    int Lock(int64_t first, int64_t last, int inheritedLock, std::string& error);

    std::filesystem::path folder_;
    int lock_ = -1;
    int list_ = -1;
};
