/*
 * Keeps short texts that plug-ins set under a key, in one list guarded by a mutex. Set adds,
 * replaces or removes a note, Notes and Lines work on copies, and Take and Put move the whole list
 * out and in.
 */
#include "player/core/host_notes.h"

#include <algorithm>
#include <utility>

// Cuts UTF-8 text without splitting a character: "aé" is three bytes, and a limit of 2 falls
// inside the é, so only "a" is left.
std::string CutText(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    size_t end = bytes;
    // Back over the continuation bytes (10xxxxxx) to the start of the character cut through.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool THostNotes::Set(const std::string& plugin, const char* key, const char* text) {
    // Keys are cut before they are compared, so long keys with the same cut form share one note.
    const std::string name = CutText(key != nullptr ? key : "", kHostNoteKeyBytes);
    const std::string note = CutText(text != nullptr ? text : "", kHostNoteTextBytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto same = [&](const THostNote& n) { return n.Plugin == plugin && n.Key == name; };
    const auto found = std::find_if(notes_.begin(), notes_.end(), same);
    if (note.empty()) {
        if (found != notes_.end()) {
            notes_.erase(found);
        }
        return true;
    }
    if (found != notes_.end()) {
        found->Text = note;
        return true;
    }
    // Only a new key counts against the limit; a full plug-in can still replace or remove its
    // notes.
    const auto mine = std::count_if(notes_.begin(), notes_.end(),
                                    [&](const THostNote& n) { return n.Plugin == plugin; });
    if (static_cast<size_t>(mine) >= kHostNotesPerPlugin) {
        return false;
    }
    notes_.push_back({plugin, name, note});
    return true;
}

std::vector<THostNote> THostNotes::Notes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

std::vector<std::string> THostNotes::Lines() const {
    std::vector<std::string> lines;
    // Notes() takes the lock itself, so Lines must not hold it.
    for (const THostNote& note : Notes()) {
        lines.push_back(note.Plugin.empty() ? note.Text : note.Plugin + ": " + note.Text);
    }
    return lines;
}

std::vector<THostNote> THostNotes::Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notes_, {});
}

void THostNotes::Put(std::vector<THostNote> notes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the list: notes set since a Take are lost.
    notes_ = std::move(notes);
}

THostNotes& HostNotes() {
    static THostNotes notes;
    return notes;
}
