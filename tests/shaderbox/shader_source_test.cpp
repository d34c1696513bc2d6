// The text side of shader loading: forms recognised, versions mapped, and GL's error lines
// turned into the author's file and line.
#include "shader_source.h"

#include <gtest/gtest.h>

namespace shaderbox {
namespace {

// Forms are told apart by what a source declares. A `mainImage` function makes it Shadertoy,
// whatever the spacing after `void` and with or without `in`; one known uniform, `fGlobalTime` or
// `texFFT`, is enough for Bonzomatic. The bare word mainImage in a comment leaves the source
// Plain.
TEST(ShaderSource, RecognisesTheForm) {
    struct Case {
        const char* source;
        TShaderForm form;
    };
    const Case cases[] = {
        {"void mainImage( out vec4 c, in vec2 p ) { c = vec4(1); }", TShaderForm::Shadertoy},
        {"void   mainImage(out vec4 c, vec2 p){}", TShaderForm::Shadertoy},
        {"uniform float fGlobalTime; out vec4 out_color; void main(){}", TShaderForm::Bonzomatic},
        {"uniform sampler1D texFFT; void main(){}", TShaderForm::Bonzomatic},
        {"void main() { gl_FragColor = vec4(1); }", TShaderForm::Plain},
        {"// mainImage is not called here\nvoid main(){}", TShaderForm::Plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecogniseForm(c.source), c.form) << c.source;
    }
}

TEST(ShaderSource, FindsTheVersionLineBeforeAnyCode) {
    struct Case {
        const char* source;
        int number;
        const char* profile;
        int line;
    };
    const Case cases[] = {
        {"#version 300 es\nvoid main(){}", 300, "es", 1},
        {"// a comment\n/* and\n another */\n  #version 450 core\n", 450, "core", 4},
        {"void main(){}\n#version 330\n", 0, "", 0},
        {"/* #version 130 */ void main(){}", 0, "", 0},
    };
    for (const Case& c : cases) {
        const TVersionLine v = FindVersionLine(c.source);
        EXPECT_EQ(v.number, c.number) << c.source;
        EXPECT_EQ(v.profile, c.profile) << c.source;
        EXPECT_EQ(v.line, c.line) << c.source;
    }
}

TEST(ShaderSource, MapsEsVersionsToDesktop) {
    const TGlslSupport glsl{450, true};
    struct Case {
        const char* source;
        const char* first;
    };
    const Case cases[] = {
        {"#version 300 es\nvoid main(){}", "#version 330\n"},
        {"#version 310 es\nvoid main(){}", "#version 430\n"},
        {"#version 100\nvoid main(){}", "#version 130\n"},
        {"#version 410 core\nvoid main(){}", "#version 410 core\n"},
        {"void mainImage(out vec4 c, in vec2 p){}", "#version 330 compatibility\n"},
    };
    for (const Case& c : cases) {
        const TBuiltSource built = BuildFragmentSource(c.source, RecogniseForm(c.source), glsl);
        // The `+ 1` keeps the newline in the compared text, so a profile left behind after the
        // number fails the test.
        EXPECT_EQ(built.text.substr(0, built.text.find('\n') + 1), c.first) << c.source;
    }
    // A source without a version line gets one that fits the support passed in: 330 compatibility
    // under 450, but plain 130 here. Thirteen characters reach just past the newline.
    const TBuiltSource old = BuildFragmentSource("void mainImage(out vec4 c, in vec2 p){}",
                                                 TShaderForm::Shadertoy, TGlslSupport{130, true});
    EXPECT_EQ(old.text.substr(0, 13), "#version 130\n");
}

TEST(ShaderSource, PlacesLogLinesInTheAuthorsFile) {
    const std::string log = "0:12(5): error: `foo' undeclared\n"
                            "ERROR: 0:3: 'x' : syntax error\n"
                            "0(7) : error C0000: syntax error\n"
                            "\n"
                            "some other text\n";
    const std::vector<std::string> expected = {
        "data/a.frag:12:5: error: `foo' undeclared",
        "data/a.frag:3: error: 'x' : syntax error",
        "data/a.frag:7: error C0000: syntax error",
        "data/a.frag: some other text",
    };
    EXPECT_EQ(PlaceLog(log, "data/a.frag"), expected);
}

// `speed` is left out because it has no value, `v` because it is no float. A precision word,
// missing spaces and a second declaration on the same line do not hide a uniform.
TEST(ShaderSource, FindsFloatUniformsWithValuesOfTheirOwn) {
    const std::string source = "uniform float radius = 4.0;\nuniform float  speed;\n"
                               "uniform highp float gain=1.0; uniform vec2 v = vec2(1);\n";
    EXPECT_EQ(InitialisedFloatUniforms(source), (std::vector<std::string>{"radius", "gain"}));
}

} // namespace
} // namespace shaderbox
