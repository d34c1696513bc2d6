// Edit mode: a shader saved again is rebuilt in place at the next frame; one saved with an
// error tells the error with its file and line and the last good version goes on drawing; and
// a load of the demo unloads the plug-in with everything it made in the GL context.
// The object queries, declared by glext.h, are what the test calls directly.
#define GL_GLEXT_PROTOTYPES 1

#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <set>
#include <string>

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

// The names of the textures, framebuffers and programs the context holds (of the first 512).
std::set<std::string> GlObjects() {
    std::set<std::string> names;
    for (GLuint name = 1; name <= 512; ++name) {
        if (glIsTexture(name)) {
            names.insert("texture " + std::to_string(name));
        }
        if (glIsFramebuffer(name)) {
            names.insert("framebuffer " + std::to_string(name));
        }
        if (glIsProgram(name)) {
            names.insert("program " + std::to_string(name));
        }
    }
    return names;
}

// Edit mode loads every version of a demo with fresh copies of its plug-ins: the copy unloaded
// leaves nothing behind in the context, or a long session would pile up every load's buffers.
TEST_F(ShaderboxTest, UnloadingTheLibraryDeletesWhatItMadeInTheContext) {
    const std::set<std::string> before = GlObjects();
    // A 2 x 1 picture (TGA, true colour) for a channel.
    Write("data/pic.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) +
                              std::string("\xff\0\0\0\xff\0", 6));
    Write("data/acc.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                           "    f = texture(iChannel0, p / iResolution.xy) + vec4(0.05);\n}\n");
    Write("data/show.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                            "    f = texture(iChannel0, p / iResolution.xy) +\n"
                            "        texture(iChannel1, vec2(0.5)) + texture(iChannel2, vec2(0.5));\n}\n");
    Call("load", "acc,data/acc.frag");
    Call("target", "acc,sum,64,32,32");
    Call("channel", "acc,0,buffer:sum");
    Call("load", "show,data/show.frag");
    Call("channel", "show,0,buffer:sum");
    Call("channel", "show,1,data/pic.tga");
    Call("channel", "show,2,noise");
    for (int frame = 0; frame < 3; ++frame) {
        Frame(frame, frame * 40.0);
        Call("draw", "acc");
        Call("draw", "show");
    }
    ASSERT_GT(GlObjects().size(), before.size() + 4) << "the passes made their objects";
    box_.reset();
    EXPECT_EQ(GlObjects(), before);
}

} // namespace
} // namespace shaderbox_test
