// Passes that read one another: a buffer fed back into itself, a chain of buffers, the frame
// drawn so far (post-processing over the cube field) and the last frame; and the history each
// of those keeps, cleared at frame 0.
// The framebuffer functions, declared by glext.h, are what the test calls directly.
#define GL_GLEXT_PROTOTYPES 1

#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

namespace shaderbox_test {
namespace {

using stage_test::SharedGL;

// A buffer that adds 0.05 to what it held each frame, shown on the picture.
TEST_F(ShaderboxTest, AFeedbackBufferAccumulatesFrameAfterFrame) {
    Write("data/acc.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                           "    f = texture(iChannel0, p / iResolution.xy) + vec4(0.05);\n}\n");
    Write("data/show.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                            "    f = vec4(texture(iChannel0, p / iResolution.xy).rgb, 1.0);\n}\n");
    Call("load", "acc,data/acc.frag");
    Call("target", "acc,sum,64,32,32");
    Call("channel", "acc,0,buffer:sum");
    Call("load", "show,data/show.frag");
    Call("channel", "show,0,buffer:sum");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "from the start" : "after a seek to frame 0");
        for (int frame = 0; frame < 10; ++frame) {
            Frame(frame, frame * 40.0);
            Call("draw", "acc");
            Call("draw", "show");
            const auto pixel = SharedGL().PixelAt(400, 300);
            EXPECT_NEAR(pixel[0], std::lround(255 * 0.05 * (frame + 1)), 1) << "frame " << frame;
        }
    }
}

// Two buffers in a chain, the second half the size: the second reads what the first drew in
// the same frame.
TEST_F(ShaderboxTest, APassReadsWhatAnotherBufferDrewThisFrame) {
    Write("data/first.frag",
          "void mainImage(out vec4 f, in vec2 p) { f = vec4(iTime, 0, 0, 1); }\n");
    Write("data/second.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                              "    f = texture(iChannel0, vec2(0.5)) * 0.5;\n"
                              "    f.g = iResolution.x / 1000.0;\n}\n");
    Write("data/show.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                            "    f = vec4(texture(iChannel0, vec2(0.5)).rgb, 1.0);\n}\n");
    Call("load", "first,data/first.frag");
    Call("target", "first,a");
    Call("load", "second,data/second.frag");
    Call("target", "second,b,400,300");
    Call("channel", "second,0,buffer:a");
    Call("load", "show,data/show.frag");
    Call("channel", "show,0,buffer:b");
    Frame(3, 800);
    Call("draw", "first");
    Call("draw", "second");
    Call("draw", "show");
    const auto pixel = SharedGL().PixelAt(10, 10);
    EXPECT_NEAR(pixel[0], 102, 1); // 0.8 * 0.5
    EXPECT_NEAR(pixel[1], 102, 1); // 400 / 1000
}

// Post-processing: the blur reads the cube field drawn before it and softens its edges.
TEST_F(ShaderboxTest, PostProcessingReadsTheFrameDrawnSoFar) {
    stage_test::TLibrary cubes("prismlawn", "cubes");
    ASSERT_TRUE(cubes.Ok());
    cubes.Init();
    const auto drawField = [&] {
        Frame(1, 1000);
        glClearColor(0.2f, 0.29f, 0.35f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(-6, 9, 21, 6.75, 6.75, 6.75, 0, 1, 0);
        glColor3f(1.0f, 0.62f, 0.25f);
        cubes.Call("draw2", "0");
    };
    drawField();
    Save("cubes");
    const std::vector<unsigned char> sharp = Pixels();
    Call("load", "blur,post:blur");
    Call("uniform", "blur,radius,6");
    drawField();
    Call("draw", "blur");
    Save("cubes-blurred");
    const std::vector<unsigned char> soft = Pixels();
    // Neighbouring pixels differ less once blurred (their squared differences), and the picture is
    // not blank.
    const auto roughness = [](const std::vector<unsigned char>& rgba) {
        double sum = 0;
        for (size_t i = 4; i < rgba.size(); i += 4) {
            const double d = rgba[i] - rgba[i - 4];
            sum += d * d;
        }
        return sum;
    };
    EXPECT_LT(roughness(soft), roughness(sharp) * 0.6);
    EXPECT_GT(stage_test::DistinctColours(soft), 50u);
}

// `previous` holds the last finished frame, and nothing at frame 0.
TEST_F(ShaderboxTest, PreviousIsTheLastFinishedFrame) {
    Write("data/echo.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                            "    vec4 last = texture(iChannel0, p / iResolution.xy);\n"
                            "    f = vec4(last.r * 0.5 + 0.25, 0.0, 0.0, 1.0);\n}\n");
    Call("load", "echo,data/echo.frag");
    Call("channel", "echo,0,previous");
    // r(n) = r(n-1) / 2 + 1/4 from r(-1) = 0: 0.25, 0.375, 0.4375.
    const int expected[] = {64, 96, 112};
    for (int frame = 0; frame < 3; ++frame) {
        // The player clears after setTimeDLL: the copy is made before.
        HostState().FrameIndex = frame;
        HostState().TimeMs = frame * 40.0;
        box_->SetTime(frame * 40);
        glClear(GL_COLOR_BUFFER_BIT);
        Call("draw", "echo");
        SharedGL().Swap();
        glReadBuffer(GL_FRONT);
        EXPECT_NEAR(SharedGL().PixelAt(400, 300)[0], expected[frame], 2) << "frame " << frame;
        glReadBuffer(GL_BACK);
    }
}

} // namespace
} // namespace shaderbox_test

namespace shaderbox_test {
namespace {

// The player draws into multisampled framebuffers; `frame` must see their resolved picture, not
// the black a plain copy from a multisampled framebuffer leaves.
TEST_F(ShaderboxTest, FrameReadsAMultisampledPicture) {
    const int w = SharedGL().Width();
    const int h = SharedGL().Height();
    GLuint colour = 0;
    GLuint multisampled = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    glGenFramebuffers(1, &multisampled);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    ASSERT_GT(samples, 1);

    Write("copy.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                       "    c = texture(iChannel0, p / iResolution.xy).bgra;\n"
                       "}\n");
    Call("load", "copy,copy.frag");
    Call("channel", "copy,0,frame");
    Frame(1, 1000);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
    glClearColor(0.8f, 0.4f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Call("draw", "copy");
    // Resolved into the shared context's own framebuffer to be read.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &multisampled);
    glDeleteRenderbuffers(1, &colour);
    const auto pixel = SharedGL().PixelAt(w / 2, h / 2);
    // The channels swapped by the shader: the picture came through it.
    EXPECT_NEAR(pixel[0], 51, 2);
    EXPECT_NEAR(pixel[1], 102, 2);
    EXPECT_NEAR(pixel[2], 204, 2);
}

} // namespace
} // namespace shaderbox_test
