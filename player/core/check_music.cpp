// The timeline against the soundtrack's length: blocks and Exit lines after the music's end.
//
// The music plays once and the player does not react to its end: the timeline runs on in
// silence until an Exit (or Escape), and a capture ends with the music. So a block after the
// end shows in silence and never in a capture; an Exit after it leaves a silent stretch before
// the demo ends.
#include "player/core/check.h"

#include "common/file_read.h"
#include "common/paths.h"
#include "player/core/audio_decode.h"
#include "player/core/audio_file.h"
#include "player/core/check_sites.h"
#include "player/core/demo.h"
#include "player/core/project_toml.h"
#include "player/core/sound.h"
#include "player/core/timeline.h"

#include <algorithm>
#include <cmath>

namespace {

// What the look needs to know of the demo and its music.
struct TMusicEndLook {
    const TDemo& demo;
    bool toml;          // times in the messages as the author wrote them: seconds in demo.toml
    std::string music;  // "the music (music.ogg, 80.2 s)"
    double musicMs;     // the soundtrack's length
    int64_t lastStep;   // the position while the music ends: nothing past it is heard
    TDemoSummary end;   // where the demo ends
    std::string ending; // "the demo ends at 30 s first (Exit in layer 'end', line 25)"

    // Whether the demo still runs at `position`: no Exit has ended it before.
    bool RunsAt(int64_t position) const {
        return end.End == TDemoSummary::TEnd::Never ||
               (end.End == TDemoSummary::TEnd::AtPosition && end.EndTick >= position);
    }
};

std::string Ending(const TDemoSummary& end) {
    const std::string where = " (Exit " +
                              (end.EndLayer.empty() ? std::string("in the start-up commands")
                                                    : "in layer '" + end.EndLayer + "'") +
                              (end.EndLine > 0 ? ", line " + std::to_string(end.EndLine) : "") +
                              ")";
    if (end.End == TDemoSummary::TEnd::AtLoad) {
        return "the demo ends after its first frame" + where;
    }
    return "the demo ends at " + Seconds(end.EndTick) + " first" + where;
}

// How the block is named: by its times in seconds in demo.toml, by its index and ticks in
// demo.dmo (with the seconds).
std::string BlockName(const TMusicEndLook& look, const TDemoLayer& layer, int32_t b) {
    const TDemoBlock& block = layer.Blocks()[b];
    if (look.toml) {
        return "layer '" + layer.LayerName + "': the block from " + Seconds(block.StartPos) +
               " to " + Seconds(block.EndPos);
    }
    return "block " + std::to_string(b) + " of layer '" + layer.LayerName + "' (" +
           std::to_string(block.StartPos) + " to " + std::to_string(block.EndPos) +
           " ticks: " + Seconds(block.StartPos) + " to " + Seconds(block.EndPos) + ")";
}

void CheckBlocksAgainstMusic(const TMusicEndLook& look, const TDemoLayer& layer,
                             std::vector<TDemoWarning>& warnings) {
    if (!layer.Blocks().Used()) {
        return; // the placeholder block 0..0 of a layer without blocks
    }
    for (int32_t b = 0; b <= layer.BlockCount(); ++b) {
        const TDemoBlock& block = layer.Blocks()[b];
        const int64_t first = FirstRunPosition(block);
        if (first == -1) {
            continue; // never runs, music or not (an inverted block is told as such)
        }
        const int64_t last = block.EndPos / kTicksPerStep * kTicksPerStep;
        std::string text;
        if (first > look.lastStep) {
            text = BlockName(look, layer, b) + " starts after the end of " + look.music +
                   (look.RunsAt(first)
                        ? ": it shows in silence, and never in a capture, which ends with the music"
                        : ": it never shows, as " + look.ending);
        } else if (last > look.lastStep && look.RunsAt(look.lastStep + kTicksPerStep)) {
            text = BlockName(look, layer, b) + " ends past the end of " + look.music +
                   ": it shows on in silence after the music stops, and a capture, which ends "
                   "with the music, cuts it there";
        } else {
            continue;
        }
        warnings.push_back({layer.BlockLine(b), std::move(text)});
    }
}

void CheckExitsAgainstMusic(const TMusicEndLook& look, const std::vector<TSite>& sites,
                            std::vector<TDemoWarning>& warnings) {
    for (const TExitOnTimeline& exit : ExitsOnTimeline(look.demo, sites)) {
        if (exit.Position <= look.lastStep) {
            continue;
        }
        std::string text = "layer '" + look.demo.Layers->Items(exit.Layer).LayerName +
                           "': Exit is first reached at " + Seconds(exit.Position) +
                           (look.toml ? "" : " (position " + std::to_string(exit.Position) + ")") +
                           ", past the end of " + look.music;
        if (look.end.End == TDemoSummary::TEnd::AtPosition && exit.Position == look.end.EndTick) {
            const double silentMs = TicksToSeconds(exit.Position) * 1000.0 - look.musicMs;
            text += ": the demo runs on in silence for " + SecondsOf(silentMs / 1000.0) +
                    " before this Exit ends it, and a capture, which ends with the music, "
                    "stops before it";
        } else {
            text += ": it never runs, as " + look.ending;
        }
        warnings.push_back({exit.Line, std::move(text)});
    }
}

} // namespace

int64_t PlayedMusicLength(const std::string& musicFile) {
    const std::string path = HostPath(musicFile);
    // Looked at before it is opened: a FIFO in its place would block an open.
    const TFileRead look = LookAtFile(path, kMaxMusicBytes);
    if (look.status != TFileStatus::Ok || look.size == 0) {
        return -1;
    }
    // The output reads a file as its name says (modules by their bytes; music.mp3 as the mixer
    // finds it): one that holds another format plays silently.
    const TMusicKind kind = SniffMusicFile(path);
    if (kind == TMusicKind::Unknown || (!NameFitsKind(musicFile, kind) && !IsModule(kind) &&
                                        KindOfName(musicFile) != TMusicKind::Mp3)) {
        return -1;
    }
    std::string ignored;
    return SoundtrackLength(path, ignored);
}

std::vector<TDemoWarning> CheckMusicEnd(const TDemo& demo, const std::string& musicFile,
                                        int64_t samples) {
    if (samples < 0) {
        return {};
    }
    const double musicMs = static_cast<double>(samples) * 1000.0 / kSoundtrackRate;
    TMusicEndLook look{demo,
                       IsTomlProjectName(demo.ProjectFile),
                       "the music (" + musicFile + ", " + SecondsOf(musicMs / 1000.0) + ")",
                       musicMs,
                       static_cast<int64_t>(std::floor(musicMs / kMsPerStep)) * kTicksPerStep,
                       {},
                       {}};
    const std::vector<TSite> sites = Sites(demo);
    FindEnd(demo, sites, look.end);
    look.ending = Ending(look.end);

    std::vector<TDemoWarning> found;
    for (int32_t l = 0; l <= demo.Layers->Count(); ++l) {
        CheckBlocksAgainstMusic(look, demo.Layers->Items(l), found);
    }
    CheckExitsAgainstMusic(look, sites, found);
    // In file order, as the other warnings are.
    std::stable_sort(found.begin(), found.end(),
                     [](const TDemoWarning& a, const TDemoWarning& b) { return a.Line < b.Line; });
    TWarnings warnings;
    for (TDemoWarning& warning : found) {
        if (warnings.Wanted()) {
            warnings.Add(warning.Line, std::move(warning.Text));
        }
    }
    return warnings.Take();
}
