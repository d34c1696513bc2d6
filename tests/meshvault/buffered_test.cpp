// Models drawn from vertex buffers against the same models sent vertex by vertex in immediate
// mode: what reaches GL (feedback and selection modes), the pixels, and the state left behind
// must be the same.
#include "plugins/meshvault/render.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/gl_state.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace meshvault_probe;
namespace w = writer3ds;

// A curved sheet of n x n quads in file coordinates, with texture coordinates.
void Sheet(int n, float x0, std::vector<w::Vertex>& vertices, std::vector<w::Triangle>& faces,
           std::vector<w::Uv>& uvs) {
    // Makes (n + 1) x (n + 1) vertices row by row, i running fastest; the face indices below rely
    // on this order. For n = 12 that is 169 vertices and 288 triangles.
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
            // The sheet is 0.8 wide around x0. Its wave grows with v, from flat at v = 0 to a
            // height of 0.3 at v = 1.
            vertices.push_back({x0 + u * 0.8f - 0.4f, 0.3f * std::sin(6 * u) * v, v * 0.8f - 0.4f});
            uvs.push_back({u, v});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Here a is a corner of the quad and b the vertex one row further on. With n = 12, j =
            // 1, i = 2 they are 15 and 28, giving the triangles (15, 16, 28) and (16, 29, 28),
            // both wound the same way. The indices are 16 bits wide, so n may be at most 255.
            const auto a = static_cast<uint16_t>(j * (n + 1) + i);
            const auto b = static_cast<uint16_t>(a + n + 1);
            faces.push_back({a, static_cast<uint16_t>(a + 1), b});
            faces.push_back({static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b});
        }
    }
}

// A named way to make a model. It holds a function, not a model, so that each test loads a fresh
// one and no buffers or changed settings carry over from another test.
struct ModelCase {
    const char* name;
    std::function<std::unique_ptr<T3DModel>()> make;
};

// The file contents are built once here and the lambdas copy what they use, because these local
// vectors are gone by the time a case is made. Two tests below pick the textured case as
// Models()[1], so keep it second or change them as well.
std::vector<ModelCase> Models() {
    std::vector<w::Vertex> v;
    std::vector<w::Triangle> f;
    std::vector<w::Uv> uv;
    Sheet(12, 0, v, f, uv);
    // Lists every face index, so that one material covers the whole sheet.
    std::vector<uint16_t> all(f.size());
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint16_t>(i);
    }
    const w::Chunk flat = w::Material(
        "flat", {w::Color24(w::kDiffuse, 200, 120, 40), w::Color24(w::kAmbient, 20, 20, 60)});
    const w::Chunk mapped = w::Material(
        "map", {w::Color24(w::kDiffuse, 250, 250, 250), w::Map(w::kTextureMap1, "t.bmp")});
    std::vector<w::Triangle> broken = f;
    broken[3][1] = 9999; // one face out of range
    // Half of 169 is 84, so vertices 0 to 83 have a coordinate and 84 to 168 have none.
    std::vector<w::Uv> fewUv(uv.begin(), uv.begin() + static_cast<std::ptrdiff_t>(uv.size() / 2));
    // The first face is now (155, 168, 167), three corners past the 84 coordinates, so drawing
    // starts with whatever coordinate is current.
    const std::vector<w::Triangle> reversed(f.rbegin(), f.rend()); // uncovered corners first
    return {
        {"untextured",
         [=] {
             return Load(w::File({flat, w::MeshObject("s", v, f, {w::FaceMaterial("flat", all)})}));
         }},
        {"textured",
         [=] {
             return Load(
                 w::File({mapped, w::MeshObject("s", v, f, {w::FaceMaterial("map", all)}, uv)}));
         }},
        {"textured then untextured",
         [=] {
             return Load(
                 w::File({flat, mapped, w::MeshObject("a", v, f, {w::FaceMaterial("map", all)}, uv),
                          w::MeshObject("b", v, f, {w::FaceMaterial("flat", all)})}));
         }},
        {"no material", [=] { return Load(w::File({w::MeshObject("s", v, f)})); }},
        {"a face out of range",
         [=] {
             return Load(w::File(
                 {mapped, w::MeshObject("s", v, broken, {w::FaceMaterial("map", all)}, uv)}));
         }},
        // Corners beyond the texture coordinates take the current one: drawn immediately.
        {"texture coordinates missing",
         [=] {
             return Load(
                 w::File({mapped, w::MeshObject("s", v, f, {w::FaceMaterial("map", all)}, fewUv)}));
         }},
        {"texture coordinates missing before the first",
         [=] {
             return Load(w::File(
                 {mapped, w::MeshObject("s", v, reversed, {w::FaceMaterial("map", all)}, fewUv)}));
         }},
        {"bounds, transforms and lines",
         [=] {
             auto model =
                 Load(w::File({flat, w::MeshObject("s", v, f, {w::FaceMaterial("flat", all)})}));
             // These settings are made on the loaded object before a test first draws it, so both
             // ways of drawing see the same ones.
             T3DObject& object = *model->Objects[0];
             object.ShowBounds = true;
             object.SetRenderMode(1);
             object.Transforms.Add(TTransform{0.1f, 0.2f, 0.0f, 0.3f, 1, true});
             object.Transforms.Add(TTransform{1, 0, 30, 0, 0, true});
             return model;
         }},
    };
}

// The view the pixel and state checks use: a perspective camera with a light and depth test.
void Scene() {
    // The projection and view calls below multiply onto the current matrices, so the reset has to
    // come first; otherwise repeated calls would pile up.
    ResetState();
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45, 800.0 / 600.0, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0, 0, -1.5f);
    glRotatef(25, 1, 0, 0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glTexCoord2f(0.3f, 0.7f); // for corners that have no coordinate of their own
}

// Gives the tests a shared GL context with texture hooks in place. The drawing mode and the hooks
// are set outside any model and outlast it, so TearDown puts them back, along with the switches
// that Scene and the state test turn on; otherwise a test that ends in immediate mode would pass
// that on to the next.
class BufferedTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        SetTextureHooks(AnyTextureHooks());
        ResetState();
    }
    void TearDown() override {
        SetModelDrawing(TModelDrawing::Buffered);
        SetTextureHooks(TTextureHooks{});
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_COLOR_MATERIAL);
    }
};

TEST_F(BufferedTest, SameGeometryAndSelectionNames) {
    for (const ModelCase& c : Models()) {
        SCOPED_TRACE(c.name);
        const auto model = c.make();
        // Starts from the same matrices and texture coordinate on every call, so a difference
        // between two results comes from the drawing mode and not from what the previous draw
        // left.
        const auto feedback = [&] {
            ResetState();
            glRotatef(20, 1, 1, 0);
            glTexCoord2f(0.3f, 0.7f); // for corners that have no coordinate of their own
            return Feedback([&] { model->Draw(); });
        };
        SetModelDrawing(TModelDrawing::Immediate);
        const auto immediate = feedback();
        SetModelDrawing(TModelDrawing::Buffered);
        feedback(); // compiles
        // This second buffered draw is the one compared, so the check covers buffers that are
        // reused and not just freshly made.
        const auto buffered = feedback();
        ASSERT_FALSE(immediate.empty());
        // Equal counts are asserted first because the loops below index both lists with the same p
        // and k.
        ASSERT_EQ(buffered.size(), immediate.size());
        for (size_t p = 0; p < buffered.size(); ++p) {
            ASSERT_EQ(buffered[p].kind, immediate[p].kind) << p;
            ASSERT_EQ(buffered[p].vertices.size(), immediate[p].vertices.size()) << p;
            for (size_t k = 0; k < buffered[p].vertices.size(); ++k) {
                const FeedbackVertex& a = buffered[p].vertices[k];
                const FeedbackVertex& b = immediate[p].vertices[k];
                for (int i = 0; i < 3; ++i) {
                    // Window positions are in pixels and get a wider tolerance than colours and
                    // texture coordinates.
                    EXPECT_NEAR(a.window[i], b.window[i], 1e-4) << p << "/" << k;
                }
                for (int i = 0; i < 4; ++i) {
                    EXPECT_NEAR(a.color[i], b.color[i], 1e-6) << p << "/" << k;
                    EXPECT_NEAR(a.tex[i], b.tex[i], 1e-6) << p << "/" << k;
                }
            }
        }
        // Feedback does not show the selection names, so the hits are compared in a pass of their
        // own.
        SetModelDrawing(TModelDrawing::Immediate);
        const auto namesImmediate = SelectionHits([&] { model->Draw(); });
        SetModelDrawing(TModelDrawing::Buffered);
        EXPECT_EQ(SelectionHits([&] { model->Draw(); }), namesImmediate);
    }
}

TEST_F(BufferedTest, SamePixels) {
    int worst = 0;
    for (const ModelCase& c : Models()) {
        SCOPED_TRACE(c.name);
        const auto model = c.make();
        const auto picture = [&](TModelDrawing drawing) {
            SetModelDrawing(drawing);
            std::vector<unsigned char> pixels;
            // Draws twice and keeps the second picture, which in buffered mode comes from buffers
            // the first draw has already used. Scene and the clear are repeated so that both
            // passes start alike.
            for (int i = 0; i < 2; ++i) {
                Scene();
                glClearColor(0.1f, 0.1f, 0.1f, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                model->Draw();
                pixels = SharedGL().ReadPixels();
            }
            return pixels;
        };
        const auto immediate = picture(TModelDrawing::Immediate);
        const auto buffered = picture(TModelDrawing::Buffered);
        if (std::string(c.name) == "textured then untextured") {
            SharedGL().SavePpm("meshvault_buffered.ppm");
        }
        ASSERT_EQ(buffered.size(), immediate.size());
        int differing = 0;
        int drawn = 0;
        // Steps over four bytes a pixel and compares the first three; the fourth is ignored.
        for (size_t p = 0; p < buffered.size(); p += 4) {
            // A pixel counts as drawn when one of its three channels is not 25, the value taken
            // for the clear colour of 0.1.
            drawn += immediate[p] != 25 || immediate[p + 1] != 25 || immediate[p + 2] != 25;
            for (size_t k = 0; k < 3; ++k) {
                // A channel may be off by one step for rounding. The break counts a pixel once,
                // however many of its channels differ.
                if (std::abs(buffered[p + k] - immediate[p + k]) > 1) {
                    ++differing;
                    break;
                }
            }
        }
        EXPECT_GT(drawn, 10000) << "the model covers part of the frame";
        // The limit works out at 480000 / 10000 = 48 pixels for each model.
        EXPECT_LE(differing, 800 * 600 / 10000) << "more than 0.01 % of pixels differ";
        worst = std::max(worst, differing);
    }
    RecordProperty("most_pixels_differing", worst);
}

// From two starting states: plain, and one with colour tracking on and an odd current texture
// coordinate (which a corner without its own coordinate takes); both with client arrays and
// buffer bindings of the caller's own.
TEST_F(BufferedTest, SameStateLeftBehind) {
    testing_support::CallerArrays client;
    for (const bool colourMaterial : {false, true}) {
        for (const ModelCase& c : Models()) {
            SCOPED_TRACE(std::string(c.name) + (colourMaterial ? ", colour material" : ""));
            const auto model = c.make();
            const auto after = [&](TModelDrawing drawing) {
                SetModelDrawing(drawing);
                std::vector<double> state;
                // The state kept is that after the second pass, when a buffered model has been
                // drawn once before.
                for (int i = 0; i < 2; ++i) {
                    Scene();
                    if (colourMaterial) {
                        glEnable(GL_COLOR_MATERIAL);
                    }
                    // Immediate mode leaves the last coordinate and normal it sent as the current
                    // ones, while OpenGL does not define them after a draw from enabled arrays.
                    // Fixed starting values make the two modes comparable here.
                    glTexCoord2f(0.3f, 0.7f);
                    glNormal3f(0, 1, 0);
                    client.Apply();
                    model->Draw();
                    // Read before Undo, while the caller's arrays and bindings should still be in
                    // place, so that a draw which disturbs them shows up.
                    state = testing_support::DrawState();
                    client.Undo();
                    // Switched off again so that it does not reach the next pass or the cases
                    // without it.
                    glDisable(GL_COLOR_MATERIAL);
                }
                return state;
            };
            const auto immediate = after(TModelDrawing::Immediate);
            const auto buffered = after(TModelDrawing::Buffered);
            ASSERT_EQ(buffered.size(), immediate.size());
            for (size_t i = 0; i < buffered.size(); ++i) {
                EXPECT_NEAR(buffered[i], immediate[i], 1e-6) << "state value " << i;
            }
        }
    }
}

// The buffers really are what is drawn: the arrays never change after a load, so a change made
// to them anyway shows only when the buffers are made again, which a change of the material's
// texturing does.
TEST_F(BufferedTest, BuffersAreMadeOnceAndAgainWhenTexturingChanges) {
    auto model = Models()[1].make(); // textured
    T3DObject& object = *model->Objects[0];
    // Makes the buffers without drawing, so DrawCache can be checked before the first draw and the
    // vertex moved below is changed after they exist.
    PrepareModel(*model);
    ASSERT_NE(object.DrawCache, nullptr);
    const auto firstX = [&] {
        ResetState();
        const auto drawn = Feedback([&] { model->Draw(); });
        // The first vertex of the first primitive stands for the first corner of face 0, which is
        // the one moved below. A result of -1 means that nothing was drawn.
        return drawn.empty() ? -1.0f : drawn[0].vertices[0].window[0];
    };
    const float before = firstX();
    const TFace& face = object.Faces[0];
    object.Vertices[static_cast<size_t>(face.a)].x += 0.5f;
    EXPECT_EQ(firstX(), before) << "drawn from the buffers made at load";
    object.Material.Textured = false;
    // Without a camera, x from -1 to 1 spans the 800 pixels of the window, so a move of 0.5 is 0.5
    // x 400 = 200 pixels. The earlier change to the array shows up now because the buffers are
    // filled from it again.
    EXPECT_NEAR(firstX(), before + 200.0f, 1e-2) << "made again for the untextured material";
    SetModelDrawing(TModelDrawing::Immediate);
    // The buffers made last still hold the moved vertex, so getting the old position back shows
    // that immediate mode does not read them.
    object.Vertices[static_cast<size_t>(face.a)].x -= 0.5f;
    EXPECT_EQ(firstX(), before) << "immediate mode sends the arrays as they are";
}

// A caller compiling a display list around the draw gets the vertices recorded in it, as in
// immediate mode.
TEST_F(BufferedTest, CallerCompilingAListRecordsTheVertices) {
    auto model = Models()[1].make();
    // The buffers exist before the list is opened, so the draw inside it has them at hand and must
    // still record vertices.
    PrepareModel(*model);
    const GLuint outer = glGenLists(1);
    // GL_COMPILE records without drawing; the list is first run by glCallList below.
    glNewList(outer, GL_COMPILE);
    model->Draw();
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Counts the primitives of an ordinary draw while the model still exists, to compare with the
    // list played back after it is gone.
    const size_t expected = Feedback([&] { model->Draw(); }).size();
    // If the list depended on the model's buffers and not on recorded vertices, playing it back
    // after this could not give the same count.
    model.reset(); // its buffers go with it
    ResetState();
    EXPECT_EQ(Feedback([&] { glCallList(outer); }).size(), expected);
    glDeleteLists(outer, 1);
}

// The setting that picks the drawing: its two names, no value, and the mistakes an author
// makes, each of which draws from buffers and is told.
TEST(ModelDrawingSettingTest, NamesNoValueAndMistakes) {
    struct Case {
        const char* value;
        TModelDrawing drawing;
        bool told;
    };
    // The match is exact: a capital letter or a trailing space is a mistake, while a null pointer
    // and an empty text both count as no setting.
    const Case cases[] = {
        {nullptr, TModelDrawing::Buffered, false},
        {"", TModelDrawing::Buffered, false},
        {"buffered", TModelDrawing::Buffered, false},
        {"immediate", TModelDrawing::Immediate, false},
        {"Immediate", TModelDrawing::Buffered, true},
        {"immediate ", TModelDrawing::Buffered, true},
        {"imediate", TModelDrawing::Buffered, true},
        {"1", TModelDrawing::Buffered, true},
    };
    for (const Case& c : cases) {
        // A std::string must not be made from a null pointer, so that case gets a label of its own
        // for the failure messages.
        const std::string shown = c.value != nullptr ? c.value : "(none)";
        // Starts with old text so that the test also shows an accepted value clearing it, not just
        // leaving it alone.
        std::string problem = "left from before";
        EXPECT_EQ(ModelDrawingSetting(c.value, problem), c.drawing) << shown;
        if (c.told) {
            // The value is quoted as given, so for "immediate " the message shows the trailing
            // space that made it fail.
            EXPECT_EQ(problem, "QUORIN_MESHVAULT_DRAW is '" + shown +
                                   "', neither immediate nor buffered: models are drawn from "
                                   "vertex buffers, as without the setting");
        } else {
            EXPECT_EQ(problem, "") << shown;
        }
    }
}

} // namespace
