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
//   setTimeDLL  nothing: models do not depend on time
//   loadModel   adds an entry for the 3DS file at the given path (relative to the working
//               directory), even when the file cannot be read
//   drawModel   draws the first entry loaded with exactly the given text
//
// QUORIN_MESHVAULT_DRAW=immediate (read at InitDLL) sends every vertex on every draw instead of
// drawing each object from its vertex buffers: the same pictures, for comparison. "buffered" or
// no value is the default; any other value is told on standard error at InitDLL.
#include "common/message.h"
#include "plugins/meshvault/handler.h"
#include "plugins/meshvault/render.h"
#include "plugins/meshvault/texture_library.h"
#include "quorin_plugin.h"

#include <cstdlib>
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

} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {
    // Texture and version messages in the host's boxes, when the host has SDL loaded.
    SetMessageBox(ShowSdlMessageBox);
    SetTextureHooks(TTextureHooks{LoadTexture, ReleaseTexture, AcquireTexture});
    std::string problem;
    SetModelDrawing(ModelDrawingSetting(std::getenv("QUORIN_MESHVAULT_DRAW"), problem));
    if (!problem.empty()) {
        Diagnostic(problem);
    }
    // The old registry goes first: its textures and buffers were made in the same context.
    ModelHandler.reset();
    ModelHandler = std::make_unique<TModelHandler>();
}

QUORIN_EXPORT void FreeDLL(const char* /*unused*/) {
    ModelHandler.reset();
}

QUORIN_EXPORT void ExecuteDLL(const char* /*method*/) {}

QUORIN_EXPORT void setTimeDLL(const char* /*milliseconds*/) {}

QUORIN_EXPORT void loadModel(const char* path) {
    if (ModelHandler != nullptr && path != nullptr) {
        Textures.BeginModel(path);
        ModelHandler->Load(path);
        Textures.EndModel();
    }
}

QUORIN_EXPORT void drawModel(const char* name) {
    if (ModelHandler != nullptr && name != nullptr) {
        ModelHandler->Draw(name);
    }
}
