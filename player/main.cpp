// QuorinPlayerSmall: plays the demo in the working directory (demo.dmo, music.mp3 and the
// plug-ins the project names) full screen at 800 x 600, until Escape, an Exit command or a
// close request. Options (options.h) pick another folder, a window, a start time, a loop, the
// music as the clock, a capture to frames and video, or edit mode.
//
// Exit codes: 0 for every ordinary ending, set-up failures included (they are reported in
// "Error" boxes); a project file or method list that cannot be read ends the process at once
// with its I/O error number (2 when demo.dmo is missing, before any window opens; 5 when it is no
// regular file; 100 when it is too large; 106 for a malformed number); edit mode never ends on
// what the project holds (it reports and waits for the next save). --check ends with 0 for a
// clean demo and 1 with warnings. 64 for a command line that cannot be understood (or a picture
// size a capture cannot take), 66 for a demo folder that cannot be entered, 73 for a capture
// folder that cannot be made or holds someone else's files, 75 for one another capture is
// writing into; a capture ends with FrameCapture::Finish's code. --new-demo and --bundle end with
// the codes of new_demo.h and bundle.h.
//
// This is the top of the error policy (common/message.h): the fatal errors of the whole run
// end up here, and only here is the process ended.

#include "common/message.h"
#include "player/capture/capture.h"
#include "player/capture/capture_jobs.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/plugin_search.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"
#include "player/platform/check_run.h"
#include "player/platform/heap_pages.h"
#include "player/platform/message_loop.h"
#include "player/platform/window.h"
#include "player/tools/bundle.h"
#include "player/tools/convert.h"
#include "player/tools/new_demo.h"
#include "player/tools/options.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

// Floating-point exceptions masked (0/0 gives a NaN, never a trap) and rounding to nearest
// with ties to even, for the whole run.
void SetupFloatingPoint() {
    std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
}

constexpr int kNoDemoDirExitCode = 66; // EX_NOINPUT

// True when the demo makes instances and none of their plug-ins loaded: every frame would be
// the clear colour alone.
bool NoPluginLoaded(const TDemo& demo) {
    if (demo.Instances->Empty()) {
        return false;
    }
    for (int32_t i = 0; i <= demo.Instances->Count(); ++i) {
        if (demo.Instances->Items(i).Plugin.Loaded()) {
            return false;
        }
    }
    return true;
}

// Plays the demo in the working directory with `shell`'s settings, or captures it with
// `capture`. Returns the exit code of an ordinary ending; a fatal reading error throws.
int Play(TPlayerShell& shell, FrameCapture* capture, int32_t startMs) {
    shell.Demo = std::make_unique<TDemo>();
    ConnectDemoToPlatform(shell);
    // Only the header; a missing or unreadable project file throws here, before any window.
    // Edit mode opens its window all the same: its first load reports the error and waits.
    try {
        shell.Demo->ReadSettings(ProjectFileInFolder());
    } catch (const TIOError&) {
        if (!shell.EditMode) {
            throw;
        }
    }
    shell.Demo->SetStartTime(startMs);
    if (capture == nullptr) {
        RunMessageLoop(shell);
        return 0;
    }
    // The capture drives the clock: frame i is rendered at its own time, whatever the real one.
    shell.Demo->Platform.Ticks = [capture] { return capture->Ticks(); };
    bool noPlugin = false;
    shell.Hooks.beforeFrame = [&shell, capture, &noPlugin] {
        if (shell.Demo != nullptr && shell.Demo->ProjectLoaded && NoPluginLoaded(*shell.Demo)) {
            noPlugin = true;
            return false;
        }
        const bool more = capture->BeforeFrame(shell.Demo != nullptr && shell.Demo->ExitRequested);
        if (shell.Demo != nullptr) {
            // Frame i of a capture is frame i of the run, whatever range this process renders.
            shell.Demo->FrameIndex = capture->FrameNumber();
        }
        return more;
    };
    shell.Hooks.afterFrame = [capture] { return capture->AfterFrame(); };
    RunMessageLoop(shell);
    if (noPlugin) {
        Report("none of the demo's plug-ins could be loaded (see above), so every frame would be "
               "empty: nothing was captured");
        return kNothingCapturedExitCode;
    }
    return capture->Finish();
}

// The capture `options` ask for, of pictures of `shell`'s size.
TCaptureSettings CaptureSettingsOf(const PlayerOptions& options, const TPlayerShell& shell) {
    TCaptureSettings settings;
    // Relative to where the player was started, not to the demo folder.
    std::error_code ignored;
    settings.folder = std::filesystem::absolute(options.captureDir, ignored);
    settings.fps = options.fps;
    settings.startMs = options.startMs;
    settings.durationMs = options.durationMs;
    settings.width = shell.PictureWidth;
    settings.height = shell.PictureHeight;
    settings.range = options.firstFrame >= 0;
    settings.firstFrame = settings.range ? options.firstFrame : 0;
    settings.lastFrame = options.lastFrame;
    settings.png = options.png;
    settings.video = options.video;
    settings.samples = options.samples;
    if (const char* fd = std::getenv(kCaptureStatusVariable)) {
        settings.statusFd = std::atoi(fd);
    }
    return settings;
}

// Checks everything that can refuse the capture before anything in its folder is touched (the
// demo folder is entered by now; its project's header, the picture's size), prepares the folder,
// and shares the capture among processes when more than one is asked for (or, by default, there
// is more than one processor), its length is known before it runs and the memory holds them.
// Returns the capture's exit code, or -1 when it is to run in this process. A project file that
// cannot be read throws, as it would in one process.
int StartCapture(const PlayerOptions& options, FrameCapture& capture,
                 const TCaptureSettings& settings) {
    TDemo header;
    header.ReadSettings(ProjectFileInFolder());
    if (const int failed = capture.Check(); failed != 0) {
        return failed;
    }
    int32_t jobs = options.jobs > 0 ? options.jobs : UsableProcessors();
    int64_t last = -1;
    std::filesystem::path self;
    if (jobs > 1) {
        last = KnownLastFrame(settings);
        if (last < 0 && options.jobs > 1) {
            Report("the capture's length is not known before it runs (no --duration, no music, "
                   "no --frames): one process captures it");
        }
        std::error_code code;
        if (last > settings.firstFrame) {
            self = std::filesystem::read_symlink("/proc/self/exe", code);
        }
        if (code) {
            Report("cannot find this program to start more of it: " + code.message());
        }
        if (self.empty()) {
            jobs = 1;
        }
    }
    // A process of a shared capture is counted by its parent.
    if (std::getenv(kCaptureParentVariable) == nullptr) {
        jobs = JobsForMemory(jobs, settings);
    }
    if (const int failed = capture.Prepare(); failed != 0) {
        return failed;
    }
    if (jobs == 1) {
        return -1;
    }
    return RunCaptureJobs(self.string(), settings, last, jobs, capture.Folder(), capture.Ffmpeg());
}

// --new-demo and --bundle: work on a demo folder and play nothing. Returns the exit code.
int PrepareDemoFolder(const PlayerOptions& options) {
    if (!options.newDemoDir.empty()) {
        const int written = WriteNewDemo(options.newDemoDir);
        if (written != 0 || !options.bundle) {
            return written;
        }
    }
    const std::string& dir = options.newDemoDir.empty() ? options.demoDir : options.newDemoDir;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        Report("cannot enter the demo folder '" + dir + "': " + std::strerror(errno));
        return kNoDemoDirExitCode;
    }
    return BundlePlugins();
}

// QUORIN_HUGE_PAGES=0 leaves the heap as the C library sets it; 1, like no setting, asks for
// huge pages. Called before anything allocates much.
void SetUpHeap() {
    const char* hugePagesSetting = std::getenv("QUORIN_HUGE_PAGES");
    const std::string_view hugePages = hugePagesSetting != nullptr ? hugePagesSetting : "1";
    if (hugePages != "0" && hugePages != "1") {
        Report("QUORIN_HUGE_PAGES is '" + std::string(hugePages) +
               "', neither 0 nor 1: the heap asks for huge pages as without the setting");
    }
    if (hugePages != "0") {
        AdviseHugePagesForHeap();
    }
}

// The kind of run as the plug-ins are told it.
int32_t PluginRunKind(TRunKind run) {
    switch (run) {
    case kCheckRun:
        return QUORIN_RUN_CHECK;
    case kCaptureRun:
        return QUORIN_RUN_CAPTURE;
    case kEditRun:
        return QUORIN_RUN_EDIT;
    default:
        return QUORIN_RUN_PLAY;
    }
}

// `shell` set up for the picture, the window, edit mode, the loop and the clock `options` ask
// for; a capture's settings come after.
void ConfigureShell(TPlayerShell& shell, const PlayerOptions& options) {
    shell.FullScreen = !options.windowed && !options.edit;
    if (options.width > 0) {
        shell.PictureWidth = options.width;
        shell.PictureHeight = options.height;
    }
    shell.EditMode = options.edit;
    shell.EditorAddress = {options.editorHost, options.editorPort};
    shell.Samples = options.samples;
    if (options.loop) {
        shell.Playback.SetLoop(options.loopStartMs, options.loopEndMs);
    }
    shell.Playback.SetClockSource(options.musicClock ? TClockSource::Music : TClockSource::Ticks);
    if (options.captureDir.empty() && options.width > 0) {
        // Played in a window (or a display mode) of that size; offscreen and scaled when it is
        // larger than the screen.
        shell.ScreenWidth = options.width;
        shell.ScreenHeight = options.height;
        shell.FitToScreen = true;
    }
}

// The capture `options` ask for, with `shell` and the process set up for it.
std::unique_ptr<FrameCapture> SetUpCapture(const PlayerOptions& options, TPlayerShell& shell,
                                           TCaptureSettings& settings) {
    FollowCaptureParent();
    settings = CaptureSettingsOf(options, shell);
    auto capture = std::make_unique<FrameCapture>(settings);
    // Captures are silent and need no screen: the frames are rendered offscreen at their size
    // and read back, whatever the window.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    shell.OffscreenFallback = true;
    shell.FullScreen = false;
    shell.Offscreen = true;
    // A write that fails (a full disk, a file size limit, an encoder that is gone) is an error
    // to report, not a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return capture;
}

// Plays, edits, captures or checks (by `run`) the demo `options` name. Returns the exit code; a
// project file or method list that cannot be read ends the process here.
int RunDemo(const PlayerOptions& options, TRunKind run) {
    SetMessageBox(ShowSdlMessageBox);
    // Alive to the end of the process: a fatal error ends it with the window still up.
    TPlayerShell shell;
    ConfigureShell(shell, options);
    HostState().RunKind = PluginRunKind(run);
    std::unique_ptr<FrameCapture> capture;
    TCaptureSettings captureSettings;
    if (run == kCaptureRun) {
        capture = SetUpCapture(options, shell, captureSettings);
    }
    if (!options.demoDir.empty() && chdir(options.demoDir.c_str()) != 0) {
        Report("cannot enter the demo folder '" + options.demoDir + "': " + std::strerror(errno));
        return kNoDemoDirExitCode;
    }
    try {
        if (run == kCheckRun) {
            return CheckDemoFolder();
        }
        if (capture != nullptr) {
            if (const int code = StartCapture(options, *capture, captureSettings); code >= 0) {
                return code;
            }
        }
        return Play(shell, capture.get(), options.startMs);
    } catch (const TIOError& error) {
        // A project file or method list that cannot be read: no later step runs and nothing is
        // torn down (std::exit leaves `shell` as it is, its window still open under the box).
        // The diagnostic line says where; the box keeps its old text.
        if (!error.Detail().empty()) {
            Diagnostic(error.Detail());
        }
        ShowMessage(error.what(), "Error");
        std::exit(error.Code());
    }
}

} // namespace

int main(int argc, char** argv) {
    SetUpHeap();
    SetupFloatingPoint();
    const std::string program = "QuorinPlayerSmall";
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
    case OptionsAction::Help:
        std::fputs(HelpText(program).c_str(), stdout);
        return 0;
    case OptionsAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case OptionsAction::Error:
        Report(parsed.error);
        std::fputs(UsageText(program).c_str(), stderr);
        return kUsageExitCode;
    case OptionsAction::Convert:
        return ConvertProjectFile(parsed.options.convertFrom, parsed.options.convertTo,
                                  parsed.options.force);
    case OptionsAction::NewDemo:
    case OptionsAction::Bundle:
        // Before any change of folder: relative QUORIN_PLUGIN_PATH entries are taken from here.
        SetPluginFallbacks(DefaultPluginFallbacks());
        return PrepareDemoFolder(parsed.options);
    case OptionsAction::Run:
        SetPluginFallbacks(DefaultPluginFallbacks());
        return RunDemo(parsed.options, parsed.run);
    }
    return kUsageExitCode;
}
