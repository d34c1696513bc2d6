// The soundtrack decoded and analysed in the background, and handed to the plug-ins through the
// host services (HostState().Audio).
//
// The work starts when the music file is opened, after the loading screen shows, and runs
// beside the load and the first frames. The first question to the analysis waits for it: a
// frame never sees values that a later run would not see at the same time.
#pragma once

#include "player/core/audio_analysis.h"
#include "player/core/audio_decode.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TSoundtrack {
public:
    // Starts decoding the file at `hostPath`; `fileName` is its name in messages.
    TSoundtrack(std::string hostPath, std::string fileName);
    // Stops the work if it still runs.
    ~TSoundtrack();
    TSoundtrack(const TSoundtrack&) = delete;
    TSoundtrack& operator=(const TSoundtrack&) = delete;

    // Whether a failure to decode is reported (once, on the thread that asks): not when the
    // output refused the file already and said why.
    void SetReportFailures(bool report) { reportFailures_ = report; }

    // Waits for the work; null when the file could not be decoded.
    const TAudioAnalysis* Analysis();
    // The work is done (with or without an analysis); never waits.
    bool Done() const;
    // For a module: where it stands at `timeMs`; false for other soundtracks (waits as above).
    bool ModuleRowAtTime(double timeMs, TModuleRow& row);

    const std::string& FileName() const { return fileName_; }

private:
    void Work(std::string hostPath);

    std::string fileName_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> reportFailures_{true};
    mutable std::mutex lock_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    bool told_ = false;
    std::string error_;
    TDecodedSoundtrack decoded_; // rows only: the samples move into the analysis
    std::unique_ptr<TAudioAnalysis> analysis_;
    std::thread worker_;
};

// The soundtrack the host services answer from; null: none (they answer 0 with zeros).
void SetCurrentSoundtrack(std::shared_ptr<TSoundtrack> soundtrack);
std::shared_ptr<TSoundtrack> CurrentSoundtrack();

// The current soundtrack's module tempo at `timeMs` as a beat: rows a beat (4) and beats a
// minute (at speed s and tempo T a row lasts 2.5 s / T * s, so 6 T / s beats a minute). False,
// leaving both as they are, when the soundtrack is no module (or there is none).
bool SoundtrackModuleTempo(double timeMs, double& beatsPerMinute, int32_t& rowsPerBeat);

// The line edit mode's HUD shows for the current soundtrack at `timeMs`: for a module
// "music.mod: order 1 (pattern 3), row 19, speed 6, tempo 125"; for another soundtrack its
// name; empty when there is none or it is not decoded yet (the HUD never waits for it).
std::string SoundtrackHudLine(double timeMs);
