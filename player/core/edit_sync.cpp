/*
 * Turns the sync editor's commands into key changes, seeks and pauses of the demo, and tells the
 * editor the player's own row and pause. BeforeFrame polls the connection, asks for tracks not yet
 * asked for and then applies the waiting commands; AfterFrame reports what the frame changed. row_
 * and paused_ hold what both sides last knew, so a move that came from the editor is not echoed.
 * asked_ and fromEditor_ are filled and cleared together: one gives the editor's numbering, the
 * other a copy of its keys that outlives a demo.
 */
#include "player/core/edit_sync.h"

#include "common/message.h"
#include "player/core/sync_files.h"

#include <cmath>

namespace {

// A position between two rows counts as the earlier one: 79.9 gives row 79, and -0.5 gives -1
// where a plain cast would give 0.
int64_t RowOf(const TDemo& demo) {
    return static_cast<int64_t>(std::floor(demo.Sync->Tracks.Tempo.RowAt(demo.CurrentTime())));
}

} // namespace

TEditSync::TEditSync(TEditorAddress address) : connection_(std::move(address)) {}

// The editor numbers tracks in the order they were asked for, so its index leads through asked_ to
// a name, and the name to this demo's track, whose own index may differ. An unknown index gives
// null, with one message per connection.
TSyncTrack* TEditSync::DemoTrack(TDemo& demo, uint32_t editorIndex) {
    if (editorIndex >= asked_.size()) {
        if (!toldBadTrack_) {
            toldBadTrack_ = true;
            Diagnostic("the sync editor changed track " + std::to_string(editorIndex) +
                       ", which was never asked for; such changes are left out");
        }
        return nullptr;
    }
    const std::string& name = asked_[editorIndex];
    return &demo.Sync->Tracks.Track(demo.Sync->Tracks.Add(name));
}

void TEditSync::Ask(TDemo& demo) {
    TDemoSync& sync = *demo.Sync;
    if (sync.Serial() != demoSerial_) {
        // Another demo (a reload): it gets the editor's keys of the tracks asked for so far.
        demoSerial_ = sync.Serial();
        demoAsked_ = 0;
        for (const auto& [name, track] : fromEditor_) {
            sync.Tracks.Track(sync.Tracks.Add(name)).SetKeys(track.Keys());
        }
    }
    const std::vector<int32_t>& used = sync.Used();
    for (; demoAsked_ < used.size(); ++demoAsked_) {
        TSyncTrack& track = sync.Tracks.Track(used[demoAsked_]);
        // Already asked for on this connection. Asking again would add a second entry to asked_,
        // and clearing the track would lose the keys put back above after a reload.
        if (fromEditor_.count(track.Name()) != 0) {
            continue;
        }
        asked_.push_back(track.Name());
        fromEditor_.emplace(track.Name(), TSyncTrack(track.Name()));
        track.Clear(); // the editor sends the keys it has
        connection_.Send(GetTrackMessage(track.Name()));
    }
}

void TEditSync::Apply(const TEditorCommand& command, TDemo& demo, TPlayback& playback) {
    switch (command.Kind) {
    case TEditorCommandKind::SetKey:
    case TEditorCommandKind::DeleteKey: {
        TSyncTrack* track = DemoTrack(demo, command.Track);
        // Keys hold an int32_t row, so a larger one is dropped before the cast below could change
        // its value.
        if (track == nullptr || command.Row > INT32_MAX) {
            return;
        }
        const auto row = static_cast<int32_t>(command.Row);
        // The copy takes the same edit as the demo's track, or a reload would bring back outdated
        // keys.
        TSyncTrack& mirror = fromEditor_[track->Name()];
        if (command.Kind == TEditorCommandKind::SetKey) {
            const TSyncKey key{row, command.Value, command.Interpolation};
            track->SetKey(key);
            mirror.SetKey(key);
        } else {
            track->DeleteKey(row);
            mirror.DeleteKey(row);
        }
        return;
    }
    case TEditorCommandKind::SetRow:
        playback.SeekTo(demo, demo.Sync->Tracks.Tempo.MsAtRow(command.Row));
        row_ = command.Row;
        rowKnown_ = true;
        return;
    case TEditorCommandKind::Pause:
        if (command.Paused) {
            playback.Pause(demo);
        } else {
            playback.Resume(demo);
        }
        paused_ = command.Paused;
        return;
    case TEditorCommandKind::SaveTracks: {
        int32_t written = 0;
        for (const std::string& name : asked_) {
            std::string error;
            const TSyncTrack& track = demo.Sync->Tracks.Track(demo.Sync->Tracks.Add(name));
            if (WriteTrackFile(track, error)) {
                ++written;
            } else {
                Diagnostic("the sync editor's save: " + error);
            }
        }
        Diagnostic("the sync editor's tracks saved: " + std::to_string(written) +
                   (written == 1 ? " file" : " files") + " sync_NAME.track");
        return;
    }
    case TEditorCommandKind::GetTrack:
        return; // the editor asks for nothing
    }
}

void TEditSync::BeforeFrame(TDemo& demo, TPlayback& playback, uint32_t nowMs) {
    connection_.Poll(nowMs);
    // A new connection starts the track numbering afresh. Serial 0 makes Ask treat the demo as
    // another one and go through its used tracks from the first, which relies on no demo having
    // that serial.
    if (connection_.TakeGreeted()) {
        asked_.clear();
        fromEditor_.clear();
        demoSerial_ = 0;
        rowKnown_ = false;
        toldBadTrack_ = false;
    }
    if (connection_.State() != TEditorConnection::TState::Connected) {
        return;
    }
    Ask(demo);
    // Only the row is sent at the start; the pause is just noted and goes out when it next
    // changes.
    if (!rowKnown_) {
        row_ = RowOf(demo);
        rowKnown_ = true;
        paused_ = playback.Paused();
        connection_.Send(SetRowMessage(static_cast<uint32_t>(row_)));
    }
    TEditorCommand command;
    while (connection_.NextCommand(command)) {
        Apply(command, demo, playback);
    }
    connection_.Flush();
}

void TEditSync::AfterFrame(const TDemo& demo, const TPlayback& playback) {
    if (connection_.State() != TEditorConnection::TState::Connected || !rowKnown_) {
        return;
    }
    // Tracks a plug-in asked for during the frame are asked for before the next one.
    const int64_t row = RowOf(demo);
    if (row != row_) {
        row_ = row;
        connection_.Send(SetRowMessage(static_cast<uint32_t>(row)));
    }
    if (playback.Paused() != paused_) {
        paused_ = playback.Paused();
        connection_.Send(PauseMessage(paused_));
    }
    connection_.Flush();
}

std::string TEditSync::BeatLine(const TDemo& demo) {
    const int64_t row = RowOf(demo);
    // Beats and bars count from 0, four beats to a bar: with 8 rows per beat, row 47 is beat 5 in
    // bar 1.
    const int64_t beat = row / demo.Sync->Tracks.Tempo.RowsPerBeat;
    return "row " + std::to_string(row) + "   beat " + std::to_string(beat) + "   bar " +
           std::to_string(beat / 4);
}

std::string TEditSync::ConnectionLine() const {
    const std::string at = connection_.Address().Text();
    switch (connection_.State()) {
    case TEditorConnection::TState::NoAddress:
        return "sync editor: " + connection_.Address().Host + " is not known";
    case TEditorConnection::TState::Waiting:
        return "sync editor: none at " + at + ", trying every second";
    case TEditorConnection::TState::Connecting:
    case TEditorConnection::TState::Greeting:
        return "sync editor: connecting to " + at;
    case TEditorConnection::TState::Connected:
        return "sync editor: connected to " + at;
    }
    return "";
}
