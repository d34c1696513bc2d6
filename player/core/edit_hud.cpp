#include "player/core/edit_hud.h"

#include "player/core/int_text.h"
#include "player/core/timeline.h"

#include <cmath>

namespace {

std::string LoopLine(const TLoop& loop) {
    const std::string state = loop.On ? "on" : "off";
    if (loop.EndMs < 0) {
        return "loop " + state + ": from " + SecondsText(loop.StartMs) +
               " s, no end set (O sets it)";
    }
    const std::string span =
        "loop " + SecondsText(loop.StartMs) + " - " + SecondsText(loop.EndMs) + " s, " + state;
    return loop.Valid() ? span : span + ": the end must come after the start";
}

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
// within a word that does not fit); the lines after the first indented by two spaces.
std::vector<std::string> Wrapped(const std::string& text) {
    std::vector<std::string> lines;
    std::string rest = text;
    std::string indent;
    while (indent.size() + rest.size() > kHudColumns) {
        const size_t room = kHudColumns - indent.size();
        size_t cut = rest.rfind(' ', room);
        if (cut == std::string::npos || cut == 0) {
            cut = room;
        }
        lines.push_back(indent + rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
        indent = "  ";
    }
    lines.push_back(indent + rest);
    return lines;
}

std::string PlaybackState(const TDemo& demo, const TPlayback& playback) {
    if (playback.Paused()) {
        return "paused";
    }
    return demo.ProjectLoaded ? "playing" : "waiting for a demo that loads";
}

} // namespace

std::vector<THudLine> HudLines(const TDemo& demo, const TPlayback& playback,
                               const THudFacts& facts) {
    std::vector<THudLine> lines;
    lines.push_back({SecondsText(demo.CurrentTime()) + " s   position " + IntToText(demo.Position) +
                         "   " + IntToText(facts.FramesPerSecond) + " FPS   " +
                         PlaybackState(demo, playback),
                     THudTone::Plain});
    const TLoop& loop = playback.Loop();
    lines.push_back({LoopLine(loop), loop.On && loop.Valid() ? THudTone::Plain : THudTone::Quiet});
    lines.push_back({std::string("clock: ") +
                         (playback.ClockSource() == TClockSource::Music ? "music" : "ticks"),
                     THudTone::Quiet});
    for (const std::string& line : facts.Sync) {
        lines.push_back({line, THudTone::Quiet});
    }
    lines.push_back({facts.LoadState, THudTone::Quiet});

    if (demo.ProjectLoaded) {
        lines.push_back({"layers at position " + IntToText(demo.Position) + ":", THudTone::Quiet});
        const int32_t count = demo.Layers->Count() + 1;
        for (int32_t i = 0; i < count && static_cast<size_t>(i) < kHudMaxLayers; ++i) {
            lines.push_back({LayerLine(demo.Layers->Items(i), demo.Position), THudTone::Plain});
        }
        if (static_cast<size_t>(count) > kHudMaxLayers) {
            lines.push_back(
                {"  ... and " + std::to_string(count - kHudMaxLayers) + " more", THudTone::Quiet});
        }
    }
    for (const std::string& message : facts.Messages) {
        for (std::string& line : Wrapped(message)) {
            lines.push_back({std::move(line), THudTone::Warning});
        }
    }
    return lines;
}
