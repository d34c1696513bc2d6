// The text of edit mode's on-screen display (HUD): where the timeline stands and what it runs
// there, how playback goes, whether the last load worked, and the last messages. The shell
// draws it (player/platform/hud.h); this part needs no GL and is tested on its own.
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
    std::vector<std::string> Notes;    // the plug-ins' notes, "plugin: text" (host_notes.h)
};

// At most this many layers get a line of their own; a line says how many more there are.
inline constexpr size_t kHudMaxLayers = 24;
// At most this many of the plug-ins' notes are shown; a line says how many more there are.
inline constexpr size_t kHudMaxNotes = 8;
// Messages and notes longer than this many characters go on over more lines, broken at spaces: the
// window shows about this many of the HUD's font.
inline constexpr size_t kHudColumns = 110;

// `text` as the HUD's font (Latin-1 glyphs) can draw it: printable ASCII as it is, a UTF-8
// character of Latin-1 (U+00A0 to U+00FF) as its glyph, and every other byte - control
// characters, bytes that are no UTF-8, characters the font has not - as an escape "\xEF", so
// that an invisible byte shows and none comes out as another character.
std::string HudText(const std::string& text);

// The lines, top to bottom, each as HudText makes it:
//   "12.345 s   position 1968   60 FPS   playing" (or "paused", "at the end (Exit): Space
//   plays from 0.000 s", or "waiting for a demo that loads" when none is loaded)
//   the loop: "loop 10.000 - 20.000 s, on", "loop off: no end set (O)", ...
//   "clock: ticks" or "clock: music"
//   the sync lines, when there are any: "row 80   beat 10   bar 2", "sync editor: ..."
//   the last load
//   "layers at position 1968: 2 of 30 run here", then the layers a block covers there,
//   "  name: block 2, 10.000 - 12.500 s", then the others, "  name: -" (quiet), at most
//   kHudMaxLayers in all, and a line counting those left out
//   when plug-ins gave notes: "notes of plug-ins", then "  meshvault: data\ship.3ds: ..." for
//   each, at most kHudMaxNotes, and a line counting those left out
//   the messages, each as a warning.
// Notes and messages are broken after kHudColumns characters (the lines that go on indented).
std::vector<THudLine> HudLines(const TDemo& demo, const TPlayback& playback,
                               const THudFacts& facts);
