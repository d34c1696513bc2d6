// The fixture of the cube field's GL tests: the built library freshly loaded for every test (so
// its state is all zero) into the program's offscreen GL context, with an identity modelview
// matrix and GL's initial fog colour; and the matrix reads the tests compare.
#pragma once

#include "tests/prismlawn/field_library.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace prismlawn_test {

using Matrix = std::array<GLfloat, 16>;

inline Matrix GetMatrix(GLenum which = GL_MODELVIEW_MATRIX) {
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

inline GLint ModelviewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

inline void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << ", element " << i;
    }
}

// `base` multiplied by a turn of `degrees` about +y, computed by GL itself.
inline Matrix Turned(const Matrix& base, GLfloat degrees) {
    glPushMatrix();
    glLoadMatrixf(base.data());
    glRotatef(degrees, 0, 1, 0);
    const Matrix m = GetMatrix();
    glPopMatrix();
    return m;
}

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        while (glGetError() != GL_NO_ERROR) {
        }
        // The library must not still be loaded from an earlier test: its state would carry over.
        if (void* stale = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(stale);
            FAIL() << "prismlawn.so is still loaded from an earlier test";
        }
        lib_ = std::make_unique<FieldLibrary>();
        ASSERT_TRUE(lib_->Ok()) << "cannot load " << LibraryFile();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // GL's initial fog colour: no colour set by a demo.
        const GLfloat none[4] = {0, 0, 0, 0};
        glFogfv(GL_FOG_COLOR, none);
    }
    void TearDown() override { lib_.reset(); }

    // The turn that one `draw` call applies from an identity matrix, in degrees (-180, 180].
    GLfloat TurnOfDraw(const char* argument) {
        glLoadIdentity();
        lib_->Call("draw", argument);
        const Matrix m = GetMatrix();
        glLoadIdentity();
        return static_cast<GLfloat>(std::atan2(m[8], m[0]) * 180.0 / M_PI);
    }

    std::unique_ptr<FieldLibrary> lib_;
};

} // namespace prismlawn_test
