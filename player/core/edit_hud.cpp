/*
 * Turns the state of a demo and its playback, which it only reads, into toned lines of text.
 * HudLines builds them top to bottom: state lines pass through HudText and stay whole, while notes
 * and messages pass through HudText and then Wrapped. That order matters, because HudText changes
 * lengths: an escaped byte becomes four characters, and a two-byte Latin-1 character becomes one.
 * Nothing is kept between calls.
 */
#include "player/core/edit_hud.h"

#include "player/core/int_text.h"
#include "player/core/timeline.h"

#include <algorithm>
#include <cmath>

namespace {

std::string LoopLine(const TLoop& loop) {
    const std::string state = loop.On ? "on" : "off";
    // A negative end stands for one not set yet, so it must be caught before it is printed as a
    // time.
    if (loop.EndMs < 0) {
        return "loop " + state + ": from " + SecondsText(loop.StartMs) +
               " s, no end set (O sets it)";
    }
    const std::string span =
        "loop " + SecondsText(loop.StartMs) + " - " + SecondsText(loop.EndMs) + " s, " + state;
    return loop.Valid() ? span : span + ": the end must come after the start";
}

// BlockAt gives -1 where no block covers the position, which must be ruled out before the result
// indexes Blocks(). Block limits are in ticks of 6.25 ms: a start of 1600 becomes 10000 ms and
// shows as 10.000.
std::string LayerLine(const TDemoLayer& layer, int32_t position) {
    const std::string name = layer.LayerName.empty() ? "(no name)" : layer.LayerName;
    const int32_t index = layer.BlockAt(position);
    if (index == -1) {
        return "  " + name + ": -";
    }
    const TDemoBlock& block = layer.Blocks()[index];
    return "  " + name + ": block " + std::to_string(index) + ", " +
           SecondsText(TicksToMs(block.StartPos)) + " - " + SecondsText(TicksToMs(block.EndPos)) +
           " s";
}

// `text` in lines of at most kHudColumns characters, broken at the last space that fits (or
// within a word that does not fit); every line indented by `margin`, the lines after the
// first by two spaces more.
std::vector<std::string> Wrapped(const std::string& text, const std::string& margin = "") {
    std::vector<std::string> lines;
    std::string rest = text;
    std::string indent = margin;
    while (indent.size() + rest.size() > kHudColumns) {
        // The indent must stay shorter than kHudColumns, or this unsigned subtraction wraps round.
        // With the margins used here, none or two spaces, the room is 106 to 110 characters.
        const size_t room = kHudColumns - indent.size();
        // The search includes index `room` itself, since a space there is dropped and the piece
        // before it fits exactly: 120 characters with a space at 110 give a line of 110 and a rest
        // of 9.
        size_t cut = rest.rfind(' ', room);
        // A cut at 0 would give an empty line for a leading space, so the text is cut at full
        // width instead.
        if (cut == std::string::npos || cut == 0) {
            cut = room;
        }
        lines.push_back(indent + rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
        indent = margin + "  ";
    }
    lines.push_back(indent + rest);
    return lines;
}

// The order decides when several states hold: the end goes before a pause, and a pause before a
// missing demo.
std::string PlaybackState(const TDemo& demo, const TPlayback& playback) {
    if (playback.AtEnd()) {
        return "at the end (Exit): Space plays from " + SecondsText(playback.RestartMs()) + " s";
    }
    if (playback.Paused()) {
        return "paused";
    }
    return demo.ProjectLoaded ? "playing" : "waiting for a demo that loads";
}

// The length of the UTF-8 sequence that starts at `at`, when it is a whole, shortest one for
// a code point; 0 otherwise. `codePoint` is what it encodes.
size_t Utf8Sequence(const std::string& text, size_t at, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms of ASCII, and leads above F4 would pass U+10FFFF,
    // so neither is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 = 0xE9.
    // `codePoint` is written even when the sequence is then refused, so a caller must look at the
    // length first.
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // `least` refuses overlong forms: E0 80 A9 decodes to 0x29, below the 0x800 that three bytes
    // are for. The upper limit is still needed for lead F4, as F4 90 80 80 gives 0x110000.
    return codePoint >= least && codePoint <= 0x10FFFF && !surrogate ? length : 0;
}

void AppendEscape(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The plug-ins' notes under their heading, at most kHudMaxNotes of them.
void AddNotes(std::vector<THudLine>& lines, const std::vector<std::string>& notes) {
    if (notes.empty()) {
        return;
    }
    lines.push_back({"notes of plug-ins", THudTone::Quiet});
    // The limit counts notes, not lines, so a wrapped note may take several. Of 11 notes, 8 are
    // shown and the last line says 3 more.
    const size_t shown = std::min(notes.size(), kHudMaxNotes);
    for (size_t i = 0; i < shown; ++i) {
        for (std::string& line : Wrapped(HudText(notes[i]), "  ")) {
            lines.push_back({std::move(line), THudTone::Plain});
        }
    }
    if (notes.size() > shown) {
        lines.push_back(
            {"  ... and " + std::to_string(notes.size() - shown) + " more", THudTone::Quiet});
    }
}

} // namespace

// The result is Latin-1, one byte to a character, and must not pass through here again: a final
// byte E9 made from U+00E9 would be taken for broken UTF-8 and come out as an escape.
std::string HudText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = byte >= 0x80 ? Utf8Sequence(text, i, codePoint) : 0;
        // U+0080 to U+009F are valid UTF-8 but control characters, so they are escaped as well.
        if (length > 0 && codePoint >= 0xA0 && codePoint <= 0xFF) {
            out += static_cast<char>(codePoint); // the font's Latin-1 glyph
        } else {
            // A whole sequence outside Latin-1 is escaped byte by byte, so E2 82 AC gives
            // "\xE2\x82\xAC". Length 0 counts as one byte here and in the step below, without
            // which the loop would never move on.
            for (size_t k = 0; k < std::max<size_t>(length, 1); ++k) {
                AppendEscape(out, static_cast<unsigned char>(text[i + k]));
            }
        }
        i += std::max<size_t>(length, 1);
    }
    return out;
}

std::vector<THudLine> HudLines(const TDemo& demo, const TPlayback& playback,
                               const THudFacts& facts) {
    std::vector<THudLine> lines;
    const auto add = [&lines](const std::string& text, THudTone tone) {
        lines.push_back({HudText(text), tone});
    };
    add(SecondsText(demo.CurrentTime()) + " s   position " + IntToText(demo.Position) + "   " +
            IntToText(facts.FramesPerSecond) + " FPS   " + PlaybackState(demo, playback),
        THudTone::Plain);
    const TLoop& loop = playback.Loop();
    // A loop that is on but not valid is as quiet as one that is off.
    add(LoopLine(loop), loop.On && loop.Valid() ? THudTone::Plain : THudTone::Quiet);
    add(std::string("clock: ") +
            (playback.ClockSource() == TClockSource::Music ? "music" : "ticks"),
        THudTone::Quiet);
    for (const std::string& line : facts.Sync) {
        add(line, THudTone::Quiet);
    }
    add(facts.LoadState, THudTone::Quiet);

    // Without a project the demo still has its one "Untitled" layer, which this test keeps off the
    // display.
    if (demo.ProjectLoaded) {
        // The layers that run here first, in their order, then the others while there is room.
        std::vector<int32_t> running;
        std::vector<int32_t> idle;
        // Count() is used as the index of the last layer, hence the one added.
        const int32_t count = demo.Layers->Count() + 1;
        // No layer runs in the first 250 ms, whatever its blocks cover.
        const bool layersRun = LayersRunAt(demo.Position);
        for (int32_t i = 0; i < count; ++i) {
            // In the first 250 ms even a covered layer goes to `idle`; its line still names the
            // block, but quietly.
            const bool covered = demo.Layers->Items(i).BlockAt(demo.Position) != -1;
            (layersRun && covered ? running : idle).push_back(i);
        }
        add("layers at position " + IntToText(demo.Position) + ": " +
                (layersRun ? std::to_string(running.size()) + " of " + std::to_string(count) +
                                 " run here"
                           : std::string("none run in the first 250 ms")),
            THudTone::Quiet);
        // Counts over both groups. The break leaves only the inner loop, and with the limit
        // reached the second group then stops at its first layer.
        size_t shown = 0;
        for (const std::vector<int32_t>* group : {&running, &idle}) {
            for (const int32_t i : *group) {
                if (shown == kHudMaxLayers) {
                    break;
                }
                add(LayerLine(demo.Layers->Items(i), demo.Position),
                    group == &running ? THudTone::Plain : THudTone::Quiet);
                ++shown;
            }
        }
        // Running layers are listed first, so the limit cuts them only when they alone exceed it.
        // With 26 running and 4 idle, 24 are shown and 2 and 4 are hidden; with 10 and 20, 0 and
        // 6.
        const size_t hiddenRunning = running.size() - std::min(running.size(), kHudMaxLayers);
        const size_t hiddenIdle = running.size() + idle.size() - shown - hiddenRunning;
        if (hiddenRunning > 0) {
            add("  ... and " + std::to_string(hiddenRunning) + " more that run here" +
                    (hiddenIdle > 0 ? ", " + std::to_string(hiddenIdle) + " with no block here"
                                    : ""),
                THudTone::Quiet);
        } else if (hiddenIdle > 0) {
            add("  ... and " + std::to_string(hiddenIdle) + " more with no block here",
                THudTone::Quiet);
        }
    }
    AddNotes(lines, facts.Notes);
    for (const std::string& message : facts.Messages) {
        for (std::string& line : Wrapped(HudText(message))) {
            lines.push_back({std::move(line), THudTone::Warning});
        }
    }
    return lines;
}
