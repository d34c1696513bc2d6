/*
 * Formats the demo's title, position and current time with a caller-supplied frame rate as 8-bit
 * text, and re-encodes such text as UTF-8 in a separate, last step.
 */
#include "player/platform/title.h"

#include "player/core/demo.h"
#include "player/core/int_text.h"

#include <cmath>

int32_t FrameRate(int32_t frames) {
    // With a 100 ms period each frame counts for 10, so 6 frames give 60 and the rate moves in
    // steps of ten.
    return static_cast<int32_t>(std::nearbyint(frames * 1000.0 / kTitlePeriodMs));
}

std::string TitleText(const TDemo& demo, int32_t rate) {
    // The cut counts bytes, so it belongs before Utf8FromLatin1: afterwards it could split a
    // two-byte character.
    return "Quorin V1.0 " + demo.Title.substr(0, kMaxTitleBytes) + "   [" + IntToText(rate) +
           " FPS] " + "Time: " + IntToText(demo.Position) +
           " Real Time: " + IntToText(demo.CurrentTime());
}

std::string EditTitleText(const TDemo& demo, int32_t rate) {
    return "Quorin V1.0 " + demo.Title.substr(0, kMaxTitleBytes) + "   [" + IntToText(rate) +
           " FPS] " + "Time: " + IntToText(demo.Position) +
           " ticks Real Time: " + IntToText(demo.CurrentTime()) + " ms";
}

std::string Utf8FromLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Codes 0x80 to 0xFF take two bytes, the top two bits going in the first: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}
