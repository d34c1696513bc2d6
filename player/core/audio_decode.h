// The soundtrack decoded to plain data once: mono samples at the mixer's rate (44100 Hz), and
// for a tracker module where its order, pattern and row change.
//
// The file's first bytes choose the decoder, never its name: Ogg Vorbis, FLAC, Opus and WAV go
// through libsndfile, MP3 through libmpg123 (as the mixer plays it), and at another rate than
// 44100 Hz through libsamplerate; MOD, S3M, XM and IT through libopenmpt with its default
// rendering (the way the player plays them). Stereo is mixed to mono as the mean of the
// channels. Nothing here plays sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The rate of every decoded soundtrack, in Hz: the mixer's.
inline constexpr int32_t kSoundtrackRate = 44100;
// Longer soundtracks are cut there (an endless module, a broken length).
inline constexpr int64_t kMaxSoundtrackSeconds = 4 * 60 * 60;

// Where a module stands from sample `firstSample` on (at kSoundtrackRate).
struct TModuleRow {
    int64_t firstSample = 0;
    int32_t order = 0;
    int32_t pattern = 0;
    int32_t row = 0;
    int32_t speed = 0; // ticks a row
    double tempo = 0;  // the module's tempo (beats a minute at 6 ticks a row and 4 rows a beat)
};

struct TDecodedSoundtrack {
    std::vector<float> mono; // -1 to 1, kSoundtrackRate samples a second
    bool module = false;
    std::vector<TModuleRow> rows; // a module's positions in time order; empty for others
};

// Decodes the file at `hostPath`. False with `error` saying why (no sound format it knows, a
// damaged file). `cancel`, when given and set, ends the work early (false, error "cancelled").
bool DecodeSoundtrack(const std::string& hostPath, TDecodedSoundtrack& out, std::string& error,
                      const std::atomic<bool>* cancel = nullptr);

// The module's position at `sample` (the last change at or before it); false for no module.
bool ModuleRowAt(const TDecodedSoundtrack& soundtrack, int64_t sample, TModuleRow& row);

// A module file's tempo at its start as a beat of 4 rows: at speed s and tempo T a row lasts
// 2.5 s / T * s, so 6 T / s beats a minute keep one row of the beat on each of the module's rows.
// False for a file that is no module, or no module the library reads.
bool ModuleStartTempo(const std::string& hostPath, double& beatsPerMinute, int32_t& rowsPerBeat);

// The length of the soundtrack in the file at `hostPath` in samples at kSoundtrackRate: what
// DecodeSoundtrack gives, told without decoding where the library knows it (libmpg123's count
// after a scan of the frames, libsndfile's frame count, libopenmpt's duration), cut at
// kMaxSoundtrackSeconds. -1 with `error` saying why when the file cannot be read.
int64_t SoundtrackLength(const std::string& hostPath, std::string& error);

// A module file's length in ms as the module library plays it once; -1 for a file that is no
// module, or no module the library reads.
int64_t ModuleLengthMs(const std::string& hostPath);
