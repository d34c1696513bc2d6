// Shaders of each form drawn over the picture: what they draw, the uniforms they get, the GL
// state left as it was, and the errors told with the shader's own file and line.
#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <set>

namespace shaderbox_test {
namespace {

using stage_test::SharedGL;

// Rows are counted from the top of the picture, while gl_FragCoord.y in the shaders counts from
// the bottom.
std::array<unsigned char, 4> At(int x, int yFromTop) {
    return SharedGL().PixelAt(x, yFromTop);
}

// One colour from three forms of the same shader: red = x / width, green = time / 10 s.
TEST_F(ShaderboxTest, EachFormDrawsWithItsOwnUniforms) {
    struct Case {
        const char* form;
        const char* source;
    };
    // The four sources differ in version, entry point, output and uniform names (iTime or
    // fGlobalTime, a vec3 or a vec2 resolution) but compute the same colour, so one set of
    // expectations serves them all.
    const Case cases[] = {
        {"shadertoy",
         "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
         "    fragColor = vec4(fragCoord.x / iResolution.x, iTime / 10.0, 0.25, 1.0);\n"
         "}\n"},
        {"shadertoy-es", "#version 300 es\nprecision highp float;\n"
                         "uniform vec3 iResolution; uniform float iTime; out vec4 colour;\n"
                         "void main() { colour = vec4(gl_FragCoord.x / iResolution.x, iTime / "
                         "10.0, 0.25, 1.0); }\n"},
        {"bonzomatic",
         "#version 410 core\nuniform float fGlobalTime; uniform vec2 v2Resolution;\n"
         "layout(location = 0) out vec4 out_color;\n"
         "void main(void) {\n"
         "    out_color = vec4(gl_FragCoord.x / v2Resolution.x, fGlobalTime / 10.0, 0.25, 1.0);\n"
         "}\n"},
        {"plain130", "#version 130\nuniform vec3 iResolution; uniform float iTime;\n"
                     "void main() { gl_FragColor = vec4(gl_FragCoord.x / iResolution.x, iTime / "
                     "10.0, 0.25, 1.0); }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Write("data/" + std::string(c.form) + ".frag", c.source);
        // The file was written as data/NAME.frag and is asked for as DATA\NAME.FRAG, so an empty
        // report list also shows that the backslash and the letter case of a path do not matter.
        const auto reports =
            Reports([&] { Call("load", std::string(c.form) + ",DATA\\" + c.form + ".FRAG"); });
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(reports.empty()) << reports.front();
        Frame(5, 5000);
        Call("draw", c.form);
        Save(c.form);
        const auto left = At(0, 300);
        const auto right = At(799, 300);
        // Fragments are sampled at their centres: 0.5 / 800 gives a red of about 0 and 799.5 / 800
        // about 255. The margins leave room for rounding.
        EXPECT_LE(left[0], 2);
        EXPECT_GE(right[0], 253);
        // 5000 ms is 5 s, and 5 / 10 of 255 is 127.5; the constant blue is 0.25 * 255 = 63.75.
        EXPECT_NEAR(left[1], 128, 2);
        EXPECT_NEAR(left[2], 64, 2);
    }
}

} // namespace
} // namespace shaderbox_test

namespace shaderbox_test {
namespace {

// An error on the author's line 4 is told as line 4 whatever the plug-in adds around the source,
// in every version the numbering of #line differs between.
TEST_F(ShaderboxTest, ErrorsNameTheShadersFileAndLine) {
    struct Case {
        const char* name;
        const char* head; // three lines
    };
    const Case cases[] = {
        {"toy", "// a Shadertoy shader\n//\n//\n"},
        {"v130", "#version 130\n//\n//\n"},
        {"v450", "#version 450\n//\n//\n"},
        {"es300", "#version 300 es\nprecision mediump float;\n//\n"},
        {"none", "//\n//\n//\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the Shadertoy form is entered through mainImage; the other sources need a main of
        // their own, so that the undeclared name is their one mistake.
        const bool toy = std::string(c.name) == "toy";
        Write("data/" + std::string(c.name) + ".frag",
              std::string(c.head) + "float broken = undeclared_name;\n" +
                  (toy ? "void mainImage(out vec4 f, in vec2 p) { f = vec4(1); }\n"
                       : "void main() {}\n"));
        const auto reports =
            Reports([&] { Call("load", std::string(c.name) + ",data/" + c.name + ".frag"); });
        // This has to stop the test on failure, because reports[0] is read next.
        ASSERT_FALSE(reports.empty());
        // The colon after the 4 keeps a line such as 40 from matching. Only the first report is
        // checked, so more may follow it.
        EXPECT_NE(reports[0].find("data/" + std::string(c.name) + ".frag:4:"), std::string::npos)
            << reports[0];
    }
}

// Everything the other plug-ins rely on is as it was after a pass, whichever blend it used.
TEST_F(ShaderboxTest, APassLeavesTheFixedFunctionStateAsItFoundIt) {
    Write("data/a.frag", "void mainImage(out vec4 f, in vec2 p) { f = vec4(0.5); }\n");
    Call("load", "a,data/a.frag");
    Call("channel", "a,0,frame");
    // These values all differ from the GL defaults (the three switches off, a white colour, GL_ONE
    // with GL_ZERO), so a pass that put defaults back instead of what it found would not restore
    // them.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (const char* mode : {"replace", "add", "alpha"}) {
        SCOPED_TRACE(mode);
        Call("blend", std::string("a,") + mode);
        // -1 is no valid answer to the queries below, so one that failed and wrote nothing would
        // fail the expectations too.
        GLint program = -1, framebuffer = -1, active = -1;
        // Taken before Frame, so the comparison covers the work at the start of the frame as well
        // as the draw. It is taken anew for each mode, after the blend call.
        const stage_test::Snapshot before = stage_test::TakeSnapshot();
        Frame(1, 100);
        Call("draw", "a");
        const stage_test::Snapshot after = stage_test::TakeSnapshot();
        stage_test::ExpectUnchangedExcept(before, after, {}, "draw");
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // Compared with fixed values, since a before and after comparison would also pass if both
        // were wrong. Program 0 gives drawing back to the fixed function, and framebuffer 0 is the
        // default one.
        EXPECT_EQ(program, 0);
        EXPECT_EQ(framebuffer, 0);
        EXPECT_EQ(active, GL_TEXTURE0);
    }
}

// Mistakes in the arguments are told, naming the method and what it expected; nothing is drawn.
TEST_F(ShaderboxTest, ArgumentMistakesAreTold) {
    Write("data/a.frag", "void mainImage(out vec4 f, in vec2 p) { f = vec4(1); }\n");
    Call("load", "a,data/a.frag");
    struct Case {
        const char* method;
        const char* text;
        const char* told;
    };
    // Shader a is loaded, so the channel, blend, uniform and target cases get past the name and
    // fail on a later argument. For target, a single number after the buffer's name is taken as
    // the bits (100 is refused as such), while two are a width and height, where 0 is out of
    // range.
    const Case cases[] = {
        {"draw", "b", "draw b: no shader of that name is loaded"},
        {"load", "c", "load c: expected load NAME,FILE"},
        {"load", "c,data/missing.frag", "data/missing.frag: not found"},
        {"load", "c,post:nothing", "no such shader comes with shaderbox (post:bloom"},
        {"channel", "a,4,frame", "the channel is 0, 1, 2 or 3"},
        {"channel", "a,0,data/none.png", "data/none.png: not found"},
        {"blend", "a,multiply", "the mode is replace, add or alpha"},
        {"uniform", "a,gain,lots", "lots is not a number"},
        {"target", "a,buf,100", "a buffer has 16 or 32 bits a channel"},
        {"target", "a,buf,0,10", "0 is not a whole number from 1 to 16384"},
    };
    for (const Case& c : cases) {
        const auto reports = Reports([&] { Call(c.method, c.text); });
        // Exactly one report: a mistake passed over in silence fails here, and so does one told
        // twice.
        ASSERT_EQ(reports.size(), 1u) << c.method << " " << c.text;
        EXPECT_NE(reports[0].find(c.told), std::string::npos) << reports[0];
    }
}

} // namespace
} // namespace shaderbox_test

namespace shaderbox_test {
namespace {

// A float uniform without a value of its own reads the sync track of its name each frame; one
// with a value in the source, or given by a `uniform` line, does not.
TEST_F(ShaderboxTest, FloatUniformsReadTheTracksOfTheirNames) {
    std::vector<std::string> asked;
    // Tracks are numbered from 1 in the order they are asked for, so red becomes track 1 and blue
    // track 2.
    HostState().Tracks.Find = [&](const std::string& name) {
        asked.push_back(name);
        return static_cast<int32_t>(asked.size());
    };
    // Depends on both track and time: track 1 gives 0.1 at 0 ms and 0.3 at 2000 ms, so a red read
    // only once would fail at the second time.
    HostState().Tracks.ValueAt = [](int32_t track, double ms) {
        return track * 0.1 + ms / 10000.0;
    };
    Write("data/t.frag",
          "uniform float red;\n"
          "uniform float green = 0.5;\n"
          "uniform float blue;\n"
          "void mainImage(out vec4 f, in vec2 p) { f = vec4(red, green, blue, 1.0); }\n");
    Call("load", "t,data/t.frag");
    Call("uniform", "t,blue,0.75");
    // Checked before any frame, so the names are looked up by then. Blue is asked for although the
    // uniform line then overrides its track; green, with a value in the source, is not.
    EXPECT_EQ(asked, (std::vector<std::string>{"red", "blue"}));
    for (const double ms : {0.0, 2000.0}) {
        Frame(1, ms);
        Call("draw", "t");
        const auto pixel = stage_test::SharedGL().PixelAt(10, 10);
        // 0.1 * 255 is 25.5 and 0.3 * 255 is 76.5, both halfway between two bytes, hence the
        // margin of 1.
        const int expectedRed = static_cast<int>(std::lround(255 * (0.1 + ms / 10000.0)));
        EXPECT_NEAR(pixel[0], expectedRed, 1) << ms;
        EXPECT_NEAR(pixel[1], 128, 1) << "its own value";
        EXPECT_NEAR(pixel[2], 191, 1) << "the uniform line's";
    }
}

// Bonzomatic's pictures and spectra are bound by their names; the spectra come from the
// player's layouts at the frame's time.
TEST_F(ShaderboxTest, BonzomaticTexturesAreBoundByTheirNames) {
    std::vector<int32_t> layouts;
    // Each layout answers with one flat value, so the colour tells which spectrum reached which
    // sampler wherever it is sampled: 0.25, 0.5 and 0.75 come out as 64, 128 and 191.
    HostState().Audio.Spectrum = [&](double, int32_t layout, float* values, int32_t count) {
        layouts.push_back(layout);
        for (int32_t i = 0; i < count; ++i) {
            values[i] = layout == QUORIN_SPECTRUM_FFT            ? 0.25f
                        : layout == QUORIN_SPECTRUM_FFT_SMOOTHED ? 0.5f
                                                                 : 0.75f;
        }
        return count;
    };
    Write("data/b.frag",
          "#version 410 core\n"
          "uniform sampler1D texFFT; uniform sampler1D texFFTSmoothed;\n"
          "uniform sampler1D texFFTIntegrated; uniform sampler2D texChecker;\n"
          "uniform sampler2D texNoise; uniform vec2 v2Resolution;\n"
          "layout(location = 0) out vec4 out_color;\n"
          "void main(void) {\n"
          "    vec2 uv = gl_FragCoord.xy / v2Resolution;\n"
          "    if (uv.x < 0.5) {\n"
          "        out_color = vec4(texture(texFFT, 0.5).r, texture(texFFTSmoothed, 0.5).r,\n"
          "                         texture(texFFTIntegrated, 0.5).r, 1.0);\n"
          "    } else {\n"
          "        out_color = uv.y < 0.5 ? textureLod(texChecker, vec2(1.0 / 512.0), 0.0)\n"
          "                               : vec4(texture(texNoise, uv).rgb, 1.0);\n"
          "    }\n"
          "}\n");
    Call("load", "b,data/b.frag");
    Frame(1, 1000);
    Call("draw", "b");
    Save("bonzomatic-textures");
    // x = 100 lies in the left half, where the shader puts the three spectra into red, green and
    // blue.
    const auto fft = stage_test::SharedGL().PixelAt(100, 300);
    EXPECT_NEAR(fft[0], 64, 1);
    EXPECT_NEAR(fft[1], 128, 1);
    EXPECT_NEAR(fft[2], 191, 1);
    // Row 500 from the top is in the lower half, where uv.y < 0.5 picks the checker. The shader
    // reads one fixed spot at mip level 0, so the whole quarter has that one colour and no
    // averaging of squares.
    EXPECT_EQ(stage_test::SharedGL().PixelAt(700, 500)[0], 230) << "the checker's light square";
    // Noise: many different values.
    std::set<int> noise;
    // Starts past the middle column, 400, and stays in the upper half, where the noise is drawn; a
    // step of 7 gives 55 samples.
    for (int x = 420; x < 800; x += 7) {
        noise.insert(stage_test::SharedGL().PixelAt(x, 100)[0]);
    }
    EXPECT_GT(noise.size(), 20u);
    // The host may be asked for a layout more than once, so the list is reduced to a set: each
    // count below is 1 if the layout was asked for at all and 0 if not.
    const std::set<int32_t> asked(layouts.begin(), layouts.end());
    for (const int32_t layout :
         {QUORIN_SPECTRUM_FFT, QUORIN_SPECTRUM_FFT_SMOOTHED, QUORIN_SPECTRUM_FFT_INTEGRATED}) {
        EXPECT_EQ(asked.count(layout), 1u) << layout;
    }
}

} // namespace
} // namespace shaderbox_test
