// QuorinPlayerSmall: plays the demo in the working directory (demo.dmo, music.mp3 and the
// plug-ins the project names) full screen at 800 x 600, until Escape, an Exit command or a
// close request. Options (options.h) pick another folder, a window, a start time, or a capture
// to frames and video.
//
// Exit codes: 0 for every ordinary ending, set-up failures included (they are reported in
// "Error" boxes); a project file that cannot be read ends the process with its I/O error
// number (2 when demo.dmo is missing, 106 for a malformed number) before any window opens.
// 64 for a command line that cannot be understood, 66 for a demo folder that cannot be
// entered, 73 for a capture folder that cannot be made; a capture ends with
// FrameCapture::Finish's code.

#include "player/core/demo.h"
#include "player/shell/capture.h"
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

// What the run is asked to do. Without arguments: the demo in the working directory, full
// screen at 800 x 600.
struct PlayerSettings {
    int32_t width = 800;
    int32_t height = 600;
    bool fullScreen = true;
};

constexpr int kNoDemoDirExitCode = 66;    // EX_NOINPUT
constexpr int kNoCaptureDirExitCode = 73; // EX_CANTCREAT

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
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                     UsageText(program).c_str());
        return kUsageExitCode;
    case OptionsAction::Run:
        break;
    }
    const PlayerOptions& options = parsed.options;
    PlayerSettings settings;
    settings.fullScreen = !options.windowed;

    std::unique_ptr<FrameCapture> capture;
    if (!options.captureDir.empty()) {
        // Relative to where the player was started, not to the demo folder.
        std::error_code ignored;
        capture =
            std::make_unique<FrameCapture>(std::filesystem::absolute(options.captureDir, ignored),
                                           options.fps, options.startMs, options.durationMs);
        std::string error;
        if (!capture->Prepare(error)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return kNoCaptureDirExitCode;
        }
        // Captures are silent and need no screen; the frames are read back from the context.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        OffscreenFallback = true;
        settings.fullScreen = false;
    }
    if (!options.demoDir.empty() && chdir(options.demoDir.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot enter the demo folder '%s': %s\n", program.c_str(),
                     options.demoDir.c_str(), std::strerror(errno));
        return kNoDemoDirExitCode;
    }

    // The demo lives to the end of the process unless a close request frees it (window.h).
    Demo = new TDemo;
    ConnectDemoToPlatform(*Demo);
    // Layer 0 until the project's first layer takes over the slot and its name.
    Demo->Layers->AddLayer("Untitled");
    // Only the header; a missing or unreadable project file ends the process here.
    Demo->ReadSettings("demo.dmo");
    // The clock and the music start at the same point of the timeline.
    Demo->TimeOffset = options.startMs;
    Demo->Music->SetStartOffset(options.startMs);

    ScreenWidth = settings.width;
    ScreenHeight = settings.height;
    FullScreen = settings.fullScreen;
    if (!capture) {
        RunMessageLoop();
        return 0;
    }
    FrameCapture& frames = *capture;
    Demo->Platform.Ticks = [&frames] { return frames.Ticks(); };
    FrameHooks hooks;
    hooks.beforeFrame = [&frames] { return frames.BeforeFrame(); };
    hooks.afterFrame = [&frames] { return frames.AfterFrame(); };
    RunMessageLoop(hooks);
    return frames.Finish();
}
