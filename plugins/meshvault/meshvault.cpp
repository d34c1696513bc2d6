// meshvault: 3DS models with BMP, JPEG and TGA textures, loaded by file name and drawn by the
// same name in immediate mode.
//
// Loading the library does no work of the plug-in's; all state begins with InitDLL. The one
// registry is library-wide: every instance the player creates of this plug-in shares it.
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
#include "common/message.h"
#include "plugins/meshvault/handler.h"
#include "plugins/meshvault/textures.h"
#include "quorin_plugin.h"

#include <GL/gl.h>

#include <memory>

namespace {

// The current registry; absent before InitDLL and after FreeDLL. When the library is unloaded
// without FreeDLL, this releases the registry's memory; its textures then go with whatever
// context is current (the player's, while it is still alive).
std::unique_ptr<TModelHandler> ModelHandler;

bool LoadTexture(const std::string& path, uint32_t& texture) {
    return LoadTextureFile(path, texture, false);
}

void ReleaseTexture(uint32_t texture) {
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace

QUORIN_EXPORT void InitDLL(const char* /*handle*/) {
    // Texture and version messages in the host's boxes, when the host has SDL loaded.
    SetMessageBox(ShowSdlMessageBox);
    SetTextureHooks(TTextureHooks{LoadTexture, ReleaseTexture});
    // The old registry goes first: its textures were made in the same context.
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
        ModelHandler->Load(path);
    }
}

QUORIN_EXPORT void drawModel(const char* name) {
    if (ModelHandler != nullptr && name != nullptr) {
        ModelHandler->Draw(name);
    }
}
