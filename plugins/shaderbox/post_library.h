// The post-processing shaders that come with the plug-in (post/*.frag, built in): each reads
// channel 0, which is the frame drawn so far unless a `channel` line says otherwise.
#pragma once

namespace shaderbox {

struct TLibraryShader {
    const char* name; // "blur", as in "post:blur"
    const char* source;
};
extern const TLibraryShader kLibraryShaders[];
extern const int kLibraryShaderCount;

} // namespace shaderbox
