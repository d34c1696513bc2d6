// A demo's sync tracks: the tempo of its `Tempo` line, the tracks of its files, the `$NAME`s of
// its command lines and the tracks its plug-ins ask for (the host services), for one demo.
//
// Tracks come from `sync.rocket` in the demo folder, or, when there is none, from one
// `sync_NAME.track` file per track the demo uses. A file that is damaged is told with its place
// and leaves the tracks of the last read of that file that worked in this run (none before).
//
// In a command line's argument text, `$NAME` (NAME: letters, digits, '_', '.', ':', '-') stands
// for the track's value at the frame's time, written as the shortest text that reads back as
// the same float. A `$` before a name that is no track stays as it is written. In edit mode
// every `$NAME` is a track, which reads 0 until a file or the editor gives it keys.
#pragma once

#include "player/core/check.h"
#include "player/core/sync_tracks.h"

#include <cstdint>
#include <string>
#include <vector>

class TDemo;

class TDemoSync {
public:
    TDemoSync();
    ~TDemoSync();
    TDemoSync(const TDemoSync&) = delete;
    TDemoSync& operator=(const TDemoSync&) = delete;

    TSyncTracks Tracks;
    // Where the tracks came from: "sync.rocket", "sync_NAME.track files", or empty for none.
    std::string Source;
    // The project-file line of the Tempo line in use (0: none, the tempo is 120 BPM, 8 rows a
    // beat, or sync.rocket's).
    int32_t TempoLine = 0;

    // Reads the tempo from the start-up commands, the tracks from the files of the working
    // directory and the `$NAME`s of every command line. Told on the way: damaged files. Made
    // before any plug-in starts, so that what the plug-ins ask for is known too.
    void Load(const TDemo& demo);

    // The tracks the demo uses, in the order it first used them: the `$NAME`s of its lines in
    // file order (those that are tracks), then what its plug-ins asked for.
    const std::vector<int32_t>& Used() const { return used_; }
    bool IsUsed(int32_t handle) const;
    // The handle of track `name` for a plug-in (the host's track_find): the track, made when no
    // file gives it, and marked as used. -1 for a name that cannot be a track.
    int32_t FindForPlugin(const std::string& name);

    // `text` with every `$NAME` of a track replaced by its value at `timeMs`.
    std::string Substitute(const std::string& text, double timeMs) const;

    // What the look over the demo finds: a malformed or misplaced Tempo line, `$NAME`s that
    // are no track. One warning per line and name.
    std::vector<TDemoWarning> Check(const TDemo& demo) const;
    // For --check: "tempo 150 BPM, 8 rows a beat (line 4); 3 tracks from sync.rocket: a, b,
    // c (no line or plug-in uses it)".
    std::string Summary() const;
    // Whether the demo has anything of sync: a Tempo line, a sync file, a track. A demo
    // without gets no Summary line.
    bool Present() const { return TempoLine > 0 || !fromTrackFiles_ || Tracks.Count() > 0; }

    // Makes these the tracks of the host services (QuorinHost.track_*); undone when this goes.
    void BindHost();

    // Changes with every TDemoSync made in this run: a demo that replaced another is told apart.
    uint64_t Serial() const { return serial_; }

private:
    void MarkUsed(int32_t handle);
    void ReadTrackFileFor(int32_t handle);

    std::vector<int32_t> used_;
    std::vector<uint8_t> usedFlags_;
    bool fromTrackFiles_ = true; // no sync.rocket: tracks come from their .track files
    bool tempoFromFile_ = false;
    uint64_t serial_;
};

// True for the bytes a track name used in a `$NAME` or asked for by a plug-in is made of.
bool IsTrackNameByte(char c);
// The names after each `$` of `text`, in order (a `$` with no name after it gives none).
std::vector<std::string> TrackNamesIn(const std::string& text);
// The shortest decimal text that reads back as `value`: "0.375", "1e+10", "-0".
std::string FloatText(float value);

// The tempo of a Tempo line's argument text ("150,8", "128.5", "150, 8"): beats per minute
// above 0, and optionally rows per beat, a whole number above 0 (8 without it); or "module":
// the tempo at the start of the demo's music when that is a tracker module (4 rows a beat, a
// row of the tracks on each row of the module). False when the text is no such tempo.
bool ParseTempo(const std::string& text, TSyncTempo& tempo);
