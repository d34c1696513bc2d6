#include "player/core/edit_session.h"

#include "common/message.h"
#include "common/paths.h"
#include "player/core/host_notes.h"
#include "player/core/host_services.h"
#include "player/core/int_text.h"
#include "player/core/plugin.h"
#include "player/core/plugin_search.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// The data folder of the demo, as the plug-ins find it.
std::string DataFolder() {
    return HostPath("data");
}

} // namespace

TEditSession::TEditSession(std::string deviceContext, TStageHooks stages)
    : deviceContext_(std::move(deviceContext)), stages_(std::move(stages)) {}

bool TEditSession::Load(std::unique_ptr<TDemo>& demo, TPlayback& playback) {
    // A change waiting to settle is read by this load too (R pressed meanwhile).
    changePending_ = false;
    // The HUD shows this load's lines: a plug-in's report told before is told again, so that a
    // mistake that is still there after a save shows as it did.
    ForgetHostReports();
    const uint64_t messagesBefore = DiagnosticCount();
    const uint32_t loadStart = demo->Ticks();
    const bool haveDemo = demo->ProjectLoaded;
    std::string stageError;
    // Everything of the new demo happens in its own context, the check's library loads too.
    if (stages_.OpenNext && !stages_.OpenNext(stageError)) {
        Fail({"cannot make a drawing context for the demo: " + stageError}, haveDemo);
        return false;
    }
    const int32_t set = copies_.NewSet();
    const std::string projectFile = ProjectFileInFolder();
    TProjectCheck check = CheckProject(projectFile, copies_, set);
    checkedFiles_ = check.PluginFiles;

    auto next = std::make_unique<TDemo>();
    std::vector<std::string> errors = check.Errors;
    // The new demo's plug-ins start with no HUD notes; the old ones are back if it fails.
    std::vector<THostNote> notesBefore = HostNotes().Take();
    if (errors.empty()) {
        StartNext(*next, *demo, haveDemo, set, projectFile, errors);
    }
    if (!errors.empty()) {
        // The new demo's plug-ins go in the context they ran in, before the old one is back.
        next.reset();
        HostNotes().Put(std::move(notesBefore));
        check.Held.clear();
        if (stages_.DropNext) {
            stages_.DropNext();
        }
        copies_.RemoveSet(set);
        Fail(errors, haveDemo);
        WatchFiles(*demo);
        return false;
    }
    check.Held.clear(); // the new demo holds its libraries now
    if (stages_.UseCurrent) {
        stages_.UseCurrent();
    }
    demo.swap(next);
    next.reset(); // the old demo goes in its own context
    if (stages_.KeepNext) {
        stages_.KeepNext();
    }
    copies_.RemoveSet(demoSet_);
    demoSet_ = set;
    playback.TakeOver(*demo);
    ++loads_;
    messagesFrom_ = messagesBefore;
    // What a save costs the author: the check, the new demo's load and start-up commands.
    loadState_ = projectFile + " loaded" + (loads_ > 1 ? " again" : "") + " in " +
                 SecondsText(static_cast<int32_t>(demo->Ticks() - loadStart)) + " s" +
                 (loads_ > 1 ? " (load " + std::to_string(loads_) + ")" : "");
    WatchFiles(*demo);
    return true;
}

void TEditSession::StartNext(TDemo& next, TDemo& current, bool haveDemo, int32_t set,
                             const std::string& projectFile, std::vector<std::string>& errors) {
    next.Platform = current.Platform;
    if (loads_ > 0) {
        // A reload keeps the last picture on the screen while it works.
        next.Platform.DrawLoadingScreen = nullptr;
    }
    next.Instances->SetLibraryLocator([this, set](const std::string& libraryPath) {
        std::string ignored;
        const std::string copy = copies_.PathFor(libraryPath, set, ignored);
        return copy.empty() ? libraryPath : copy;
    });
    try {
        TDemoStart start;
        start.DeviceContext = deviceContext_;
        next.ProjectFile = projectFile;
        if (haveDemo) {
            // The music plays on; the new demo takes it over at the time the old one has
            // reached now, the load included.
            start.Music = TDemoStart::TMusic::TakeOver;
            start.Previous = &current;
        } else {
            next.SetStartTime(current.CurrentTime());
        }
        next.Start(start);
        if (!haveDemo) {
            // A sample now, so the time reads the start time before the first frame too.
            next.UpdateClock();
        }
    } catch (const TIOError& failure) {
        errors.push_back("loading " + projectFile + " stopped: " + IOErrorMessage(failure));
    }
}

void TEditSession::Fail(const std::vector<std::string>& errors, bool haveDemo) {
    for (const std::string& error : errors) {
        Diagnostic(error);
    }
    Diagnostic(haveDemo ? "the demo loaded before plays on; the next save tries again"
                        : "no demo to play; the next save tries again");
    loadState_ = haveDemo ? "the last load failed (see below); the demo loaded before plays"
                          : "no demo loaded (see below)";
}

void TEditSession::WatchFiles(const TDemo& demo) {
    // Both forms: a demo.dmo written beside demo.toml is the one to play from then on.
    std::vector<std::string> files = {kProjectFileName, kTomlProjectFileName};
    files.insert(files.end(), checkedFiles_.begin(), checkedFiles_.end());
    // Instances made by commands (Create) name their plug-ins nowhere in the instance section.
    const TDemoInstanceCollection& instances = *demo.Instances;
    for (int32_t i = 0; i <= instances.Count(); ++i) {
        const std::string& plugin = instances.Items(i).PluginName;
        if (!plugin.empty()) {
            const PluginFiles found =
                FindPluginFiles(instances.PluginPath() + plugin, PluginFallbacks());
            files.push_back(found.library);
            files.push_back(found.methodList);
        }
    }
    watcher_.Watch(files, {DataFolder()});
    pluginFiles_.assign(files.begin() + 1, files.end());
    if (const std::string& problem = watcher_.Problem(); problem != toldWatchProblem_) {
        if (!problem.empty()) {
            Diagnostic(problem);
        }
        toldWatchProblem_ = problem;
    }
    std::error_code code;
    if (!toldDataLink_ && std::filesystem::is_symlink(DataFolder(), code)) {
        toldDataLink_ = true;
        Diagnostic(DataFolder() + " is a link (to " +
                   std::filesystem::read_symlink(DataFolder(), code).string() +
                   "): edit mode sees the link change, not the files it leads to; press R "
                   "after changing those");
    }
}

bool TEditSession::LibrariesWhole() {
    // Method lists are no ELF files: only a library can be cut short.
    for (const std::string& library : pluginFiles_) {
        const TElfVerdict verdict = LookAtLibrary(library);
        if (verdict.Status == TElfStatus::Cut) {
            const std::string line = "waiting for " + library + " to be written whole (it is " +
                                     verdict.Reason + ") before loading the demo again";
            if (line != waitingFor_) {
                Diagnostic(line);
                waitingFor_ = line;
            }
            return false;
        }
    }
    waitingFor_.clear();
    return true;
}

void TEditSession::Poll(std::unique_ptr<TDemo>& demo, TPlayback& playback, uint32_t nowMs) {
    if (polled_ && nowMs - lastPoll_ < kPollMs) {
        return;
    }
    polled_ = true;
    WatchFiles(*demo);
    lastPoll_ = nowMs;
    if (watcher_.Changed()) {
        changePending_ = true;
        return;
    }
    // A library still being written (a linker, a copy) would only fail to load.
    if (changePending_ && LibrariesWhole()) {
        changePending_ = false;
        Load(demo, playback);
    }
}

void TEditSession::RunFrame(TDemo& demo, TPlayback& playback) {
    try {
        if (playback.RunFrame(demo) == TFrameResult::Quit) {
            // Paused on a block that runs Exit, every frame runs it again: it is said once.
            demo.ExitRequested = false;
            if (!playback.AtEnd()) {
                playback.PauseAtEnd(demo);
                Diagnostic("the demo ran Exit at " + SecondsText(demo.CurrentTime()) +
                           " s: edit mode stops at the end there instead of ending; Space plays "
                           "again from " +
                           SecondsText(playback.RestartMs()) + " s");
            }
        }
    } catch (const TIOError& failure) {
        Diagnostic("at " + SecondsText(demo.CurrentTime()) +
                   " s a layer's Create found a method list it cannot read: " +
                   IOErrorMessage(failure) + "; that instance does nothing");
    }
}

void TEditSession::HandleKey(TEditKey key, std::unique_ptr<TDemo>& demo, TPlayback& playback) {
    TDemo& current = *demo;
    switch (key) {
    case TEditKey::PauseResume:
        playback.TogglePause(current);
        break;
    case TEditKey::Back1s:
        playback.SeekBy(current, -1000);
        break;
    case TEditKey::Forward1s:
        playback.SeekBy(current, 1000);
        break;
    case TEditKey::Back10s:
        playback.SeekBy(current, -10000);
        break;
    case TEditKey::Forward10s:
        playback.SeekBy(current, 10000);
        break;
    case TEditKey::ToStart:
        playback.SeekTo(current, 0);
        break;
    case TEditKey::FrameBack:
        playback.StepFrame(current, -1);
        break;
    case TEditKey::FrameForward:
        playback.StepFrame(current, 1);
        break;
    case TEditKey::LoopStartHere:
        playback.MarkLoopStart(current);
        break;
    case TEditKey::LoopEndHere:
        playback.MarkLoopEnd(current);
        break;
    case TEditKey::LoopOnOff:
        playback.ToggleLoop();
        break;
    case TEditKey::Reload:
        Load(demo, playback);
        break;
    case TEditKey::HudOnOff:
        hudShown_ = !hudShown_;
        break;
    }
}

std::vector<std::string> TEditSession::Messages(size_t count) const {
    const std::vector<std::string> recent = RecentDiagnostics();
    const uint64_t since = DiagnosticCount() - messagesFrom_;
    const size_t take = static_cast<size_t>(std::min<uint64_t>({since, recent.size(), count}));
    return {recent.end() - static_cast<std::ptrdiff_t>(take), recent.end()};
}
