// The text of edit mode's on-screen display (HUD): where the timeline stands and what it runs
// there, how playback goes, whether the last load worked, and the last messages. The shell
// draws it (player/shell/hud.h); this part needs no GL and is tested on its own.
#pragma once

#include "player/core/demo.h"
#include "player/core/edit_playback.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class THudTone {
    Plain,   // the state of things
    Quiet,   // headings and what is off
    Warning, // a message: something went wrong
};

struct THudLine {
    std::string Text;
    THudTone Tone = THudTone::Plain;
    bool operator==(const THudLine&) const = default;
};

// What the HUD shows besides the demo and the playback.
struct THudFacts {
    int32_t FramesPerSecond = 0;
    std::string LoadState;             // the last load, one line
    std::vector<std::string> Messages; // the last diagnostic lines, oldest first
    std::vector<std::string> Sync;     // the row, beat and bar; the sync editor's connection
};

// At most this many layers get a line of their own; a line says how many more there are.
inline constexpr size_t kHudMaxLayers = 24;
// Messages longer than this many characters go on over more lines, broken at spaces: the
// window shows about this many of the HUD's font.
inline constexpr size_t kHudColumns = 110;

// The lines, top to bottom:
//   "12.345 s   position 1968   60 FPS   playing" (or "paused", or "waiting for a demo that
//   loads" when none is loaded)
//   the loop: "loop 10.000 - 20.000 s, on", "loop off: no end set (O)", ...
//   "clock: ticks" or "clock: music"
//   the sync lines, when there are any: "row 80   beat 10   bar 2", "sync editor: ..."
//   the last load
//   "layers at position 1968:", then per layer "  name: block 2, 10.000 - 12.500 s" or
//   "  name: -" when no block covers the position
//   the messages, each as a warning, broken after kHudColumns characters (the lines that go on
//   indented).
std::vector<THudLine> HudLines(const TDemo& demo, const TPlayback& playback,
                               const THudFacts& facts);
