// QuorinPlayerSmall: plays the demo in the working directory (demo.dmo, music.mp3 and the
// plug-ins the project names) full screen at 800 x 600, until Escape, an Exit command or a
// close request.
//
// Exit codes: 0 for every ordinary ending, set-up failures included (they are reported in
// "Error" boxes); a project file that cannot be read ends the process with its I/O error
// number (2 when demo.dmo is missing, 106 for a malformed number) before any window opens.

#include "player/core/demo.h"
#include "player/shell/window.h"

#include <cfenv>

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

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    SetupFloatingPoint();
    const PlayerSettings settings;

    // The demo lives to the end of the process unless a close request frees it (window.h).
    Demo = new TDemo;
    ConnectDemoToPlatform(*Demo);
    // Layer 0 until the project's first layer takes over the slot and its name.
    Demo->Layers->AddLayer("Untitled");
    // Only the header; a missing or unreadable project file ends the process here.
    Demo->ReadSettings("demo.dmo");

    ScreenWidth = settings.width;
    ScreenHeight = settings.height;
    FullScreen = settings.fullScreen;
    RunMessageLoop();
    return 0;
}
