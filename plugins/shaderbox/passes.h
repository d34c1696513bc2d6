// Frames and passes: what each frame starts with, and one shader drawn over the picture or
// into its buffer.
#pragma once

#include "plugin_state.h"

namespace shaderbox {

// Once per frame, before its first pass: the clock, reloads, and what the last frame left. A
// frame 0 or a step back (a seek) clears the buffers and the last frame.
void BeginFrame();

// Draws one pass of the shader, if it has built, into its target.
void Draw(TShader& shader);

} // namespace shaderbox
