#include "player/platform/check_run.h"

#include "common/leak_reports.h"
#include "common/message.h"
#include "common/paths.h"
#include "player/core/audio_file.h"
#include "player/core/check.h"
#include "player/core/demo.h"
#include "player/core/int_text.h"
#include "player/platform/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// An offscreen GL context of the player's size and state for the plug-ins to start in. Empty
// when none can be made; the video subsystem is stopped again when the object goes.
class TOffscreenContext {
public:
    TOffscreenContext() {
        // Whatever SDL_VIDEODRIVER says: no window is to be shown.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return;
        }
        videoStarted_ = true;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ =
            SDL_CreateWindow("", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr || SDL_GL_MakeCurrent(window_, context_) != 0) {
            return;
        }
        KeepLoadedLibrariesForLeakReports();
        ResizeViewport(kWidth, kHeight);
        SetupGLState();
        ready_ = true;
    }
    ~TOffscreenContext() {
        if (context_ != nullptr) {
            SDL_GL_DeleteContext(context_);
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        if (videoStarted_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    TOffscreenContext(const TOffscreenContext&) = delete;
    TOffscreenContext& operator=(const TOffscreenContext&) = delete;

    bool Ready() const { return ready_; }
    // What plug-ins receive as their device context: the window id, as in play.
    std::string DeviceContext() const {
        return IntToText(static_cast<int32_t>(window_ != nullptr ? SDL_GetWindowID(window_) : 0));
    }

private:
    static constexpr int kWidth = 800;  // pixels
    static constexpr int kHeight = 600; // pixels
    bool videoStarted_ = false;
    bool ready_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

} // namespace

// Which soundtrack plays, when it is not music.mp3, and what its bytes hold when that is not
// what its name says (music.mp3 is looked at as it always was).
static void NoteMusicChoice(const std::string& music) {
    if (music == kMusicFileName) {
        return;
    }
    const std::string path = HostPath(music);
    std::error_code code;
    // An empty file is told when the music is opened.
    if (!std::filesystem::is_regular_file(path, code) ||
        std::filesystem::file_size(path, code) == 0) {
        return;
    }
    const TMusicKind kind = SniffMusicFile(path);
    std::string note = "the music is " + music;
    if (kind == TMusicKind::Unknown) {
        // A mistake: the demo would play silently.
        Diagnostic(note + ", which holds no sound format the player knows; the demo would play "
                          "silently");
        return;
    }
    if (!NameFitsKind(music, kind) && !IsModule(kind)) {
        // The output reads such a file as its name says (modules by their bytes).
        Diagnostic(note + ", which holds " + MusicKindText(kind) +
                   ", not what its name says; the player's output reads it as " +
                   MusicKindText(KindOfName(music)) +
                   " and cannot play it: the demo would play silently");
        return;
    }
    if (!NameFitsKind(music, kind)) {
        note += std::string(", which holds ") + MusicKindText(kind) +
                ", not what its name says; it plays as " + MusicKindText(kind);
    } else {
        note += std::string(" (") + MusicKindText(kind) + ")";
    }
    Note(note);
}

int CheckDemoFolder() {
    // Every message as a line, none as a box: the plug-ins read this too.
    setenv("QUORIN_MESSAGES", "stderr", 1);
    // Notes (where a plug-in came from) are told but are no mistakes of the demo.
    const uint64_t saidBefore = DiagnosticCount() - NoteCount();
    const TOffscreenContext gl;
    int code = 0;
    {
        // Freed before the context goes: plug-ins release what they made in it.
        TDemo demo;
        TDemoStart start;
        start.DeviceContext = gl.DeviceContext();
        start.StartPlugins = gl.Ready();
        // The soundtrack is looked at as the player would before playing it (missing, no
        // regular file, too large), but not decoded: the check has no audio output. The
        // timeline is then held against its length.
        start.Music = TDemoStart::TMusic::OpenOnly;
        demo.Music->SetAnalysis(false);
        const std::string music = ChooseMusicFile();
        NoteMusicChoice(music);
        demo.Start(start);
        // Its length is told by its decoder's library without decoding it (a scan of an MP3's
        // frame headers at most).
        for (const TDemoWarning& warning : CheckMusicEnd(demo, music, PlayedMusicLength(music))) {
            Diagnostic(Placed(demo.ProjectFile, warning));
        }
        if (gl.Ready()) {
            // The layer lines too, so that every plug-in tells its argument mistakes now.
            demo.RunLayersAtTheirBlocks();
        }
        code = DiagnosticCount() - NoteCount() > saidBefore ? 1 : 0;
        std::printf("%s\n", SummaryLine(demo.ProjectFile, SummarizeDemo(demo)).c_str());
        if (demo.Sync->Present()) {
            std::printf("%s: %s\n", demo.ProjectFile.c_str(), demo.Sync->Summary().c_str());
        }
    }
    if (!gl.Ready()) {
        std::printf("no GL context could be made: the plug-ins were loaded but not started, and "
                    "neither the start-up commands nor the layers ran\n");
    }
    std::fflush(stdout);
    return code;
}
