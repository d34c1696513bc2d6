// Edit mode: the demo reloaded whenever its files change, keys that pause, seek and loop
// (through TPlayback), and a run that no content of the project can end.
//
// A load reads and checks the whole project file (edit_check.h) and loads the new demo beside
// the one that plays, each in a drawing context of its own; only when all of it has worked does
// the new demo take the old one's place, at the same time and pause state, with the music
// playing on. A load that fails in any way (a malformed number, a plug-in or method list that
// is missing, a data-stack line that fails) leaves the demo that played playing, says why on
// standard error and in the HUD (as diagnostics), and the next change of a file tries again.
// Libraries are loaded from private copies (edit_libraries.h), so a rebuilt one is seen.
//
// Watched: demo.dmo, everything under data/ (links there, and data itself when it is one, as
// names only: edit_watch.h), and the library and method list of every plug-in the project
// names or the demo has loaded. The files are polled every kPollMs; a load starts
// once a change has been followed by one poll with no further change (an editor's save, or a
// linker's write, is over) and no watched library is cut short (one written in parts, which
// the loader cannot take: elf_check.h); the wait for such a library is said once.
#pragma once

#include "player/core/edit_check.h"
#include "player/core/edit_libraries.h"
#include "player/core/edit_playback.h"
#include "player/core/edit_watch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The edit keys' actions.
enum class TEditKey {
    PauseResume,
    Back1s,
    Forward1s,
    Back10s,
    Forward10s,
    ToStart,
    FrameBack,
    FrameForward,
    LoopStartHere,
    LoopEndHere,
    LoopOnOff,
    Reload,
    HudOnOff,
};

// Drawing contexts, one per loaded demo, so that every load starts from the GL state of a
// fresh start, and what a demo leaves in its context goes with it. Implemented by the shell;
// empty members (tests) do nothing.
struct TStageHooks {
    // Makes a new context beside the one in use, with the initial GL state, and makes it
    // current. False, with `error`, when none can be made.
    std::function<bool(std::string& error)> OpenNext;
    // Makes the context in use current again (the new one stays).
    std::function<void()> UseCurrent;
    // The new context takes over: the one in use is deleted, the new one is current.
    std::function<void()> KeepNext;
    // The new context is deleted; the one in use is current again.
    std::function<void()> DropNext;
};

class TEditSession {
public:
    static constexpr uint32_t kPollMs = 200;

    // `deviceContext` is what every plug-in's InitDLL receives.
    TEditSession(std::string deviceContext, TStageHooks stages);

    // The first load, and every reload: `demo` is replaced by the new demo when the load
    // works, and stays otherwise. Before the first load that works, `demo` is a demo with no
    // project loaded, whose time the first load starts from. True when the load worked.
    bool Load(std::unique_ptr<TDemo>& demo, TPlayback& playback);
    // Looks at the watched files when kPollMs have passed since the last look (`nowMs` from
    // the platform's tick counter), and loads once a change has settled.
    void Poll(std::unique_ptr<TDemo>& demo, TPlayback& playback, uint32_t nowMs);
    // One frame under `playback`. An Exit pauses instead of ending the run, and a layer's
    // Create whose method list cannot be read is reported; the run always goes on.
    void RunFrame(TDemo& demo, TPlayback& playback);
    void HandleKey(TEditKey key, std::unique_ptr<TDemo>& demo, TPlayback& playback);

    bool HudShown() const { return hudShown_; }
    // The last load, for the HUD.
    const std::string& LoadState() const { return loadState_; }
    // The lines of the run's record of diagnostics (common/message.h: the player's and the
    // plug-ins' "quorin:" lines and messages) since the last load that worked began: its own
    // and the later ones, the errors of failed loads since included; at most the last `count`.
    std::vector<std::string> Messages(size_t count) const;

private:
    // Loads and starts `next` from `projectFile`, its libraries from the copies of `set`, to
    // take the place of `current` (whose music it takes over when `haveDemo`, and whose time it
    // starts from otherwise). What stops it goes to `errors`.
    void StartNext(TDemo& next, TDemo& current, bool haveDemo, int32_t set,
                   const std::string& projectFile, std::vector<std::string>& errors);
    void Fail(const std::vector<std::string>& errors, bool haveDemo);
    void WatchFiles(const TDemo& demo);
    // False, said once per state, while a watched library is cut short.
    bool LibrariesWhole();

    std::string deviceContext_;
    TStageHooks stages_;
    TLibraryCopies copies_;
    int32_t demoSet_ = 0; // the copies the demo in use was loaded from
    TFileWatcher watcher_;
    std::vector<std::string> checkedFiles_; // the plug-in files of the last check
    std::vector<std::string> pluginFiles_;  // the plug-in files watched
    std::string waitingFor_;                // the last wait said
    std::string toldWatchProblem_;
    bool toldDataLink_ = false;
    uint32_t lastPoll_ = 0;
    bool polled_ = false;
    bool changePending_ = false;
    int32_t loads_ = 0; // loads that worked
    uint64_t messagesFrom_ = 0;
    std::string loadState_ = "no demo loaded yet";
    bool hudShown_ = true;
};
