/*
 * Turns the text of a method's arguments into typed values and keeps no state between calls.
 * SplitFields cuts the text at its commas, and each other public function judges one field on its
 * own. Keywords match in any case, while picture and buffer names keep the case they were written
 * in.
 */
#include "arguments.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace shaderbox {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The prefix has to be given in lower case, since only the text is lowered before the comparison.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

} // namespace

// Empty fields are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::optional<double> ParseNumber(const std::string& field) {
    if (field.empty()) {
        return std::nullopt;
    }
    const char* begin = field.c_str();
    if (*begin == '+') {
        ++begin; // from_chars takes no plus sign
    }
    double value = 0;
    const char* end = field.c_str() + field.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Reading must stop at the field's very end, so "1.5x" is refused. from_chars also accepts
    // "inf" and "nan", which isfinite turns away.
    if (error != std::errc{} || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

TChannelSource ParseChannelSource(const std::string& field) {
    const std::string word = Lower(field);
    if (word == "frame") {
        return {TSourceKind::Frame, ""};
    }
    if (word == "previous") {
        return {TSourceKind::Previous, ""};
    }
    if (word == "audio") {
        return {TSourceKind::Audio, ""};
    }
    if (word == "none" || word.empty()) {
        return {TSourceKind::None, ""};
    }
    if (StartsWithNoCase(field, "buffer:")) {
        return {TSourceKind::Buffer, field.substr(7)};
    }
    return {TSourceKind::Picture, field};
}

std::optional<TBlend> ParseBlend(const std::string& field) {
    const std::string word = Lower(field);
    if (word == "replace") {
        return TBlend::Replace;
    }
    if (word == "add") {
        return TBlend::Add;
    }
    if (word == "alpha") {
        return TBlend::Alpha;
    }
    return std::nullopt;
}

bool IsLibraryShader(const std::string& file, std::string& libraryName) {
    if (!StartsWithNoCase(file, "post:")) {
        return false;
    }
    // Unlike buffer names, library names are lowered, so "Post:Glow" gives "glow".
    libraryName = Lower(file.substr(5));
    return true;
}

} // namespace shaderbox
