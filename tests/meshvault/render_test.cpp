// Drawing a model into an offscreen GL context: what reaches GL (feedback and selection modes)
// and the state the drawing leaves behind. Models come from 3DS files built in code.
#include "plugins/meshvault/unit3ds.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace meshvault_probe;
namespace w = writer3ds;

// A quad's four corners in file coordinates (z-up); stored y-up as (x, z, -y).
const std::vector<w::Vertex> kQuad = {
    {-0.5f, 0.1f, -0.5f}, {0.5f, 0.2f, -0.5f}, {0.5f, 0.3f, 0.5f}, {-0.5f, 0.4f, 0.5f}};
// One coordinate for each corner of kQuad, in the same order.
const std::vector<w::Uv> kQuadUv = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

w::Chunk FlatMaterial(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    return w::Material(name, {w::Color24(w::kDiffuse, r, g, b)});
}
// Carries a diffuse colour as well as a map, so a test can tell whether that colour is wrongly
// sent for a textured object. No t.bmp exists; the texture hooks answer for any name.
w::Chunk MappedMaterial(const std::string& name) {
    return w::Material(name,
                       {w::Color24(w::kDiffuse, 10, 20, 30), w::Map(w::kTextureMap1, "t.bmp")});
}

// Each test builds a model in memory, draws it inside a capture and compares the result with the
// model's stored data. SetUp installs the texture hooks before any model is loaded, because a
// mapped material becomes Textured through them.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        SetTextureHooks(AnyTextureHooks());
        ResetState();
    }
    // The hooks are set outside the fixture object and would outlast it, so they are replaced with
    // empty ones.
    void TearDown() override { SetTextureHooks(TTextureHooks{}); }

    // Expects `p` to be the triangle through the stored vertices `corners` of `object`.
    static void ExpectTriangle(const FeedbackPrimitive& p, const T3DObject& object,
                               const std::vector<int>& corners) {
        ASSERT_EQ(p.kind, static_cast<GLenum>(GL_POLYGON_TOKEN));
        // Also guards the indexing below. The quad lies wholly inside the view volume, so clipping
        // adds no corners and a triangle comes back with exactly three.
        ASSERT_EQ(p.vertices.size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            // Expected positions come from the stored vertices, already turned to y-up, so the
            // check concerns drawing and not the loader's axis change.
            const TVector3& v = object.Vertices[static_cast<size_t>(corners[i])];
            const auto expected = WindowOf(v.x, v.y, v.z);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(p.vertices[i].window[axis], expected[axis], 1e-3)
                    << "corner " << i << " axis " << axis;
            }
        }
    }
};

TEST_F(RenderTest, UntexturedObjectSendsItsFacesInFileOrderWithTheDiffuseColour) {
    glColor3f(0, 0, 1); // overwritten by every corner
    const auto model = Load(w::File(
        {FlatMaterial("orange", 255, 102, 0), w::MeshObject("quad", kQuad, {{2, 0, 1}, {3, 2, 0}},
                                                            {w::FaceMaterial("orange", {0, 1})})}));
    ASSERT_EQ(model->ObjectCount(), 1u);
    const T3DObject& object = *model->Objects[0];

    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 2u);
    // The faces start at different corners, so this also shows that the corner order within a face
    // is kept.
    ExpectTriangle(drawn[0], object, {2, 0, 1});
    ExpectTriangle(drawn[1], object, {3, 2, 0});
    for (const auto& p : drawn) {
        for (const auto& v : p.vertices) {
            EXPECT_NEAR(v.color[0], 1.0f, 1e-3);
            // The diffuse bytes are scaled by 255: 102 / 255 = 0.4.
            EXPECT_NEAR(v.color[1], 0.4f, 1e-3);
            EXPECT_NEAR(v.color[2], 0.0f, 1e-3);
        }
    }
}

TEST_F(RenderTest, TexturedObjectSendsTexCoordsAndLeavesTheColourAlone) {
    // Far from the material's diffuse colour, whose red is 10 / 255, about 0.04, so a diffuse
    // colour sent by mistake would show.
    glColor3f(0.25f, 0.5f, 0.75f);
    const auto model = Load(
        w::File({MappedMaterial("map"), w::MeshObject("quad", kQuad, {{0, 1, 2}, {0, 2, 3}},
                                                      {w::FaceMaterial("map", {0, 1})}, kQuadUv)}));
    // Were the texture not made, the object would not count as textured and the checks below would
    // test the wrong case.
    ASSERT_TRUE(model->Objects[0]->Material.Textured);
    const T3DObject& object = *model->Objects[0];

    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<std::vector<int>> faces = {{0, 1, 2}, {0, 2, 3}};
    for (size_t f = 0; f < faces.size(); ++f) {
        ExpectTriangle(drawn[f], object, faces[f]);
        for (size_t c = 0; c < 3; ++c) {
            const auto& v = drawn[f].vertices[c];
            // Compared with the coordinates as stored in the object, so the test does not depend
            // on how the loader treats them.
            const TTexCoord& uv = object.TexCoords[static_cast<size_t>(faces[f][c])];
            EXPECT_NEAR(v.tex[0], uv.u, 1e-5);
            EXPECT_NEAR(v.tex[1], uv.v, 1e-5);
            EXPECT_NEAR(v.color[0], 0.25f, 1e-3);
            EXPECT_NEAR(v.color[2], 0.75f, 1e-3);
        }
    }
}

TEST_F(RenderTest, FaceWithAnIndexOutOfRangeIsLeftOutAndTheOthersDrawn) {
    // The quad has vertices 0 to 3. Index 4 is the first one past the end and 65535 the largest a
    // 16-bit index can hold.
    const auto model =
        Load(w::File({FlatMaterial("grey", 128, 128, 128),
                      w::MeshObject("quad", kQuad, {{0, 1, 2}, {0, 1, 4}, {3, 2, 1}, {0, 65535, 1}},
                                    {w::FaceMaterial("grey", {0, 1, 2, 3})})}));
    const T3DObject& object = *model->Objects[0];
    // The loader keeps all four faces; the bad ones are left out only when drawing.
    ASSERT_EQ(object.FaceCount, 4);

    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 2u);
    ExpectTriangle(drawn[0], object, {0, 1, 2});
    ExpectTriangle(drawn[1], object, {3, 2, 1});
}

TEST_F(RenderTest, CornerWithoutTexCoordKeepsTheCurrentOne) {
    // Three coordinates for four vertices: vertex 3 has none, so it takes the previous corner's.
    const std::vector<w::Uv> three = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    const auto model =
        Load(w::File({MappedMaterial("map"), w::MeshObject("quad", kQuad, {{0, 1, 3}},
                                                           {w::FaceMaterial("map", {0})}, three)}));
    // The loader keeps the short list as it is, so vertex 3 really has no coordinate when drawn.
    ASSERT_EQ(model->Objects[0]->TexCoordCount, 3);

    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    EXPECT_NEAR(drawn[0].vertices[1].tex[0], 0.3f, 1e-5);
    // The third corner is vertex 3 and repeats (0.3, 0.4) from vertex 1, the corner sent just
    // before it.
    EXPECT_NEAR(drawn[0].vertices[2].tex[0], 0.3f, 1e-5);
    EXPECT_NEAR(drawn[0].vertices[2].tex[1], 0.4f, 1e-5);
}

TEST_F(RenderTest, TwoObjectsReportTheSelectionNamesOneAndTwo) {
    const auto model =
        Load(w::File({FlatMaterial("a", 255, 0, 0),
                      w::MeshObject("first", kQuad, {{0, 1, 2}}, {w::FaceMaterial("a", {0})}),
                      w::MeshObject("second", kQuad, {{0, 2, 3}}, {w::FaceMaterial("a", {0})})}));
    ASSERT_EQ(model->ObjectCount(), 2u);
    const auto hits = SelectionHits([&] { model->Draw(); });
    ASSERT_EQ(hits.size(), 2u);
    // Names are the object's index plus one. Each record holds a single name, so the second
    // object's name replaces the first instead of being stacked on it.
    EXPECT_EQ(hits[0], std::vector<GLuint>{1});
    EXPECT_EQ(hits[1], std::vector<GLuint>{2});
    GLint nameDepth = -1;
    glGetIntegerv(GL_NAME_STACK_DEPTH, &nameDepth);
    EXPECT_EQ(nameDepth, 0);
}

// The state left behind depends on the last object drawn.
TEST_F(RenderTest, StateAfterDrawingIsThatOfTheLastObject) {
    struct Case {
        const char* what;
        bool lastTextured;
    };
    // The same two objects are drawn in both orders, so each kind is the last one once.
    for (const Case& c : {Case{"textured last", true}, Case{"untextured last", false}}) {
        SCOPED_TRACE(c.what);
        // Each pass starts from the same state, so what the first case left in GL cannot decide
        // the second.
        ResetState();
        w::Chunk flat = w::MeshObject("flat", kQuad, {{0, 1, 2}}, {w::FaceMaterial("flat", {0})});
        w::Chunk mapped =
            w::MeshObject("mapped", kQuad, {{0, 1, 2}}, {w::FaceMaterial("map", {0})}, kQuadUv);
        const auto model =
            Load(w::File({FlatMaterial("flat", 51, 102, 204), MappedMaterial("map"),
                          c.lastTextured ? flat : mapped, c.lastTextured ? mapped : flat}));
        ASSERT_EQ(model->ObjectCount(), 2u);
        // The first object sphere-maps; the last one must switch generation off again.
        model->Objects[0]->Material.SphereMapS = true;
        model->Objects[0]->Material.SphereMapT = true;

        GLint before[3] = {};
        // Depths are compared with those before the draw: a push without its pop would add up
        // frame by frame until the stack overflowed.
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before[0]);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &before[1]);
        glGetIntegerv(GL_NAME_STACK_DEPTH, &before[2]);
        model->Draw();
        GLint after[3] = {};
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after[0]);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after[1]);
        glGetIntegerv(GL_NAME_STACK_DEPTH, &after[2]);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[2], before[2]);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

        const T3DObject& last = *model->Objects[1];
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        GLfloat color[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, color);
        GLfloat diffuse[4] = {};
        // The GL material is checked in both cases, since a textured object sets it too even
        // though it leaves the current colour alone.
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        const TColor4f& d = last.Material.Diffuse.Color;
        EXPECT_FLOAT_EQ(diffuse[0], d.red);
        EXPECT_FLOAT_EQ(diffuse[2], d.blue);
        if (c.lastTextured) {
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
            // The texture stays bound after the draw, so whatever is drawn next with texturing on
            // would use it.
            EXPECT_EQ(static_cast<uint32_t>(bound), last.Material.TextureID);
            EXPECT_NE(bound, 0);
        } else {
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
            // The flat material's 51, 102 and 204 divided by 255 give 0.2, 0.4 and 0.8.
            EXPECT_NEAR(color[0], 0.2f, 1e-3);
            EXPECT_NEAR(color[1], 0.4f, 1e-3);
            EXPECT_NEAR(color[2], 0.8f, 1e-3);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(RenderTest, ObjectWithoutMaterialGroupIsBlackWithZeroMaterial) {
    const auto model = Load(w::File({w::MeshObject("bare", kQuad, {{0, 1, 2}})}));
    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].vertices[0].color, (std::array<float, 4>{0, 0, 0, 1}));
    // Starts at ones so that a query that wrote nothing would fail. GL's own default ambient is
    // (0.2, 0.2, 0.2, 1), so a sum of zero shows that the draw set it, alpha included.
    GLfloat ambient[4] = {1, 1, 1, 1};
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0] + ambient[1] + ambient[2] + ambient[3], 0.0f);
}

TEST_F(RenderTest, InvisibleObjectIsSkipped) {
    const auto model = Load(
        w::File({w::MeshObject("a", kQuad, {{0, 1, 2}}), w::MeshObject("b", kQuad, {{0, 2, 3}})}));
    // The two objects use different faces, so the single triangle left shows which one was drawn.
    model->Objects[0]->Visible = false;
    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 1u);
    ExpectTriangle(drawn[0], *model->Objects[1], {0, 2, 3});
}

TEST_F(RenderTest, TransformsBracketTheObjectAndSkipDisabledItems) {
    const auto model = Load(w::File({w::MeshObject("a", kQuad, {{0, 1, 2}})}));
    T3DObject& object = *model->Objects[0];
    object.Transforms.Add(TTransform{0.25f, 0.0f, 0.0f, 0.0f, 1, true}); // translate x
    object.Transforms.Add(TTransform{0.5f, 0.5f, 0.0f, 0.5f, 2, true});  // scale by half
    object.Transforms.Add(TTransform{9.0f, 9.0f, 0.0f, 9.0f, 1, false}); // disabled
    // Moving by 9 would push the triangle out of view, so applying this item would leave nothing
    // in the capture.
    object.Transforms.Add(TTransform{1.0f, 1.0f, 0.0f, 1.0f, 7, true});  // unknown kind

    const auto drawn = Feedback([&] { model->Draw(); });
    ASSERT_EQ(drawn.size(), 1u);
    const TVector3& v = object.Vertices[0];
    // Items multiply in list order, so a vertex is scaled first and then moved. Vertex 0 has x =
    // -0.5, giving 0.25 - 0.25 = 0 and window x 400; the other order would give -0.125 and 350.
    const auto expected = WindowOf(0.25f + 0.5f * v.x, 0.5f * v.y, 0.5f * v.z);
    EXPECT_NEAR(drawn[0].vertices[0].window[0], expected[0], 1e-3);
    EXPECT_NEAR(drawn[0].vertices[0].window[1], expected[1], 1e-3);
    GLint depth = -1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // Depth 1 is the bare stack, so the push around the object was popped.
    EXPECT_EQ(depth, 1);

    // Switches off the whole list although two of its items are still enabled, and the vertices
    // arrive as stored.
    object.Transforms.Enabled = false;
    const auto plain = Feedback([&] { model->Draw(); });
    ASSERT_EQ(plain.size(), 1u);
    ExpectTriangle(plain[0], object, {0, 1, 2});
}

TEST_F(RenderTest, BoundsAreTwelveEdgesInGreenBeforeTheFaces) {
    const auto model = Load(w::File({w::MeshObject("a", kQuad, {{0, 1, 2}})}));
    T3DObject& object = *model->Objects[0];
    // Bounds are off unless asked for, which is why the other tests see only faces.
    object.ShowBounds = true;
    const auto drawn = Feedback([&] { model->Draw(); });
    // Four closed strips of four segments each, then the triangle.
    ASSERT_EQ(drawn.size(), 17u);
    // A box has 12 edges, so with 16 segments some edges are drawn twice.
    for (size_t i = 0; i < 16; ++i) {
        ASSERT_EQ(drawn[i].kind, static_cast<GLenum>(GL_LINE_TOKEN)) << i;
        EXPECT_EQ(drawn[i].vertices[0].color, (std::array<float, 4>{0, 1, 0, 1}));
    }
    EXPECT_EQ(drawn[16].kind, static_cast<GLenum>(GL_POLYGON_TOKEN));
    // The first strip starts at the maximum corner.
    const TVector3& M = object.MaxCorner;
    const auto corner = WindowOf(M.x, M.y, M.z);
    EXPECT_NEAR(drawn[0].vertices[0].window[0], corner[0], 1e-3);
    EXPECT_NEAR(drawn[0].vertices[0].window[1], corner[1], 1e-3);
    // ResetState had lighting off, so drawing the bounds turns it on and leaves it on, unlike a
    // draw without them.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

} // namespace
