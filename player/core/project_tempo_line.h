// The data-stack line that demo.toml's `tempo` key stands for: "Tempo BPM,ROWS", as the Tempo
// verb reads it. The reader turns the key into the line; the writer turns the first line of the
// data stack back into the key only where that reads back as the same line, and keeps any other
// Tempo line as a start-up command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The largest tempo the `tempo` key takes: bpm above 0 and up to kMaxTempoBpm, rows_per_beat a
// whole number from 1 to kMaxRowsPerBeat.
inline constexpr double kMaxTempoBpm = 100000;
inline constexpr int64_t kMaxRowsPerBeat = 1000000;

// The `tempo` key's values as demo.toml writes them: bpm = Bpm, rows_per_beat = RowsPerBeat.
struct TTempoKey {
    std::string Bpm;
    std::string RowsPerBeat;
};

// "Tempo 120,8": the beats per minute in their shortest decimal text ("128.5", never "128.50").
std::string TempoLine(double beatsPerMinute, int64_t rowsPerBeat);

// The key that gives `line` back exactly through TempoLine, or none: a line that is no Tempo
// line, whose tempo the key cannot hold, or that is written another way ("Tempo 120, 8").
std::optional<TTempoKey> TempoKeyOf(const std::string& line);
