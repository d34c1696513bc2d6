// Smooth edges and a stencil buffer: the offscreen picture a capture draws into, multisampled
// and resolved before it is read, and the window's own context, through the loop.

#include "player/platform/message_loop.h"
#include "player/platform/offscreen.h"
#include "player/platform/window.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A white triangle on black whose long edge runs across the picture at a slant, drawn into the
// bound framebuffer with identity matrices.
void DrawSlantedEdge() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 0.6f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The distinct grey levels of the picture in the framebuffer bound for reading: black and
// white alone without multisampling, shades between along the edge with it.
size_t Shades() {
    std::vector<unsigned char> red(static_cast<size_t>(kWidth) * kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RED, GL_UNSIGNED_BYTE, red.data());
    return std::set<unsigned char>(red.begin(), red.end()).size();
}

class OffscreenSamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.Ok()) {
            GTEST_SKIP() << "no offscreen OpenGL context available";
        }
    }
    testing_support::GLContext gl_{kWidth, kHeight};
};

TEST_F(OffscreenSamplesTest, AMultisampledPictureHasShadesAlongItsEdges) {
    struct Case {
        int32_t samples;
        bool smooth;
    };
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    for (const Case& c : {Case{0, false}, Case{4, true}, Case{2, true}}) {
        SCOPED_TRACE("samples " + std::to_string(c.samples));
        TOffscreenPicture picture;
        std::string error;
        ASSERT_TRUE(CreateOffscreenPicture(picture, kWidth, kHeight, c.samples, error)) << error;
        if (c.smooth && most < c.samples) {
            EXPECT_EQ(picture.Samples, most > 1 ? most : 0);
            DestroyOffscreenPicture(picture);
            continue;
        }
        EXPECT_EQ(picture.Samples, c.samples);
        BindOffscreenPicture(picture);
        GLint stencil = 0;
        GLint samples = 0;
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(stencil, 8);
        // A driver may give more samples than asked (llvmpipe makes 2 into 4), never fewer.
        EXPECT_GE(samples, c.samples);
        EXPECT_EQ(samples > 0, c.smooth);
        DrawSlantedEdge();
        // The scissor test a demo left on must not cut the resolve.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        ResolveOffscreenPicture(picture);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glDisable(GL_SCISSOR_TEST);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), picture.ReadFramebuffer());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        if (c.smooth) {
            EXPECT_GT(Shades(), 2u);
        } else {
            EXPECT_EQ(Shades(), 2u);
        }
        UnbindOffscreenPicture();
        DestroyOffscreenPicture(picture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The window of a run: multisampled as asked (or without, told once, where the driver has
// none), with a stencil buffer. (Its pixels are not read here: Mesa's software drivers resolve
// a window's samples only when the frame is shown. xvfb_msaa.sh looks at a shown window.)
TEST(WindowSamplesTest, TheWindowIsMultisampledAsAskedWithAStencilBuffer) {
    for (const int32_t asked : {4, 0}) {
        SCOPED_TRACE("--msaa " + std::to_string(asked));
        testing_support::TempDir dir;
        dir.Chdir();
        dir.Write("demo.dmo", "version2\n1\n-1\n0\n\n\n\n\nSamples\n0\nmain\n-1\n0\n-1\n0\n"
                              "100000\n-1\n");
        TPlayerShell shell;
        shell.FullScreen = false;
        shell.Samples = asked;
        shell.ScreenWidth = kWidth;
        shell.ScreenHeight = kHeight;
        shell.Demo = std::make_unique<TDemo>();
        ConnectDemoToPlatform(shell);
        shell.Demo->Layers->AddLayer("Untitled");
        shell.Demo->ReadSettings("demo.dmo");
        GLint samples = -1;
        GLint sampleBuffers = -1;
        GLint stencil = -1;
        shell.Hooks.afterFrame = [&] {
            glGetIntegerv(GL_SAMPLES, &samples);
            glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
            glGetIntegerv(GL_STENCIL_BITS, &stencil);
            return false;
        };
        testing::internal::CaptureStderr();
        RunMessageLoop(shell);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(stencil, -1) << "the offscreen window could not be opened: " << err;
        EXPECT_EQ(stencil, 8);
        const bool told = err.find("gives this window no multisampling") != std::string::npos;
        if (asked > 0 && samples == 0) {
            EXPECT_TRUE(told) << err;
            continue;
        }
        EXPECT_FALSE(told) << err;
        EXPECT_GE(samples, asked);
        EXPECT_EQ(sampleBuffers, asked > 0 ? 1 : 0);
    }
}

} // namespace
