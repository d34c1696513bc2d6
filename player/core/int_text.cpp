/*
 * Formats whole numbers and milliseconds as text without floating point.
 */
#include "player/core/int_text.h"

#include <cstdio>

std::string IntToText(int32_t value) {
    return std::to_string(value);
}

std::string SecondsText(int64_t ms) {
    // Negated as unsigned because the lowest int64_t has no positive counterpart.
    const uint64_t magnitude = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%03llu", ms < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned long long>(magnitude % 1000));
    return text;
}
