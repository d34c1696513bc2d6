// The Tempo line of the data stack, to and from demo.toml's `tempo` key.
#include "player/core/project_tempo_line.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// The shortest decimal text that reads back as `value` ("120", "128.5").
std::string ShortestText(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

std::string TempoLine(double beatsPerMinute, int64_t rowsPerBeat) {
    return "Tempo " + ShortestText(beatsPerMinute) + "," + std::to_string(rowsPerBeat);
}

std::optional<TTempoKey> TempoKeyOf(const std::string& line) {
    const std::string prefix = "Tempo ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string rest = line.substr(prefix.size());
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string bpm = rest.substr(0, comma);
    const std::string rows = rest.substr(comma + 1);
    char* end = nullptr;
    const double beats = std::strtod(bpm.c_str(), &end);
    if (bpm.empty() || *end != '\0' || !(beats > 0 && beats <= kMaxTempoBpm) || rows.empty() ||
        rows.size() > 7 || rows[0] == '0' ||
        !std::all_of(rows.begin(), rows.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoll(rows) > kMaxRowsPerBeat) {
        return std::nullopt; // the key would not read
    }
    if (bpm != ShortestText(beats)) {
        return std::nullopt; // written another way: kept as a start-up line
    }
    return TTempoKey{bpm, rows};
}
