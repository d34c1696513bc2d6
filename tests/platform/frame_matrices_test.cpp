// The matrices a frame starts from, whatever the frame before left: every stack at depth 1, the
// modelview and texture matrices the identity, the projection the player's, modelview mode.
#include "player/platform/frame_matrices.h"
#include "tests/support/gl_context.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>

namespace {

using Matrix = std::array<GLdouble, 16>;

Matrix Current(GLenum which) {
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class FrameMatricesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.Ok()) {
            GTEST_SKIP() << "no offscreen OpenGL context available";
        }
        // As the player sets the view up.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 800.0 / 600.0, 1.0, 1000.0);
        player_ = Current(GL_PROJECTION_MATRIX);
        RememberPlayerProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    testing_support::GLContext gl_;
    Matrix player_{};
};

// What plug-ins leave behind, one kind of mess per case, each for many frames in a row (more
// than any stack holds): the next frame starts the same every time.
TEST_F(FrameMatricesTest, EveryFrameStartsFromThePlayersMatrices) {
    struct Case {
        const char* what;
        void (*leave)();
    };
    const Case cases[] = {
        {"a modelview push and a move",
         [] {
             glMatrixMode(GL_MODELVIEW);
             glPushMatrix();
             glTranslatef(1, 2, 3);
         }},
        {"a projection push and change, projection mode left on",
         [] {
             glMatrixMode(GL_PROJECTION);
             glPushMatrix();
             glOrtho(0, 1, 0, 1, -1, 1);
         }},
        {"the projection changed without a push",
         [] {
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             glMatrixMode(GL_MODELVIEW);
         }},
        {"texture matrices pushed and scaled on two units, the second unit left active",
         [] {
             glMatrixMode(GL_TEXTURE);
             glPushMatrix();
             glScalef(2, 2, 2);
             glActiveTexture(GL_TEXTURE1);
             glPushMatrix();
             glRotatef(30, 0, 0, 1);
             glMatrixMode(GL_MODELVIEW);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glActiveTexture(GL_TEXTURE0);
        for (int frame = 0; frame < 40; ++frame) {
            c.leave();
            ResetFrameMatrices();
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
        }
        const TMatrixDepths depths = FrameMatrixDepths();
        EXPECT_EQ(depths.Modelview, 1);
        EXPECT_EQ(depths.Projection, 1);
        EXPECT_EQ(depths.Texture, 1);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(Current(GL_MODELVIEW_MATRIX), kIdentity);
        EXPECT_EQ(Current(GL_PROJECTION_MATRIX), player_);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (const GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            glActiveTexture(unit);
            GLint depth = 0;
            glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
            EXPECT_EQ(depth, 1) << "unit " << unit - GL_TEXTURE0;
            EXPECT_EQ(Current(GL_TEXTURE_MATRIX), kIdentity) << "unit " << unit - GL_TEXTURE0;
        }
        glActiveTexture(static_cast<GLenum>(active));
    }
}

// The depths the frame's check reads, as the stacks stand.
TEST_F(FrameMatricesTest, DepthsAreTheStacksDepths) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    TMatrixDepths depths = FrameMatrixDepths();
    EXPECT_EQ(depths.Modelview, 3);
    EXPECT_EQ(depths.Projection, 2);
    EXPECT_EQ(depths.Texture, 1);
    ResetFrameMatrices();
    depths = FrameMatrixDepths();
    EXPECT_EQ(depths.Modelview, 1);
    EXPECT_EQ(depths.Projection, 1);
}

} // namespace
