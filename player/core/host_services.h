// The services the player offers its plug-ins (the QuorinHost table of quorin_plugin.h): where
// the command being run stands, the frame's time and index, the picture's size, the kind of run,
// and the providers of the sync tracks and the soundtrack's analysis. One table per process,
// filled by the demo as it runs and read by the plug-ins through QuorinGetHost.
#pragma once

#include "quorin_plugin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// Where the command being run was written: the project file and its line (0: none, as for the
// calls the player makes itself), and the plug-in instance it addresses.
struct THostPlace {
    std::string File = "demo.dmo";
    int32_t Line = 0;
    std::string Plugin; // the plug-in's name as the author knows it ("stagehand"); empty: none
};

// The sync tracks as the player's tracks module gives them; every member may stay empty (the
// table then answers -1 and 0).
struct TTrackProvider {
    std::function<int32_t(const std::string& name)> Find;
    std::function<double(int32_t track, double timeMs)> ValueAt;
    std::function<void(double& beatsPerMinute, int32_t& rowsPerBeat)> Tempo;
    std::function<double(double timeMs)> RowAt;
};

// The soundtrack's analysis as the player's audio module gives it; every member may stay empty
// (the table then answers 0 with zeros written).
struct TAudioProvider {
    std::function<int32_t(double timeMs, int32_t layout, float* values, int32_t count)> Spectrum;
    std::function<int32_t(double timeMs, float* samples, int32_t count)> Waveform;
    std::function<int32_t(double timeMs, float& rms, float& peak)> Level;
    std::function<int32_t(double timeMs, double& lastOnsetMs, float& strength, float& phase)> Onset;
    std::function<int32_t()> SampleRate;
    std::function<int32_t(double timeMs, int32_t& order, int32_t& pattern, int32_t& row,
                          int32_t& speed, double& tempo)>
        ModulePosition;
};

// The state behind the table. Set by the player's thread only; read by the plug-ins on it.
struct THostState {
    THostPlace Place;
    double TimeMs = 0;
    int64_t FrameIndex = 0;
    int32_t Width = 800;
    int32_t Height = 600;
    int32_t RunKind = QUORIN_RUN_PLAY;
    std::string Busy; // what a plug-in said it is busy with; empty: nothing
    bool NeedsHistory = false; // a plug-in's frames depend on every frame before
    TTrackProvider Tracks;
    TAudioProvider Audio;
    // The thread that runs the plug-ins' calls: the one that made this state (the player's
    // first use of it, when a demo loads).
    std::thread::id Thread = std::this_thread::get_id();
};

THostState& HostState();

// The table itself, as QuorinGetHost hands it out.
const QuorinHost& HostTable();

// Sets the place for the lifetime of the object and puts the one before back after it. A
// negative `line` keeps the line of the place around it; an empty `plugin` keeps its plug-in.
class THostPlaceScope {
public:
    explicit THostPlaceScope(int32_t line, std::string plugin = {});
    ~THostPlaceScope();
    THostPlaceScope(const THostPlaceScope&) = delete;
    THostPlaceScope& operator=(const THostPlaceScope&) = delete;

private:
    THostPlace saved_;
};

// The line a plug-in's report becomes: "FILE:LINE: PLUGIN: text", without the parts the place
// lacks (no line: "PLUGIN: text").
std::string PlacedReport(const THostPlace& place, const std::string& text);

// The name an author knows a plug-in by: "plugins\\stagehand.dll" -> "stagehand".
std::string PluginDisplayName(const std::string& pluginName);

// What a plug-in last said it is busy with, placed as a report is ("demo.dmo:12: shaderbox:
// ..."); empty for nothing. Safe to call from any thread.
std::string HostBusy();

// Forgets which reports were told (a reload in edit mode tells them again).
void ForgetHostReports();
