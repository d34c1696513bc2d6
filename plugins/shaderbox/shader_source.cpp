/*
 * Turns a shader as its author wrote it into GLSL for a desktop context, and turns the compiler's
 * messages back into places in the author's text. The form is recognised by telling words in the
 * source; the fragment text then gets its version line and whatever declarations and main() that
 * form lacks, and the vertex shader is made to suit the result. #line directives keep the author's
 * line numbers through all this, and the log parsing depends on them. The code works on strings
 * alone and makes no GL calls.
 */
#include "shader_source.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace shaderbox {
namespace {

// The name of the colour output the added main() writes.
constexpr char kColourOut[] = "shaderbox_colour";

// The \b on both sides keeps `texFFT` from matching inside `texFFTSmoothed`. The word goes into
// the pattern unescaped, so it must hold no regex characters.
bool HasWord(const std::string& source, const char* word) {
    const std::regex pattern(std::string("\\b") + word + "\\b");
    return std::regex_search(source, pattern);
}

// The desktop GLSL version that holds an ES version's language.
int DesktopVersionOfEs(int es) {
    switch (es) {
    case 100:
        return 130;
    case 300:
        return 330;
    case 310:
        return 430;
    default:
        return 450;
    }
}

std::string VersionText(int version, const std::string& profile) {
    return "#version " + std::to_string(version) + (profile.empty() ? "" : " " + profile) + "\n";
}

// The source with its #version line emptied (the line stays, so numbers do not move).
std::string WithoutVersionLine(const std::string& source, const TVersionLine& version) {
    if (version.number == 0) {
        return source;
    }
    std::string out;
    std::istringstream in(source);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        out += number == version.line ? "" : line;
        // Every line gets a newline, so this result ends with one even if the source did not.
        out += '\n';
    }
    return out;
}

// A #line directive that makes the next line number `next` of source string 0. GLSL before 3.30
// numbers the line after "#line L" as L + 1, later versions as L.
std::string LineDirective(int next, int version) {
    return "#line " + std::to_string(version < 330 ? next - 1 : next) + "\n";
}

// A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2, and empty text gives
// 0.
int CountLines(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return text.empty() || text.back() == '\n' ? lines : lines + 1;
}

// These go ahead of the #line directive, so they do not shift the author's numbers. The arrays'
// size of 4 has to agree with kChannels.
const char* kShadertoyUniforms = "uniform vec3 iResolution;\n"
                                 "uniform float iTime;\n"
                                 "uniform float iGlobalTime;\n"
                                 "uniform float iTimeDelta;\n"
                                 "uniform float iFrameRate;\n"
                                 "uniform int iFrame;\n"
                                 "uniform vec4 iMouse;\n"
                                 "uniform vec4 iDate;\n"
                                 "uniform float iSampleRate;\n"
                                 "uniform vec3 iChannelResolution[4];\n"
                                 "uniform float iChannelTime[4];\n"
                                 "uniform sampler2D iChannel0;\n"
                                 "uniform sampler2D iChannel1;\n"
                                 "uniform sampler2D iChannel2;\n"
                                 "uniform sampler2D iChannel3;\n"
                                 "#define HW_PERFORMANCE 1\n";

} // namespace

const char* FormName(TShaderForm form) {
    switch (form) {
    case TShaderForm::Shadertoy:
        return "Shadertoy";
    case TShaderForm::Bonzomatic:
        return "Bonzomatic";
    case TShaderForm::Plain:
        break;
    }
    return "plain GLSL";
}

// mainImage is looked for first, so a text that defines it is Shadertoy even when it also holds
// Bonzomatic names.
TShaderForm RecogniseForm(const std::string& source) {
    if (std::regex_search(source, std::regex("\\bvoid\\s+mainImage\\s*\\("))) {
        return TShaderForm::Shadertoy;
    }
    for (const char* word :
         {"fGlobalTime", "v2Resolution", "fFrameTime", "texFFT", "texFFTSmoothed",
          "texFFTIntegrated", "texPreviousFrame", "out_color"}) {
        if (HasWord(source, word)) {
            return TShaderForm::Bonzomatic;
        }
    }
    return TShaderForm::Plain;
}

// The comment state is carried from line to line, so a #version inside a block comment is not
// taken. When code comes first or the text ends, the untouched default is returned, which callers
// recognise by number 0. Lines count from 1.
TVersionLine FindVersionLine(const std::string& source) {
    TVersionLine found;
    std::istringstream in(source);
    int number = 0;
    bool inComment = false;
    const std::regex version("^\\s*#\\s*version\\s+([0-9]+)\\s*([A-Za-z]*)");
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch match;
        if (!inComment && std::regex_search(line, match, version)) {
            found.number = std::atoi(match[1].str().c_str());
            found.profile = match[2].str();
            found.line = number;
            return found;
        }
        // Only blank lines and comments may stand before it.
        size_t i = 0;
        while (i < line.size()) {
            if (inComment) {
                const size_t end = line.find("*/", i);
                if (end == std::string::npos) {
                    i = line.size();
                } else {
                    inComment = false;
                    i = end + 2;
                }
            } else if (std::isspace(static_cast<unsigned char>(line[i]))) {
                ++i;
            } else if (line.compare(i, 2, "//") == 0) {
                i = line.size();
            } else if (line.compare(i, 2, "/*") == 0) {
                inComment = true;
                i += 2;
            } else {
                return found; // code first: no version line
            }
        }
    }
    return found;
}

TBuiltSource BuildFragmentSource(const std::string& source, TShaderForm form,
                                 const TGlslSupport& glsl) {
    TBuiltSource built;
    const TVersionLine given = FindVersionLine(source);
    if (given.number != 0) {
        // `#version 300 es` becomes 330 without a profile. Version 100 is ES by its number alone,
        // as its version line carries no `es`.
        if (given.profile == "es" || given.number == 100) {
            built.version = DesktopVersionOfEs(given.number);
        } else {
            built.version = given.number;
            built.profile = given.profile;
        }
    } else if (form == TShaderForm::Plain) {
        built.version = 0; // as written: GL's default version
    } else if (glsl.version >= 330 && glsl.compatibility) {
        // ES 3.00's language with the older built-ins (texture2D) older shaders still call.
        built.version = 330;
        built.profile = "compatibility";
    } else {
        built.version = 130;
    }
    // GLSL without a #version line is 1.10, which settles how the #line directives count.
    const int numbering = built.version == 0 ? 110 : built.version;
    const std::string body = WithoutVersionLine(source, given);
    if (built.version != 0) {
        built.text = VersionText(built.version, built.profile);
    }
    if (form != TShaderForm::Shadertoy) {
        built.text += LineDirective(1, numbering) + body;
        return built;
    }
    built.fragColorOut = true;
    built.text += kShadertoyUniforms;
    built.text += std::string("out vec4 ") + kColourOut + ";\n";
    built.text += LineDirective(1, numbering) + body;
    // Without this newline the next #line would run on from the author's last line and not be read
    // as a directive.
    if (!body.empty() && body.back() != '\n') {
        built.text += '\n';
    }
    built.text += LineDirective(CountLines(body) + 1, numbering);
    built.text += std::string("void main() {\n"
                              "    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
                              "    mainImage(colour, gl_FragCoord.xy);\n    ") +
                  kColourOut + " = colour;\n}\n";
    return built;
}

std::string BuildVertexSource(const TBuiltSource& built) {
    // The vertex shader needs gl_VertexID (1.30); an ES source's desktop version is at least that.
    int version = built.version < 130 ? 130 : built.version;
    std::string profile = built.profile;
    // Profiles came with GLSL 1.50; an earlier version line must not name one.
    if (version < 150) {
        profile.clear();
    }
    // Vertices 0, 1 and 2 get the corners (0, 0), (4, 0) and (0, 4), thus the positions (-1, -1),
    // (3, -1) and (-1, 3): one triangle that covers the whole -1 to 1 square and needs no vertex
    // data.
    return VersionText(version, profile) +
           "void main() {\n"
           "    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));\n"
           "    gl_Position = vec4(corner - 1.0, 0.0, 1.0);\n"
           "}\n";
}

const char* ColourOutName() {
    return kColourOut;
}

// For the file a.frag, "ERROR: 0:12: bad" becomes "a.frag:12: error: bad", and "0:12(5): error:
// bad" becomes "a.frag:12:5: error: bad". A line that fits no pattern is kept whole after the file
// name, so only blank lines are dropped.
std::vector<std::string> PlaceLog(const std::string& log, const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    // Mesa: "0:12(5): error: ..."; others: "ERROR: 0:12: ..." or "0(12) : error ...".
    const std::regex mesa("^\\s*[0-9]+:([0-9]+)\\(([0-9]+)\\):\\s*(.*)$");
    const std::regex prefixed("^\\s*(ERROR|WARNING):\\s*[0-9]+:([0-9]+):\\s*(.*)$");
    const std::regex parenthesised("^\\s*[0-9]+\\(([0-9]+)\\)\\s*:\\s*(.*)$");
    for (std::string line; std::getline(in, line);) {
        // In these patterns `.` does not match '\r', so one left at the end would make all three
        // fail.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, mesa)) {
            lines.push_back(file + ":" + m[1].str() + ":" + m[2].str() + ": " + m[3].str());
        } else if (std::regex_match(line, m, prefixed)) {
            std::string kind = m[1].str() == "ERROR" ? "error: " : "warning: ";
            lines.push_back(file + ":" + m[2].str() + ": " + kind + m[3].str());
        } else if (std::regex_match(line, m, parenthesised)) {
            lines.push_back(file + ":" + m[1].str() + ": " + m[2].str());
        } else {
            lines.push_back(file + ": " + line);
        }
    }
    return lines;
}

// `uniform highp float speed = 2.0;` gives "speed". FeedsOf uses the names to keep such floats off
// the sync tracks.
std::vector<std::string> InitialisedFloatUniforms(const std::string& source) {
    std::vector<std::string> names;
    const std::regex pattern("\\buniform\\s+(?:(?:lowp|mediump|highp)\\s+)?float\\s+([A-Za-z_]"
                             "[A-Za-z0-9_]*)\\s*=");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    return names;
}

} // namespace shaderbox
