// The upload in an offscreen GL context: the base level holds the buffer, the context is left
// as the loader promises, and a failed load through the texture library creates nothing.

#include "picture_fixtures.h"
#include "plugins/meshvault/texture_library.h"
#include "plugins/meshvault/textures.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

using namespace picture_fixtures;
using testing_support::GLContext;
using testing_support::MessageCapture;
using testing_support::ShownMessage;
using testing_support::TempDir;

std::vector<uint8_t> BaseLevel(int width, int height, GLenum format) {
    std::vector<uint8_t> out(size_t(width) * height * (format == GL_RGBA ? 4 : 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

GLint Integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Rows of 2 RGB pixels are 6 bytes: with the default unpack alignment they would be skewed.
TEST(TextureUpload, BaseLevelHoldsTheBuffer) {
    GLContext gl(64, 64);
    QUORIN_REQUIRE_GL(gl);
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        TPicture pic{.width = 2,
                     .height = 4,
                     .channels = channels,
                     .pixels = ExpectedPixels(2, 4, channels, Pattern)};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const uint32_t texture = MakeTexture(pic);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
        EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(env, GL_MODULATE);
        GLint minFilter = 0, magFilter = 0, internal = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        EXPECT_EQ(internal, channels == 4 ? GL_RGBA : 3); // as requested: three components
        EXPECT_EQ(BaseLevel(2, 4, channels == 4 ? GL_RGBA : GL_RGB), pic.pixels);
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
}

TEST(TextureUpload, UnpackAlignmentIsRestoredWhateverItWas) {
    GLContext gl(64, 64);
    QUORIN_REQUIRE_GL(gl);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    TPicture pic{
        .width = 4, .height = 2, .channels = 3, .pixels = ExpectedPixels(4, 2, 3, Pattern)};
    MakeTexture(pic);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// A loaded texture drawn over the whole viewport shows its bottom row at the bottom.
TEST(TextureUpload, LoadedTextureIsUpright) {
    GLContext gl(64, 64);
    QUORIN_REQUIRE_GL(gl);
    TempDir dir;
    dir.Chdir();
    const Rgba top{255, 0, 0}, bottom{0, 0, 255};
    BmpLayout layout{.width = 4, .height = 2};
    layout.pixels =
        TrueColourRows(4, 2, 24, false, [&](int, int y) { return y == 0 ? top : bottom; });
    dir.Write("sky.bmp", MakeBmp(layout));
    TTextureLibrary library;
    uint32_t texture = 0;
    MessageCapture capture;
    ASSERT_TRUE(library.Load("SKY.BMP", texture));
    EXPECT_NE(texture, 0u);
    glViewport(0, 0, 64, 64);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glFinish();
    gl.SavePpm(testing_support::BuildDir() / "tests" / "texture_upright.ppm");
    // Texel centres: away from the edges, where linear filtering blends in the wrapped row.
    const auto upper = gl.PixelAt(32, 16);
    const auto lower = gl.PixelAt(32, 48);
    EXPECT_GT(upper[0], 200);
    EXPECT_LT(upper[2], 50);
    EXPECT_GT(lower[2], 200);
    EXPECT_LT(lower[0], 50);
    glDisable(GL_TEXTURE_2D);
}

// A failed load leaves the caller's name alone and creates no texture: the next name GL hands
// out follows the one handed out just before (Mesa counts names up).
TEST(TextureUpload, FailureCreatesNothing) {
    GLContext gl(64, 64);
    QUORIN_REQUIRE_GL(gl);
    TempDir dir;
    dir.Chdir();
    dir.Write("bad.tga", MakeTga({.imageType = 3, .width = 2, .height = 2, .depth = 8}));
    TTextureLibrary library;
    MessageCapture capture;
    for (const char* name : {"missing.bmp", "bad.tga", "missing.jpg", "photo.jpeg"}) {
        SCOPED_TRACE(name);
        GLuint before = 0, after = 0;
        glGenTextures(1, &before);
        uint32_t texture = 1234;
        EXPECT_FALSE(library.Load(name, texture));
        EXPECT_EQ(texture, 1234u);
        glGenTextures(1, &after);
        EXPECT_EQ(after, before + 1);
        glDeleteTextures(1, &before);
        glDeleteTextures(1, &after);
    }
    EXPECT_EQ(library.Count(), 0u);
    // Pictures that are not there get a line only; the one that is there but cannot be read
    // gets its box.
    EXPECT_EQ(
        capture.Messages(),
        (std::vector<ShownMessage>{
            {"Couldn't load \"bad.tga\". Only 24 and 32bit TGA supported.", "TGA File Error"}}));
}

} // namespace
