// Edit mode's live link to a GNU Rocket sync editor: the editor's keys change the demo's tracks
// from the next frame, its row seeks the demo (music too) and its pause pauses it; the row and
// the pause of the player, whatever moved them (playing, the edit keys, a loop), go back to the
// editor. Runs in the frame loop and never waits (sync_editor.h).
//
// The editor is where the tracks are made while it is connected: on every connection the
// tracks the demo uses are emptied and asked for, and the editor sends their keys. Those keys
// stay with a demo that is loaded again (a save of demo.dmo) and with one whose editor went
// away. SAVE_TRACKS writes every track the editor has given as a sync_NAME.track file.
#pragma once

#include "player/core/demo.h"
#include "player/core/edit_playback.h"
#include "player/core/sync_editor.h"
#include "player/core/sync_tracks.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TEditSync {
public:
    explicit TEditSync(TEditorAddress address);

    // Before the frame: the connection's progress, then the editor's commands in the order
    // they came: keys into `demo`'s tracks, rows and pauses through `playback`.
    void BeforeFrame(TDemo& demo, TPlayback& playback, uint32_t nowMs);
    // After the frame: the player's row and pause, sent when they differ from what the editor
    // was last told or told the player.
    void AfterFrame(const TDemo& demo, const TPlayback& playback);

    // For the HUD: "row 80   beat 10   bar 2", and the editor's state ("editor: connected to
    // localhost:1338").
    static std::string BeatLine(const TDemo& demo);
    std::string ConnectionLine() const;

private:
    void Ask(TDemo& demo);
    void Apply(const TEditorCommand& command, TDemo& demo, TPlayback& playback);
    TSyncTrack* DemoTrack(TDemo& demo, uint32_t editorIndex);

    TEditorConnection connection_;
    std::vector<std::string> asked_;               // track names in the editor's numbering
    std::map<std::string, TSyncTrack> fromEditor_; // the tracks as the editor gave them
    uint64_t demoSerial_ = 0;                      // the demo the tracks were put into
    size_t demoAsked_ = 0;                         // of its used tracks, how many are asked
    bool rowKnown_ = false;
    int64_t row_ = 0; // the row the editor has
    bool paused_ = false;
    bool toldBadTrack_ = false;
};
