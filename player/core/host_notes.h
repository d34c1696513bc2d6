// The notes plug-ins give for edit mode's on-screen display (the host service `hud_note`): a
// short text under a key, per plug-in, kept in the order the keys were first given. The HUD
// shows them (player/core/edit_hud.h); play and capture never read them.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// What the store keeps of a note, in bytes: longer texts and keys are cut at a character's
// start. Past kHostNotesPerPlugin a note under a new key is dropped.
inline constexpr size_t kHostNoteTextBytes = 200;
inline constexpr size_t kHostNoteKeyBytes = 64;
inline constexpr size_t kHostNotesPerPlugin = 64;

struct THostNote {
    std::string Plugin; // the plug-in's name as the author knows it; may be empty
    std::string Key;
    std::string Text; // never empty
    bool operator==(const THostNote&) const = default;
};

// Safe to use from any thread: every member takes the store's lock.
class THostNotes {
public:
    // Sets, replaces (same plug-in and key) or, with an empty or null `text`, removes a note; a
    // null key is the empty key. False when the note was dropped: a new key past the
    // plug-in's kHostNotesPerPlugin.
    bool Set(const std::string& plugin, const char* key, const char* text);
    // The notes, in the order their keys were first given.
    std::vector<THostNote> Notes() const;
    // "plugin: text" for each note ("text" for a plug-in without a name), in that order.
    std::vector<std::string> Lines() const;
    // Takes every note out (the store is empty after), and puts notes taken before back in
    // place of what it holds.
    std::vector<THostNote> Take();
    void Put(std::vector<THostNote> notes);

private:
    mutable std::mutex mutex_;
    std::vector<THostNote> notes_;
};

// `text` cut to at most `bytes` bytes, not within a UTF-8 character.
std::string CutText(const std::string& text, size_t bytes);

// The notes of the plug-ins of this process, as the host service fills them.
THostNotes& HostNotes();
