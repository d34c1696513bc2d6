// The loading screen read back from an offscreen context: colours of the background, frame,
// trough and bar, the bar's width, and the "Loading..." text.

#include "player/platform/loading_screen.h"
#include "player/platform/text_font.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::GLContext;
using Pixel = std::array<unsigned char, 4>;

constexpr Pixel kBackground{16, 46, 57, 255}; // (0.0635, 0.1796, 0.2226) in 8 bits
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kBlack{0, 0, 0, 255};

// Colour match allowing one step of rounding in the rasteriser.
::testing::AssertionResult SameColour(const Pixel& actual, const Pixel& expected) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > 1) {
            return ::testing::AssertionFailure()
                   << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2])
                   << "), want (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The state the player leaves before its first loading screen: depth test on, cleared to 1.
void PlayerLikeState() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
}

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.Ok()) {
            GTEST_SKIP() << "no offscreen OpenGL context available";
        }
        PlayerLikeState();
        CreateTextFont(font_, "Arial");
    }

    // Draws the screen at `progress` without presenting it; the back buffer is read back.
    void Draw(int32_t progress) {
        DrawLoadingScreenPicture(progress, font_, nullptr);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Overlay pixels (x, y from the top left) that are white within a box.
    std::vector<std::array<int, 2>> WhiteIn(int x0, int y0, int x1, int y1) const {
        std::vector<std::array<int, 2>> found;
        const std::vector<unsigned char> pixels = gl_.ReadPixels();
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const size_t at = (static_cast<size_t>(599 - y) * 800 + x) * 4;
                if (pixels[at] > 200 && pixels[at + 1] > 200 && pixels[at + 2] > 200) {
                    found.push_back({x, y});
                }
            }
        }
        return found;
    }

    GLContext gl_{800, 600};
    TTextFont font_;
};

TEST(LoadingBarWidth, FullLoadFillsTheTroughAndHalvesRoundToEven) {
    struct Case {
        int32_t progress;
        int32_t width;
    };
    const Case cases[] = {{0, 0},    {1, 3},    {5, 16},   {15, 46},  {25, 78},  {33, 102},
                          {50, 155}, {60, 186}, {67, 208}, {80, 248}, {99, 307}, {100, 310}};
    for (const Case& c : cases) {
        EXPECT_EQ(LoadingBarWidth(c.progress), c.width) << "progress " << c.progress;
    }
}

TEST_F(LoadingScreenTest, BackgroundFrameTroughAndBarAtZeroQuarterAndFull) {
    struct Case {
        int32_t progress;
        int32_t barWidth; // pixels from x 245
    };
    for (const Case c : {Case{0, 0}, Case{25, 78}, Case{100, 310}}) {
        SCOPED_TRACE("progress " + std::to_string(c.progress));
        Draw(c.progress);
        // Background in the corners and around the bar.
        EXPECT_TRUE(SameColour(gl_.PixelAt(0, 0), kBackground));
        EXPECT_TRUE(SameColour(gl_.PixelAt(799, 599), kBackground));
        EXPECT_TRUE(SameColour(gl_.PixelAt(240, 300), kBackground));
        EXPECT_TRUE(SameColour(gl_.PixelAt(559, 300), kBackground));
        EXPECT_TRUE(SameColour(gl_.PixelAt(400, 283), kBackground));
        EXPECT_TRUE(SameColour(gl_.PixelAt(400, 316), kBackground));
        // Frame: two white pixels on every side, x 241-558, y 284-315.
        for (const auto& [x, y] : {std::array<int, 2>{241, 300},
                                   {242, 300},
                                   {557, 300},
                                   {558, 300},
                                   {400, 284},
                                   {400, 285},
                                   {400, 314},
                                   {400, 315}}) {
            EXPECT_TRUE(SameColour(gl_.PixelAt(x, y), kWhite)) << "frame at " << x << "," << y;
        }
        // Trough: black x 243-556, y 286-313, wherever the bar does not cover it.
        EXPECT_TRUE(SameColour(gl_.PixelAt(243, 300), kBlack));
        EXPECT_TRUE(SameColour(gl_.PixelAt(244, 300), kBlack));
        EXPECT_TRUE(SameColour(gl_.PixelAt(555, 300), kBlack));
        EXPECT_TRUE(SameColour(gl_.PixelAt(556, 300), kBlack));
        EXPECT_TRUE(SameColour(gl_.PixelAt(400, 286), kBlack));
        EXPECT_TRUE(SameColour(gl_.PixelAt(400, 313), kBlack));
        // Bar: background colour x 245 to 245 + width - 1, y 288-311; black right after it.
        if (c.barWidth > 0) {
            EXPECT_TRUE(SameColour(gl_.PixelAt(245, 288), kBackground));
            EXPECT_TRUE(SameColour(gl_.PixelAt(244 + c.barWidth, 311), kBackground));
            EXPECT_TRUE(SameColour(gl_.PixelAt(244 + c.barWidth, 287), kBlack));
            EXPECT_TRUE(SameColour(gl_.PixelAt(244 + c.barWidth, 312), kBlack));
        }
        EXPECT_TRUE(SameColour(gl_.PixelAt(245 + c.barWidth, 300), kBlack));
    }
}

TEST_F(LoadingScreenTest, LoadingTextStandsOnItsBaseLineBelowTheFrame) {
    Draw(25);
    gl_.SavePpm(testing_support::BuildDir() / "tests" / "loading_screen_25.ppm");

    // Every white pixel below the frame belongs to the text, which starts at x 241 and stands
    // on the base line at y 330 (its last pixel row above the line is 329); only the "g" goes
    // below it.
    const auto text = WhiteIn(0, 317, 799, 599);
    ASSERT_GT(text.size(), 60u);
    int minX = 800, maxX = 0, minY = 600, maxY = 0;
    for (const auto& [x, y] : text) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    EXPECT_GE(minX, 241);
    EXPECT_LE(minX, 243);
    EXPECT_GT(maxX, 290); // ten characters of a 12-pixel font
    EXPECT_LT(maxX, 330);
    EXPECT_GE(minY, 318); // cap height of a 12-pixel font: about 9 rows
    EXPECT_LE(minY, 322);
    EXPECT_GE(maxY, 331); // the descender of "g"
    EXPECT_LE(maxY, 334);
    // The "L" ends on the base line.
    int lowestOfL = 0;
    for (const auto& [x, y] : text) {
        if (x <= minX + 1) {
            lowestOfL = std::max(lowestOfL, y);
        }
    }
    EXPECT_EQ(lowestOfL, 329);
    // Nothing white above the frame.
    EXPECT_TRUE(WhiteIn(0, 0, 799, 283).empty());
}

TEST_F(LoadingScreenTest, CodesPastTheFontDrawNothingAndAFreshFontDrawsTheSame) {
    auto drawText = [&](const char* text) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        BeginOverlay();
        glColor3f(1, 1, 1);
        PrintAt(font_, text, 100, 100);
        EndOverlay();
        return WhiteIn(0, 0, 799, 599);
    };
    // A list right past the font that would draw if a code of 120 or more reached it.
    const GLuint trap = glGenLists(1);
    glNewList(trap, GL_COMPILE);
    glRecti(0, 0, 800, 600);
    glEndList();

    EXPECT_TRUE(drawText("xyz\x80\xff").empty());
    EXPECT_TRUE(drawText(nullptr).empty());
    const auto first = drawText("Loading...");
    EXPECT_FALSE(first.empty());

    const uint32_t oldBase = font_.FontListBase;
    CreateTextFont(font_, "Arial");
    EXPECT_FALSE(glIsList(oldBase) && oldBase != font_.FontListBase)
        << "old glyph lists not released";
    EXPECT_EQ(drawText("Loading..."), first);
    glDeleteLists(trap, 1);
}

TEST_F(LoadingScreenTest, OverlayRestoresBothMatricesAndLeavesModelviewSelected) {
    std::array<GLfloat, 16> projection{}, modelview{}, after{};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    glMatrixMode(GL_PROJECTION); // whatever was selected before

    BeginOverlay();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EndOverlay();

    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetFloatv(GL_PROJECTION_MATRIX, after.data());
    EXPECT_EQ(after, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, modelview);
}

TEST_F(LoadingScreenTest, DrawRectCoversItsCornersWithTheirTextureCoordinates) {
    // Feedback mode returns what reaches the rasteriser: polygons (a quad may come back as
    // triangles) of x, y, z, RGBA, STRQ per vertex, in window coordinates.
    std::array<GLfloat, 256> buffer{};
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    BeginOverlay();
    DrawRect(10, 20, 30, 40);
    EndOverlay();
    const GLint count = glRenderMode(GL_RENDER);
    ASSERT_GT(count, 0);

    // Overlay corner (x, y) -> window (x, 600 - y) with its texture coordinate.
    struct Corner {
        float x, y, s, t;
        bool seen = false;
    };
    Corner corners[4] = {{10, 580, 0, 1}, {40, 580, 1, 1}, {40, 540, 1, 0}, {10, 540, 0, 0}};
    int at = 0;
    int vertices = 0;
    while (at < count) {
        ASSERT_EQ(buffer[at], GL_POLYGON_TOKEN);
        const int n = static_cast<int>(buffer[at + 1]);
        at += 2;
        for (int v = 0; v < n; ++v, at += 11, ++vertices) {
            const GLfloat* vertex = &buffer[at];
            bool matched = false;
            for (Corner& c : corners) {
                if (std::abs(vertex[0] - c.x) < 0.01f && std::abs(vertex[1] - c.y) < 0.01f) {
                    EXPECT_FLOAT_EQ(vertex[7], c.s) << "s at " << c.x << "," << c.y;
                    EXPECT_FLOAT_EQ(vertex[8], c.t) << "t at " << c.x << "," << c.y;
                    c.seen = matched = true;
                }
            }
            EXPECT_TRUE(matched) << "vertex off the corners: " << vertex[0] << "," << vertex[1];
        }
    }
    EXPECT_GE(vertices, 4);
    for (const Corner& c : corners) {
        EXPECT_TRUE(c.seen) << "corner " << c.x << "," << c.y << " missing";
    }
}

// What the loading screen leaves behind that a plug-in's next frame could see.
struct StateAfter {
    std::array<GLfloat, 4> clearColour{}, colour{}, texCoord{};
    std::array<GLint, 4> viewport{};
    GLint activeTexture = 0, matrixMode = 0;
    GLboolean depthWrites = GL_FALSE;
    bool operator==(const StateAfter&) const = default;
};

StateAfter ReadStateAfter() {
    StateAfter state;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clearColour.data());
    glGetFloatv(GL_CURRENT_COLOR, state.colour.data());
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, state.texCoord.data());
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
    glGetIntegerv(GL_MATRIX_MODE, &state.matrixMode);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthWrites);
    return state;
}

GLuint MagentaProgram() {
    const char* source = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    return program;
}

GLuint RedTexture() {
    const std::array<unsigned char, 4> red{255, 0, 0, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    return texture;
}

// A state a plug-in may leave for the loading screen: how to set it and undo it (on the
// program, texture or query `set` makes), and whether the background may then be a clear.
struct BackgroundCase {
    const char* name;
    std::function<void(GLuint&)> set;
    bool cleared; // the background may be a clear
    std::function<void(GLuint&)> undo = [](GLuint&) {};
};
const BackgroundCase kBackgroundCases[] = {
    {"the player's state: depth test less, cleared to 1", [](GLuint&) {}, true},
    {"depth test off", [](GLuint&) { glDisable(GL_DEPTH_TEST); }, true},
    {"depth test always", [](GLuint&) { glDepthFunc(GL_ALWAYS); }, true},
    {"a plug-in's clear colour", [](GLuint&) { glClearColor(0.9f, 0.1f, 0.1f, 0.5f); }, true},
    {"scissor box and colour mask",
     [](GLuint&) {
         glEnable(GL_SCISSOR_TEST);
         glScissor(100, 50, 300, 200);
         glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
     },
     true},
    {"polygon offset with the depth test off",
     [](GLuint&) {
         glDisable(GL_DEPTH_TEST);
         glEnable(GL_POLYGON_OFFSET_FILL);
     },
     false},
    {"lighting",
     [](GLuint&) {
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
     },
     false},
    {"fog",
     [](GLuint&) {
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
         const GLfloat white[4] = {1, 1, 1, 1};
         glFogfv(GL_FOG_COLOR, white);
         glFogf(GL_FOG_START, -1.0f);
         glFogf(GL_FOG_END, 1.0f);
     },
     false},
    {"additive blending",
     [](GLuint&) {
         glClearColor(0.5f, 0.0f, 0.0f, 1.0f);
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ONE);
     },
     false},
    {"logic operation",
     [](GLuint&) {
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_INVERT);
     },
     false},
    {"texture on unit 0",
     [](GLuint& texture) {
         texture = RedTexture();
         glEnable(GL_TEXTURE_2D);
     },
     false, [](GLuint& texture) { glDeleteTextures(1, &texture); }},
    {"texture on unit 1 only",
     [](GLuint& texture) {
         glActiveTexture(GL_TEXTURE1);
         texture = RedTexture();
         glEnable(GL_TEXTURE_2D);
         glActiveTexture(GL_TEXTURE0);
     },
     false,
     [](GLuint& texture) {
         glActiveTexture(GL_TEXTURE1);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE0);
         glDeleteTextures(1, &texture);
     }},
    {"colour sum with a secondary colour",
     [](GLuint&) {
         glEnable(GL_COLOR_SUM);
         glSecondaryColor3f(0.0f, 0.6f, 0.0f);
     },
     false,
     [](GLuint&) {
         glSecondaryColor3f(0.0f, 0.0f, 0.0f);
         glDisable(GL_COLOR_SUM); // not put back by glPopAttrib here
     }},
    {"back faces culled", [](GLuint&) { glEnable(GL_CULL_FACE); }, false},
    {"polygons as lines", [](GLuint&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, false},
    {"polygon stipple",
     [](GLuint&) {
         std::array<GLubyte, 128> pattern{};
         pattern.fill(0xAA);
         glPolygonStipple(pattern.data());
         glEnable(GL_POLYGON_STIPPLE);
     },
     false},
    {"depth test greater", [](GLuint&) { glDepthFunc(GL_GREATER); }, false},
    {"depth test less, cleared to the quad's depth", [](GLuint&) { glClearDepth(0.5); }, false},
    {"alpha test",
     [](GLuint&) {
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_LESS, 0.5f);
     },
     false},
    {"stencil test",
     [](GLuint&) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 0, 0xFF);
     },
     false},
    {"clip plane",
     [](GLuint&) {
         const GLdouble leftHalf[4] = {-1.0, 0.0, 0.0, 0.0};
         glEnable(GL_CLIP_PLANE0);
         glClipPlane(GL_CLIP_PLANE0, leftHalf);
     },
     false},
    {"shader program", [](GLuint& program) { glUseProgram(program = MagentaProgram()); }, false,
     [](GLuint& program) {
         glUseProgram(0);
         glDeleteProgram(program);
     }},
    {"samples counted",
     [](GLuint& query) {
         glGenQueries(1, &query);
         glBeginQuery(GL_SAMPLES_PASSED, query);
     },
     false,
     [](GLuint& query) {
         glEndQuery(GL_SAMPLES_PASSED);
         glDeleteQueries(1, &query);
     }},
};

// The background as a clear where that gives the quad's pixels, and the quad wherever a plug-in
// left state that changes them: each case is drawn both ways and must give the same pixels and
// leave the same state. A state the check missed shows as differing pixels.
TEST_F(LoadingScreenTest, BackgroundClearedWhereTheQuadWouldGiveTheSamePixels) {
    GLuint object = 0; // a program, texture or query a case makes
    for (const BackgroundCase& c : kBackgroundCases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels[2];
        StateAfter after[2];
        for (const TBackgroundFill fill : {TBackgroundFill::Quad, TBackgroundFill::Fastest}) {
            const int i = fill == TBackgroundFill::Quad ? 0 : 1;
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            c.set(object);
            if (fill == TBackgroundFill::Fastest) {
                EXPECT_EQ(QuadFillEqualsClear(), c.cleared);
            }
            DrawLoadingScreenPicture(40, font_, nullptr, 800, 600, fill);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            after[i] = ReadStateAfter();
            pixels[i] = gl_.ReadPixels();
            c.undo(object);
            glPopAttrib();
        }
        EXPECT_TRUE(pixels[0] == pixels[1]) << "the pixels differ";
        EXPECT_TRUE(after[0] == after[1]) << "the state left behind differs";
    }
}

TEST_F(LoadingScreenTest, BackgroundIsTheQuadInFeedbackMode) {
    // Nothing is drawn while the quad is reported, so a clear would be seen.
    std::array<GLfloat, 4096> buffer{};
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    EXPECT_FALSE(QuadFillEqualsClear());
    glRenderMode(GL_RENDER);
    EXPECT_TRUE(QuadFillEqualsClear());
}

} // namespace
