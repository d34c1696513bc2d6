// Shaders of each form drawn over the picture: what they draw, the uniforms they get, the GL
// state left as it was, and the errors told with the shader's own file and line.
#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>

#include <array>

namespace shaderbox_test {
namespace {

using stage_test::SharedGL;

std::array<unsigned char, 4> At(int x, int yFromTop) {
    return SharedGL().PixelAt(x, yFromTop);
}

// One colour from three forms of the same shader: red = x / width, green = time / 10 s.
TEST_F(ShaderboxTest, EachFormDrawsWithItsOwnUniforms) {
    struct Case {
        const char* form;
        const char* source;
    };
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
        const auto reports =
            Reports([&] { Call("load", std::string(c.form) + ",DATA\\" + c.form + ".FRAG"); });
        EXPECT_TRUE(reports.empty()) << reports.front();
        Frame(5, 5000);
        Call("draw", c.form);
        Save(c.form);
        const auto left = At(0, 300);
        const auto right = At(799, 300);
        EXPECT_LE(left[0], 2);
        EXPECT_GE(right[0], 253);
        EXPECT_NEAR(left[1], 128, 2);
        EXPECT_NEAR(left[2], 64, 2);
    }
}

} // namespace
} // namespace shaderbox_test
