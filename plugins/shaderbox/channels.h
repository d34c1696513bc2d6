// What a pass reads: its channels' textures (pictures, buffers, the frame, the soundtrack) and
// the uniforms fed to it every frame.
#pragma once

#include "plugin_state.h"

#include <string>

namespace shaderbox {

// The buffer of that name, made on first use with the picture's size.
TRenderBuffer& BufferNamed(const std::string& name);

// Makes the buffer the size it should have now (the picture's may change); reports and returns
// false when it cannot be made.
bool ReadyBuffer(TRenderBuffer& buffer);

// True when one of the shader's channels reads the frame drawn so far.
bool ReadsFrame(const TShader& shader);

// Binds the textures and sets the uniforms of one pass over a width x height target.
void FeedUniforms(const TShader& shader, int width, int height);

} // namespace shaderbox
