// Edit mode: a shader saved again is rebuilt in place at the next frame; one saved with an
// error tells the error with its file and line and the last good version goes on drawing.
#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>

namespace shaderbox_test {
namespace {

using stage_test::SharedGL;

const char* kRed = "void mainImage(out vec4 f, in vec2 p) { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* kBroken = "void mainImage(out vec4 f, in vec2 p) {\n"
                      "    f = vec4(0.0, 1.0, 0.0, 1.0)\n" // no semicolon: line 3 is wrong
                      "}\n";
const char* kGreen = "void mainImage(out vec4 f, in vec2 p) {\n"
                     "    f = vec4(0.0, 1.0, 0.0, 1.0);\n"
                     "}\n";

TEST_F(ShaderboxTest, ASavedShaderIsRebuiltInEditMode) {
    HostState().RunKind = QUORIN_RUN_EDIT;
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    Frame(0, 0);
    Call("draw", "live");
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255);

    Write("data/live.frag", kBroken);
    const auto reports = Reports([&] { Frame(1, 40); });
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("data/live.frag:3:"), std::string::npos) << reports[0];
    Call("draw", "live");
    Save("reload-broken-keeps-old");
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255) << "the last good version draws";
    // The broken version is not built again every frame.
    EXPECT_TRUE(Reports([&] { Frame(2, 80); }).empty());

    Write("data/live.frag", kGreen);
    Frame(3, 120);
    Call("draw", "live");
    Save("reload-fixed");
    const auto pixel = SharedGL().PixelAt(5, 5);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

// Outside edit mode a saved file changes nothing: a demo plays as it was loaded.
TEST_F(ShaderboxTest, ASavedShaderIsNotReloadedWhilePlaying) {
    for (const int32_t kind : {QUORIN_RUN_PLAY, QUORIN_RUN_CAPTURE}) {
        HostState().RunKind = kind;
        Write("data/live.frag", kRed);
        Call("load", "live,data/live.frag");
        Frame(0, 0);
        Write("data/live.frag", kGreen);
        Frame(1, 40);
        Call("draw", "live");
        EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255) << "run kind " << kind;
    }
}

} // namespace
} // namespace shaderbox_test
