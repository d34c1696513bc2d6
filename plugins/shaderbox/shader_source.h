// Fragment shader sources as authors write them, turned into sources GL compiles: the form a
// source is written in is recognised from its text, the declarations that form expects are
// added around it, and GL's error log is turned back into the author's file and lines.
//
// Nothing here calls GL: the GLSL the context offers is passed in (TGlslSupport).
//
// Forms:
// - Shadertoy: defines mainImage(out vec4, in vec2). Gets iResolution, iTime, iTimeDelta, iFrame,
//   iMouse, iDate, iSampleRate, iChannel0..3, iChannelResolution, iChannelTime and a main().
// - Bonzomatic: uses fGlobalTime, v2Resolution, texFFT..., out_color: it declares what it uses
//   itself, and is compiled as written.
// - Plain: any other fragment shader, compiled as written.
// A `#version 300 es` (or 310/320 es, or 100) line becomes the desktop version that holds the
// same language; precision qualifiers are kept (desktop GLSL from 1.30 accepts them).
#pragma once

#include <string>
#include <vector>

namespace shaderbox {

enum class TShaderForm { Shadertoy, Bonzomatic, Plain };
const char* FormName(TShaderForm form);

TShaderForm RecogniseForm(const std::string& source);

// What the context's GLSL offers: its highest version (130 for "1.30", 450 for "4.50") and
// whether the context keeps the deprecated built-ins (a compatibility profile).
struct TGlslSupport {
    int version = 130;
    bool compatibility = true;
};

// A source ready for GL: the text to compile and the version line it got. The author's lines
// keep their numbers (a #line directive follows every added line).
struct TBuiltSource {
    std::string text;
    int version = 0;           // the #version number given to GL
    std::string profile;       // "", "core" or "compatibility"
    bool fragColorOut = false; // the added main() writes an `out` variable (else gl_FragColor)
};

// The author's `#version` line, if the source has one before any other code: its number and
// profile word ("es", "core", "compatibility" or ""), and the line it stands on (1-based).
struct TVersionLine {
    int number = 0; // 0: none
    std::string profile;
    int line = 0;
};
TVersionLine FindVersionLine(const std::string& source);

// The source GL compiles for `source` in `form`.
TBuiltSource BuildFragmentSource(const std::string& source, TShaderForm form,
                                 const TGlslSupport& glsl);

// The vertex shader drawn with every fragment shader built for `built`: one triangle that covers
// the picture, from gl_VertexID alone (no vertex arrays).
std::string BuildVertexSource(const TBuiltSource& built);

// The colour output of a Shadertoy source's added main().
const char* ColourOutName();

// GL's info log with the author's file named in each message: "0:12(5): error: ..." (Mesa) and
// "ERROR: 0:12: ..." become "FILE:12:5: error: ...". Lines are kept in order; empty ones go.
std::vector<std::string> PlaceLog(const std::string& log, const std::string& file);

// The names of `uniform float NAME = ...;` declarations: uniforms the source gives a value of
// its own.
std::vector<std::string> InitialisedFloatUniforms(const std::string& source);

} // namespace shaderbox
