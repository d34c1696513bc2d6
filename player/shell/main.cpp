// QuorinPlayerSmall: plays the demo in the working directory (demo.dmo, music.mp3 and the
// plug-ins the project names) full screen at 800 x 600, until Escape, an Exit command or a
// close request. Options (options.h) pick another folder, a window, a start time, a loop, the
// music as the clock, a capture to frames and video, or edit mode.
//
// Exit codes: 0 for every ordinary ending, set-up failures included (they are reported in
// "Error" boxes); a project file or method list that cannot be read ends the process at once
// with its I/O error number (2 when demo.dmo is missing, before any window opens; 106 for a
// malformed number); edit mode never ends on what the project holds (it reports and waits for
// the next save). 64 for a command line that cannot be understood, 66 for a demo folder
// that cannot be entered, 73 for a capture folder that cannot be made; a capture ends with
// FrameCapture::Finish's code. --new-demo and --bundle end with the codes of new_demo.h and
// bundle.h.
//
// This is the top of the error policy (common/message.h): the fatal errors of the whole run
// end up here, and only here is the process ended.

#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/plugin_search.h"
#include "player/core/text_file.h"
#include "player/shell/bundle.h"
#include "player/shell/capture.h"
#include "player/shell/message_loop.h"
#include "player/shell/new_demo.h"
#include "player/shell/options.h"
#include "player/shell/window.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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

constexpr int kNoDemoDirExitCode = 66;    // EX_NOINPUT
constexpr int kNoCaptureDirExitCode = 73; // EX_CANTCREAT

// Plays the demo in the working directory with `shell`'s settings, or captures it with
// `capture`. Returns the exit code of an ordinary ending; a fatal reading error throws.
int Play(TPlayerShell& shell, FrameCapture* capture, int32_t startMs) {
    shell.Demo = std::make_unique<TDemo>();
    ConnectDemoToPlatform(shell);
    // Layer 0 until the project's first layer takes over the slot and its name.
    shell.Demo->Layers->AddLayer("Untitled");
    // Only the header; a missing or unreadable project file throws here, before any window.
    // Edit mode opens its window all the same: its first load reports the error and waits.
    try {
        shell.Demo->ReadSettings(kProjectFileName);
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
    shell.Hooks.beforeFrame = [capture] { return capture->BeforeFrame(); };
    shell.Hooks.afterFrame = [capture] { return capture->AfterFrame(); };
    RunMessageLoop(shell);
    return capture->Finish();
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

} // namespace

int main(int argc, char** argv) {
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
    case OptionsAction::Run:
    case OptionsAction::NewDemo:
    case OptionsAction::Bundle:
        break;
    }
    const PlayerOptions& options = parsed.options;
    // Before any change of folder: relative QUORIN_PLUGIN_PATH entries are taken from here.
    SetPluginFallbacks(DefaultPluginFallbacks());
    if (parsed.action != OptionsAction::Run) {
        return PrepareDemoFolder(options);
    }
    SetMessageBox(ShowSdlMessageBox);

    // Alive to the end of the process: a fatal error ends it with the window still up.
    TPlayerShell shell;
    shell.FullScreen = !options.windowed && !options.edit;
    shell.EditMode = options.edit;
    if (options.loop) {
        shell.Playback.SetLoop(options.loopStartMs, options.loopEndMs);
    }
    shell.Playback.SetClockSource(options.musicClock ? TClockSource::Music : TClockSource::Ticks);
    std::unique_ptr<FrameCapture> capture;
    if (!options.captureDir.empty()) {
        // Relative to where the player was started, not to the demo folder.
        std::error_code ignored;
        capture =
            std::make_unique<FrameCapture>(std::filesystem::absolute(options.captureDir, ignored),
                                           options.fps, options.startMs, options.durationMs);
        std::string error;
        if (!capture->Prepare(error)) {
            Report(error);
            return kNoCaptureDirExitCode;
        }
        // Captures are silent and need no screen; the frames are read back from the context.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        shell.OffscreenFallback = true;
        shell.FullScreen = false;
    }
    if (!options.demoDir.empty() && chdir(options.demoDir.c_str()) != 0) {
        Report("cannot enter the demo folder '" + options.demoDir + "': " + std::strerror(errno));
        return kNoDemoDirExitCode;
    }

    try {
        return Play(shell, capture.get(), options.startMs);
    } catch (const TIOError& error) {
        // A project file or method list that cannot be read: no later step runs and nothing is
        // torn down (std::exit leaves `shell` as it is, its window still open under the box).
        ShowMessage(error.what(), "Error");
        std::exit(error.Code());
    }
}
