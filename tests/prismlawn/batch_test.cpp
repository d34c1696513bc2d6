// The lattice drawn from one pre-built batch against the lattice as boxes drawn one by one, each
// between a push and a pop of the matrix (the way it was first drawn, rebuilt here as the
// reference): the same geometry in feedback mode within float rounding, the same pixels but for
// a few at edges, and the same GL state left behind.
#include "tests/prismlawn/field_library.h"
#include "tests/prismlawn/lattice_reference.h"
#include "tests/support/gl_state.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace prismlawn_test;

// The reference, compiled once for the whole program.
GLuint ReferenceList() {
    static const GLuint list = prismlawn_reference::CompileBoxesList();
    return list;
}

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        lib_ = std::make_unique<FieldLibrary>();
        ASSERT_TRUE(lib_->Ok());
        lib_->Call("InitDLL", "0");
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { lib_.reset(); }

    // The reference drawn as draw2 draws: fog on with the plug-in's settings, then off.
    static void DrawReference() {
        const GLfloat fog[4] = {0.2f, 0.29f, 0.35f, 1.0f};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 10.0f);
        glFogf(GL_FOG_END, 20.0f);
        glFogfv(GL_FOG_COLOR, fog);
        glCallList(ReferenceList());
        glDisable(GL_FOG);
    }

    std::unique_ptr<FieldLibrary> lib_;
};

std::vector<GLfloat> FeedbackOf(const std::function<void()>& draw) {
    // 63,888 quads, each possibly reported as two triangles of 11 values a vertex.
    std::vector<GLfloat> buffer(64000 * 2 * (2 + 3 * 11));
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GT(used, 0) << "nothing drawn, or the buffer overflowed";
    buffer.resize(used > 0 ? static_cast<size_t>(used) : 0);
    return buffer;
}

// Under a turned orthographic view that holds the whole lattice (nothing clipped), with a light
// that makes each normal a colour: every value of every vertex, in the same order.
TEST_F(BatchTest, SameGeometryAsBoxesDrawnOneByOne) {
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-40, 40, -30, 30, -60, 60);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 1, 1, 0);
    glTranslatef(-7, -7, -7);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat direction[4] = {0.3f, 0.5f, 0.8f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);

    const std::vector<GLfloat> batch = FeedbackOf([&] { lib_->Call("draw2", "16"); });
    const std::vector<GLfloat> boxes = FeedbackOf(DrawReference);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);

    ASSERT_EQ(batch.size(), boxes.size());
    // Window coordinates run to 800: a float's rounding there is below 1e-4.
    int mismatches = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (std::fabs(batch[i] - boxes[i]) > 2e-4f && ++mismatches <= 5) {
            ADD_FAILURE() << "value " << i << ": " << batch[i] << " against " << boxes[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The player's view at eight angles over a full turn: the eye inside the lattice, fog, depth.
// Edges may be covered differently by a few pixels where a position rounds the other way.
TEST_F(BatchTest, SamePixelsOverAFullTurn) {
    constexpr int width = 800, height = 600;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, static_cast<double>(width) / height, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    lib_->Call("draw", "1"); // one millisecond per degree

    int worst = 0;
    for (int degrees = 0; degrees < 360; degrees += 45) {
        SCOPED_TRACE(degrees);
        const std::string clock = std::to_string(degrees);
        lib_->Call("setTimeDLL", clock.c_str());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        lib_->Call("draw", "1");
        const std::vector<unsigned char> batch = SharedGL().ReadPixels();
        if (degrees == 135) {
            SharedGL().SavePpm("prismlawn_batch_135.ppm");
        }

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(static_cast<GLfloat>(degrees), 0, 1, 0);
        DrawReference();
        const std::vector<unsigned char> boxes = SharedGL().ReadPixels();
        if (degrees == 135) {
            SharedGL().SavePpm("prismlawn_boxes_135.ppm");
        }

        ASSERT_EQ(batch.size(), boxes.size());
        int differing = 0;
        for (size_t p = 0; p < batch.size(); p += 4) {
            for (size_t c = 0; c < 3; ++c) {
                if (std::abs(batch[p + c] - boxes[p + c]) > 1) {
                    ++differing;
                    break;
                }
            }
        }
        worst = std::max(worst, differing);
        EXPECT_LE(differing, width * height / 10000) << "more than 0.01 % of pixels differ";
    }
    RecordProperty("most_pixels_differing", worst);
    glDisable(GL_DEPTH_TEST);
}

// The caller's matrix and current values, which draw and draw2 change as the boxes do.
void SetUpCaller() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glNormal3f(0, 0.6f, 0.8f);
    glTexCoord2f(0.25f, 0.75f);
}

// With client arrays and buffer bindings of the caller's own in place.
TEST_F(BatchTest, LeavesTheStateBoxesWouldLeave) {
    testing_support::CallerArrays arrays;
    lib_->Call("draw2", "10"); // the divisor for the turn below
    for (const char* method : {"draw", "draw2"}) {
        SCOPED_TRACE(method);
        lib_->Call("setTimeDLL", "900");
        SetUpCaller();
        arrays.Apply();
        lib_->Call(method, "10");
        const std::vector<double> batch = testing_support::DrawState();
        arrays.Undo();

        SetUpCaller();
        arrays.Apply();
        if (std::string(method) == "draw") {
            glRotatef(90, 0, 1, 0); // 900 ms at 10 ms per degree
        }
        DrawReference();
        const std::vector<double> boxes = testing_support::DrawState();
        arrays.Undo();

        ASSERT_EQ(batch.size(), boxes.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            EXPECT_NEAR(batch[i], boxes[i], 1e-5) << "state value " << i;
        }
    }
}

} // namespace
