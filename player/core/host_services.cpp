/*
 * Answers the calls plug-ins make into the player: QuorinGetHost hands out one table of functions,
 * and these read or set the shared HostState. The player fills that state and its providers, and
 * THostPlaceScope sets the line and plug-in around a call so that reports, busy texts and HUD
 * notes carry the right place. Missing providers are met with fallback values. The placed busy
 * text and the notes sit behind locks; HostState has none and belongs to the player's thread.
 */
#include "player/core/host_services.h"

#include "common/message.h"
#include "player/core/host_notes.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace {

std::set<std::tuple<std::string, int32_t, std::string, std::string>>& ToldReports() {
    static std::set<std::tuple<std::string, int32_t, std::string, std::string>> told;
    return told;
}

// The text is cut at its first line break before it is compared, so reports that differ only after
// it count as one. The place is part of the key: the same text from another line or plug-in is
// told again.
void Report(const char* text) {
    if (text == nullptr) {
        return;
    }
    const THostPlace& place = HostState().Place;
    std::string line(text);
    line.erase(std::find_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }),
               line.end());
    if (ToldReports().emplace(place.File, place.Line, place.Plugin, line).second) {
        Diagnostic(PlacedReport(place, line));
    }
}

double TimeMs() { return HostState().TimeMs; }
int64_t FrameIndex() { return HostState().FrameIndex; }

void PictureSize(int32_t* width, int32_t* height) {
    if (width != nullptr) {
        *width = HostState().Width;
    }
    if (height != nullptr) {
        *height = HostState().Height;
    }
}

int32_t RunKind() { return HostState().RunKind; }

// What the watchdog thread reads: the busy text with the place it was said at.
std::mutex& BusyMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& PlacedBusy() {
    static std::string text;
    return text;
}

// The text is kept twice: as given in HostState, and with its place in PlacedBusy, which HostBusy
// may read from another thread. Null or empty clears both.
void SetBusy(const char* what) {
    HostState().Busy = what != nullptr ? what : "";
    // `what` is used only when Busy is not empty, so it is not null here. Building the text before
    // locking leaves just the move under the lock.
    std::string placed = HostState().Busy.empty() ? "" : PlacedReport(HostState().Place, what);
    const std::lock_guard<std::mutex> lock(BusyMutex());
    PlacedBusy() = std::move(placed);
}

int32_t TrackFind(const char* name) {
    const TTrackProvider& tracks = HostState().Tracks;
    return name != nullptr && tracks.Find ? tracks.Find(name) : -1;
}

// A negative track gives 0, so a plug-in can pass on the -1 of TrackFind unchecked.
double TrackValueAt(int32_t track, double timeMs) {
    const TTrackProvider& tracks = HostState().Tracks;
    return tracks.ValueAt && track >= 0 ? tracks.ValueAt(track, timeMs) : 0.0;
}

double TrackValue(int32_t track) { return TrackValueAt(track, HostState().TimeMs); }

void Tempo(double* beatsPerMinute, int32_t* rowsPerBeat) {
    double bpm = 120;
    int32_t rows = 8;
    if (HostState().Tracks.Tempo) {
        HostState().Tracks.Tempo(bpm, rows);
    }
    if (beatsPerMinute != nullptr) {
        *beatsPerMinute = bpm;
    }
    if (rowsPerBeat != nullptr) {
        *rowsPerBeat = rows;
    }
}

double RowAt(double timeMs) {
    const TTrackProvider& tracks = HostState().Tracks;
    if (tracks.RowAt) {
        return tracks.RowAt(timeMs);
    }
    // Without a RowAt provider the tempo counts as constant from time 0: at 120 beats per minute
    // and 8 rows per beat, 1000 ms is 1000 / 60000 * 120 * 8 = row 16. Fractions of a row are
    // kept.
    double bpm = 120;
    int32_t rows = 8;
    Tempo(&bpm, &rows);
    return timeMs / 60000.0 * bpm * rows;
}

void Zero(float* values, int32_t count) {
    if (values != nullptr && count > 0) {
        std::fill(values, values + count, 0.0f);
    }
}

int32_t AudioSpectrum(double timeMs, int32_t layout, float* values, int32_t count) {
    const TAudioProvider& audio = HostState().Audio;
    if (values == nullptr || count <= 0) {
        return 0;
    }
    // The buffer is cleared even without a provider, so a plug-in that ignores the returned 0 does
    // not use stale values.
    if (!audio.Spectrum) {
        Zero(values, count);
        return 0;
    }
    return audio.Spectrum(timeMs, layout, values, count);
}

int32_t AudioWaveform(double timeMs, float* samples, int32_t count) {
    const TAudioProvider& audio = HostState().Audio;
    if (samples == nullptr || count <= 0) {
        return 0;
    }
    if (!audio.Waveform) {
        Zero(samples, count);
        return 0;
    }
    return audio.Waveform(timeMs, samples, count);
}

int32_t AudioLevel(double timeMs, float* rms, float* peak) {
    float r = 0;
    float p = 0;
    const TAudioProvider& audio = HostState().Audio;
    const int32_t known = audio.Level ? audio.Level(timeMs, r, p) : 0;
    if (rms != nullptr) {
        *rms = r;
    }
    if (peak != nullptr) {
        *peak = p;
    }
    return known;
}

int32_t AudioOnset(double timeMs, double* lastOnsetMs, float* strength, float* beatPhase) {
    // Stays -1 when no provider writes a time, as 0 would read as an onset at the very start.
    double last = -1;
    float s = 0;
    float phase = 0;
    const TAudioProvider& audio = HostState().Audio;
    const int32_t known = audio.Onset ? audio.Onset(timeMs, last, s, phase) : 0;
    if (lastOnsetMs != nullptr) {
        *lastOnsetMs = last;
    }
    if (strength != nullptr) {
        *strength = s;
    }
    if (beatPhase != nullptr) {
        *beatPhase = phase;
    }
    return known;
}

int32_t AudioSampleRate() {
    const TAudioProvider& audio = HostState().Audio;
    return audio.SampleRate ? audio.SampleRate() : 0;
}

int32_t ModulePosition(double timeMs, int32_t* order, int32_t* pattern, int32_t* row,
                       int32_t* speed, double* tempo) {
    int32_t o = 0;
    int32_t p = 0;
    int32_t r = 0;
    int32_t s = 0;
    double t = 0;
    const TAudioProvider& audio = HostState().Audio;
    const int32_t known = audio.ModulePosition ? audio.ModulePosition(timeMs, o, p, r, s, t) : 0;
    if (order != nullptr) {
        *order = o;
    }
    if (pattern != nullptr) {
        *pattern = p;
    }
    if (row != nullptr) {
        *row = r;
    }
    if (speed != nullptr) {
        *speed = s;
    }
    if (tempo != nullptr) {
        *tempo = t;
    }
    return known;
}

void NeedsHistory() { HostState().NeedsHistory = true; }

int32_t MessageBoxOf(const char* text, const char* caption) {
    return ShowMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "") ? 1 : 0;
}

// A note from another thread cannot know the plug-in whose call runs: it is dropped and told
// once. A note past a plug-in's limit is told once per plug-in.
void HudNote(const char* key, const char* text) {
    static std::once_flag toldThread;
    if (std::this_thread::get_id() != HostState().Thread) {
        std::call_once(toldThread, [] {
            Diagnostic("a plug-in gave a HUD note from a thread of its own; notes are taken "
                       "only during the player's calls of the plug-in");
        });
        return;
    }
    // Place is read only past the thread check, because the player's thread changes it without a
    // lock.
    const std::string& plugin = HostState().Place.Plugin;
    static std::set<std::string> toldFull;
    if (!HostNotes().Set(plugin, key, text) && toldFull.insert(plugin).second) {
        Diagnostic(PlacedReport(HostState().Place, "more than " +
                                                       std::to_string(kHostNotesPerPlugin) +
                                                       " HUD notes; the notes past those are not "
                                                       "shown"));
    }
}

QuorinHost MakeTable() {
    // Value-initialised, so a service not assigned below is a null pointer in the table.
    QuorinHost table{};
    table.size = sizeof(QuorinHost);
    table.version = QUORIN_API_VERSION;
    table.report = Report;
    table.time_ms = TimeMs;
    table.frame_index = FrameIndex;
    table.picture_size = PictureSize;
    table.run_kind = RunKind;
    table.set_busy = SetBusy;
    table.track_find = TrackFind;
    table.track_value = TrackValue;
    table.track_value_at = TrackValueAt;
    table.tempo = Tempo;
    table.row_at = RowAt;
    table.audio_spectrum = AudioSpectrum;
    table.audio_waveform = AudioWaveform;
    table.audio_level = AudioLevel;
    table.audio_onset = AudioOnset;
    table.audio_sample_rate = AudioSampleRate;
    table.module_position = ModulePosition;
    table.needs_history = NeedsHistory;
    table.message_box = MessageBoxOf;
    table.hud_note = HudNote;
    return table;
}

} // namespace

// Made on the first call, when THostState::Thread takes the calling thread's id. That call must
// come from the player's thread, or HudNote would drop the notes given during the player's own
// calls.
THostState& HostState() {
    static THostState state;
    return state;
}

const QuorinHost& HostTable() {
    static const QuorinHost table = MakeTable();
    return table;
}

THostPlaceScope::THostPlaceScope(int32_t line, std::string plugin) : saved_(HostState().Place) {
    if (line >= 0) {
        HostState().Place.Line = line;
    }
    if (!plugin.empty()) {
        HostState().Place.Plugin = std::move(plugin);
    }
}

THostPlaceScope::~THostPlaceScope() { HostState().Place = saved_; }

std::string PlacedReport(const THostPlace& place, const std::string& text) {
    std::string line;
    // Without a line the file is left out too.
    if (place.Line > 0) {
        line += place.File + ":" + std::to_string(place.Line) + ": ";
    }
    if (!place.Plugin.empty()) {
        line += place.Plugin + ": ";
    }
    return line + text;
}

std::string PluginDisplayName(const std::string& pluginName) {
    const size_t slash = pluginName.find_last_of("\\/");
    std::string name = slash == std::string::npos ? pluginName : pluginName.substr(slash + 1);
    for (const char* extension : {".dll", ".DLL", ".so"}) {
        const std::string suffix(extension);
        // The name must be longer than the suffix, so a file called just ".dll" does not become
        // empty. Case counts, and at most one suffix goes: "a.so.dll" becomes "a.so".
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    return name;
}

// Clears only what Report remembers; the once-only messages of HudNote stay told.
void ForgetHostReports() { ToldReports().clear(); }

std::string HostBusy() {
    const std::lock_guard<std::mutex> lock(BusyMutex());
    return PlacedBusy();
}

// Found by name by every plug-in (QuorinHostServices); the player exports it from its
// executable. A plug-in built for a newer contract gets the table all the same: `size` tells it
// what is there.
extern "C" __attribute__((visibility("default"))) const QuorinHost* QuorinGetHost(uint32_t version) {
    (void)version;
    return &HostTable();
}
