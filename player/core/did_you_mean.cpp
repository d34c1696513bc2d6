#include "player/core/did_you_mean.h"

#include <algorithm>

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// One letter changed, added or left out, or two neighbours swapped.
bool OneEditApart(const std::string& a, const std::string& b) {
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) {
        return false;
    }
    size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) {
        ++i;
    }
    if (i == longer.size()) {
        return false; // the same
    }
    if (longer.size() == shorter.size()) {
        const bool swapped = i + 1 < longer.size() && longer[i] == shorter[i + 1] &&
                             longer[i + 1] == shorter[i] &&
                             longer.compare(i + 2, std::string::npos, shorter, i + 2) == 0;
        return swapped ||
               longer.compare(i + 1, std::string::npos, shorter, i + 1, std::string::npos) == 0;
    }
    return longer.compare(i + 1, std::string::npos, shorter, i, std::string::npos) == 0;
}

// "; did you mean 'x'?" for the first candidate that differs from `name` only in case, else
// for the first one letter away; empty when there is none.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (candidate != name && EqualNoCase(candidate, name)) {
            return "; did you mean '" + candidate + "'?";
        }
    }
    for (const std::string& candidate : candidates) {
        if (candidate != name && !candidate.empty() && OneEditApart(candidate, name)) {
            return "; did you mean '" + candidate + "'?";
        }
    }
    return "";
}
