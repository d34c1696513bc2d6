/*
 * Connects an edit session to the SDL window: key presses become edit actions, polls pass on the
 * real time, and each frame is drawn with the HUD over it. The session also gets hooks that open a
 * second GL context on the same window and then keep one of the two. The stage in use lives in the
 * shell's window and font fields, the other in ParkedStage. StartEditSession comes first, since it
 * creates the session and sync objects that the frame uses unchecked.
 */
#include "player/platform/edit_shell.h"

#include "common/message.h"
#include "player/core/audio_soundtrack.h"
#include "player/core/edit_hud.h"
#include "player/core/host_notes.h"
#include "player/platform/hud.h"
#include "player/platform/window.h"

#include <SDL_opengl.h>

#include <utility>

namespace {

// The messages the HUD shows at most.
constexpr size_t kHudMessages = 6;

// The context in use and the parked one change places.
void SwapStages(TPlayerShell& shell) {
    // Fonts travel with the context they were made in. The swap comes before SDL_GL_MakeCurrent,
    // which reads the context just put in use.
    std::swap(shell.Window.Context, shell.ParkedStage.Context);
    std::swap(shell.Font, shell.ParkedStage.Font);
    std::swap(shell.HudFont, shell.ParkedStage.HudFont);
    SDL_GL_MakeCurrent(shell.Window.Handle, shell.Window.Context);
}

// Deletes the parked context, with the fonts made in it.
void DeleteParkedStage(TPlayerShell& shell) {
    SDL_GL_DeleteContext(shell.ParkedStage.Context);
    shell.ParkedStage = {};
}

// The hooks hold `shell` by reference, so it must outlive the session that stores them.
TStageHooks StageHooks(TPlayerShell& shell) {
    TStageHooks hooks;
    hooks.OpenNext = [&shell](std::string& error) {
        SDL_GLContext next = SDL_GL_CreateContext(shell.Window.Handle);
        if (next == nullptr) {
            // Read before the next SDL call, which could replace the error text.
            error = SDL_GetError();
            SDL_GL_MakeCurrent(shell.Window.Handle, shell.Window.Context);
            return false;
        }
        // There is one parking place: a second OpenNext before KeepNext or DropNext would
        // overwrite the only handle to the parked context.
        shell.ParkedStage = {shell.Window.Context, shell.Font, shell.HudFont};
        shell.Window.Context = next;
        shell.Font = {};
        shell.HudFont = {};
        // The state a fresh start has.
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(shell.Window.Handle, &width, &height);
        ResizeViewport(width, height);
        SetupGLState();
        CreateTextFont(shell.Font, "Arial");
        return true;
    };
    hooks.UseCurrent = [&shell] { SwapStages(shell); };
    // Either way the context to go is the one not in use at the call: the old one after
    // UseCurrent, the new one otherwise.
    hooks.KeepNext = [&shell] {
        // The swap comes first, so the stage in use at the call is the one deleted. With old
        // context A and new B: OpenNext leaves B in use and A parked, so DropNext brings back A
        // and deletes B. After UseCurrent, A is in use and B parked, so KeepNext brings back B and
        // deletes A.
        SwapStages(shell);
        DeleteParkedStage(shell);
    };
    hooks.DropNext = hooks.KeepNext;
    return hooks;
}

} // namespace

std::optional<TEditKey> EditKeyFromSdl(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE:
        return TEditKey::PauseResume;
    case SDLK_LEFT:
        return TEditKey::Back1s;
    case SDLK_RIGHT:
        return TEditKey::Forward1s;
    case SDLK_DOWN:
        return TEditKey::Back10s;
    case SDLK_UP:
        return TEditKey::Forward10s;
    case SDLK_HOME:
        return TEditKey::ToStart;
    case SDLK_COMMA:
        return TEditKey::FrameBack;
    case SDLK_PERIOD:
        return TEditKey::FrameForward;
    case SDLK_i:
        return TEditKey::LoopStartHere;
    case SDLK_o:
        return TEditKey::LoopEndHere;
    case SDLK_l:
        return TEditKey::LoopOnOff;
    case SDLK_r:
        return TEditKey::Reload;
    case SDLK_h:
        return TEditKey::HudOnOff;
    default:
        return std::nullopt;
    }
}

void StartEditSession(TPlayerShell& shell, const std::string& deviceContext) {
    shell.Edit = std::make_unique<TEditSession>(deviceContext, StageHooks(shell));
    shell.Edit->Load(shell.Demo, shell.Playback);
    shell.Sync = std::make_unique<TEditSync>(shell.EditorAddress);
}

void HandleEditKey(TPlayerShell& shell, const SDL_KeyboardEvent& key) {
    const std::optional<TEditKey> action = EditKeyFromSdl(key.keysym.sym);
    if (!action || shell.Edit == nullptr || shell.Demo == nullptr) {
        return;
    }
    const bool repeats = *action == TEditKey::Back1s || *action == TEditKey::Forward1s ||
                         *action == TEditKey::Back10s || *action == TEditKey::Forward10s ||
                         *action == TEditKey::FrameBack || *action == TEditKey::FrameForward;
    // Without this, holding Space would flip between pause and play at the key repeat rate.
    if (key.repeat != 0 && !repeats) {
        return;
    }
    shell.Edit->HandleKey(*action, shell.Demo, shell.Playback);
}

void PollEditSession(TPlayerShell& shell) {
    if (shell.Edit != nullptr && shell.Demo != nullptr) {
        shell.Edit->Poll(shell.Demo, shell.Playback, SDL_GetTicks());
    }
}

void RenderEditFrame(TPlayerShell& shell) {
    TEditSession& edit = *shell.Edit;
    shell.Sync->BeforeFrame(*shell.Demo, shell.Playback, SDL_GetTicks());
    edit.RunFrame(*shell.Demo, shell.Playback);
    shell.Sync->AfterFrame(*shell.Demo, shell.Playback);
    if (edit.HudShown()) {
        THudFacts facts;
        facts.Sync = {TEditSync::BeatLine(*shell.Demo), shell.Sync->ConnectionLine()};
        facts.FramesPerSecond = shell.FrameRate;
        facts.LoadState = edit.LoadState();
        facts.Messages = edit.Messages(kHudMessages);
        facts.Notes = HostNotes().Lines(); // edit mode's HUD alone shows them
        // Added only when there is text, so the HUD gets no blank entry; it follows the beat and
        // connection lines.
        if (const std::string music = SoundtrackHudLine(shell.Demo->CurrentTime());
            !music.empty()) {
            facts.Sync.push_back(music);
        }
        DrawHud(HudLines(*shell.Demo, shell.Playback, facts), shell.HudFont);
        DrawHudAudio(shell.Demo->CurrentTime());
    }
}
