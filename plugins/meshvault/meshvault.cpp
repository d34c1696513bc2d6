// meshvault: 3DS models with BMP, JPEG, PNG and TGA textures, loaded by file name and drawn by the
// same name.
//
// Loading the library does no work of the plug-in's; all state begins with InitDLL. The one
// registry is library-wide: every instance the player creates of this plug-in shares it, and so
// is the texture library, which makes one texture per picture file for all models.
//
// Exports (each takes one zero-terminated string; see quorin_plugin.h):
//   InitDLL     a new empty registry replaces the current one, which is destroyed with its
//               models and their textures
//   FreeDLL     destroys the registry; afterwards loadModel and drawModel do nothing
//   ExecuteDLL  nothing
//   setTimeDLL  the demo time models are drawn at: a model whose 3DS keyframer moves its
//               objects is posed for it
//   loadModel   adds an entry for the 3DS file at the given path (relative to the working
//               directory), even when the file cannot be read
//   drawModel   draws the first entry loaded with exactly the given text
//   fit         "NAME,SIZE": NAME is drawn from now on scaled evenly so that the largest side
//               of its box is SIZE units, the box's centre at the origin of the current matrix;
//               its HUD note then tells the fitted box
//
// In a --check run (the host says so) every model loaded is described on standard output, one
// line each: its objects and faces, its box and its centre. With a player that takes HUD
// notes (the host service hud_note), every model loaded, and every model fitted, gives one: its
// size and centre as drawn, which edit mode's on-screen display shows. ModelBounds gives the
// box of a model as a plain export, not a listed method.
//
// QUORIN_MESHVAULT_DRAW=immediate (read at InitDLL) sends every vertex on every draw instead of
// drawing each object from its vertex buffers: the same pictures, for comparison. "buffered" or
// no value is the default; any other value is told at InitDLL (through the player, or on
// standard error outside it).
#include "common/message.h"
#include "plugins/meshvault/handler.h"
#include "plugins/meshvault/render.h"
#include "plugins/meshvault/report.h"
#include "plugins/meshvault/texture_library.h"
#include "quorin_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The texture library is declared first so that it goes last: when the library is unloaded
// without FreeDLL, the registry's models give their textures back to it before it goes, and
// the textures then go with whatever context is current (the player's, while it is alive).
TTextureLibrary Textures;
// The current registry; absent before InitDLL and after FreeDLL.
std::unique_ptr<TModelHandler> ModelHandler;

bool LoadTexture(const std::string& path, const std::string& material, uint32_t& texture) {
    return Textures.Load(path, material, texture);
}
void ReleaseTexture(uint32_t texture) {
    Textures.Release(texture);
}
void AcquireTexture(uint32_t texture) {
    Textures.Acquire(texture);
}

// True in a --check run of the player.
bool CheckRun() {
    const QuorinHost* host = QuorinHostServices();
    return QUORIN_HOST_HAS(host, run_kind) && host->run_kind() == QUORIN_RUN_CHECK;
}

// Edit mode's HUD note for the model loaded under `name` (its box as drawn), with a player
// that takes notes; a model that was not read has none.
void NoteModel(const std::string& name) {
    const QuorinHost* host = QuorinHostServices();
    if (QUORIN_HOST_HAS(host, hud_note) && ModelHandler != nullptr) {
        host->hud_note(name.c_str(), ModelHandler->HudNote(name).c_str());
    }
}

// Takes back the notes of the registry's models, before the registry goes.
void ForgetNotes() {
    const QuorinHost* host = QuorinHostServices();
    if (QUORIN_HOST_HAS(host, hud_note) && ModelHandler != nullptr) {
        for (int32_t i = 0; i < ModelHandler->Count; ++i) {
            host->hud_note(ModelHandler->Models[static_cast<size_t>(i)].Name.c_str(), nullptr);
        }
    }
}

} // namespace

QUORIN_PLUGIN_VERSION()

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {
    // Texture and version messages in the player's boxes.
    SetMessageBox(ShowHostMessageBox);
    SetTextureHooks(TTextureHooks{LoadTexture, ReleaseTexture, AcquireTexture});
    std::string problem;
    SetModelDrawing(ModelDrawingSetting(std::getenv("QUORIN_MESHVAULT_DRAW"), problem));
    if (!problem.empty()) {
        ReportProblem(problem);
    }
    // The old registry goes first: its textures and buffers were made in the same context.
    ForgetNotes();
    ModelHandler.reset();
    ModelHandler = std::make_unique<TModelHandler>();
}

QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {
    ForgetNotes();
    ModelHandler.reset();
}

QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}

QUORIN_EXPORT void setTimeDLL(const char* milliseconds) {
    if (milliseconds != nullptr) {
        SetModelTime(std::strtod(milliseconds, nullptr));
    }
}

QUORIN_METHOD(loadModel) {
    const char* path = argument;
    if (ModelHandler != nullptr && path != nullptr) {
        Textures.BeginModel(path);
        const bool first = ModelHandler->Load(path);
        Textures.EndModel();
        // What a load that works made; one that failed has told why, and made nothing to tell.
        const std::string made = first && CheckRun() ? ModelHandler->Describe(path) : "";
        if (!made.empty() && made.rfind("0 objects", 0) != 0) {
            std::printf("meshvault: loadModel %s: %s\n", path, made.c_str());
        }
        if (first) {
            NoteModel(path);
        }
    }
}

QUORIN_METHOD(drawModel) {
    if (ModelHandler != nullptr && argument != nullptr) {
        ModelHandler->Draw(argument);
    }
}

QUORIN_METHOD(fit) {
    if (ModelHandler != nullptr && argument != nullptr && ModelHandler->Fit(argument)) {
        const std::string text(argument);
        NoteModel(text.substr(0, text.rfind(',')));
    }
}

// The box of the model drawn under `name` (fit included), in its own units: `box` receives
// the least x, y, z and then the greatest. Returns 1, or 0 (box untouched) when no model is
// loaded under that name or it draws nothing.
QUORIN_EXPORT int32_t ModelBounds(const char* name, float* box) {
    TVector3 low;
    TVector3 high;
    if (ModelHandler == nullptr || name == nullptr || box == nullptr ||
        !ModelHandler->ModelBounds(name, low, high)) {
        return 0;
    }
    const float values[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
    std::copy(std::begin(values), std::end(values), box);
    return 1;
}
