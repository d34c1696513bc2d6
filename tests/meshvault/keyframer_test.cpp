// The keyframer's object animation: what a model draws follows the demo time where its file
// has object tracks, and stays still where it has none. Measured on what reaches GL (feedback).
#include "plugins/meshvault/handler.h"
#include "plugins/meshvault/render.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace w = writer3ds;
using namespace meshvault_probe;

// A track of `keys` (frame, values) with no spline values.
w::Chunk Track(uint16_t id, uint16_t flags,
               const std::vector<std::pair<uint32_t, std::vector<float>>>& keys) {
    w::Chunk track(id);
    track.U16(flags).U32(0).U32(0).U32(static_cast<uint32_t>(keys.size()));
    for (const auto& [frame, values] : keys) {
        track.U32(frame).U16(0);
        for (const float v : values) {
            track.F32(v);
        }
    }
    return track;
}

// One triangle near the origin and a node moving it along x from 0 at frame 0 to 10 at frame 30.
std::string MovingTriangle(uint16_t flags) {
    w::Chunk node(0xB002);
    node.Add(w::Chunk(0xB030).U16(0))
        .Add(w::Chunk(0xB010).Name("tri").U16(0).U16(0).U16(0xFFFF))
        .Add(w::Chunk(0xB013).F32(0).F32(0).F32(0))
        .Add(Track(0xB020, flags, {{0, {0, 0, 0}}, {30, {10, 0, 0}}}))
        .Add(Track(0xB021, 0, {{0, {0, 0, 0, 1}}}))
        .Add(Track(0xB022, 0, {{0, {1, 1, 1}}}));
    w::Chunk keyframer(0xB000);
    keyframer.Add(w::Chunk(0xB008).U32(0).U32(30)).Add(node);
    w::Chunk editor(0x3D3D);
    editor.Add(w::MeshObject("tri", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0, 0.1f}}, {{0, 1, 2}}));
    w::Chunk main(0x4D4D);
    main.Add(w::Version(3)).Add(editor).Add(keyframer);
    return main.Bytes();
}

class KeyframerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        ResetState();
        dir_.Chdir();
    }
    void TearDown() override { SetModelTime(0); }

    // Every drawn vertex's window position at demo time `ms`.
    std::vector<float> DrawnAt(const std::string& name, double ms, size_t floats = 1 << 16) {
        SetModelTime(ms);
        std::vector<float> out;
        for (const FeedbackPrimitive& p : Feedback([&] { handler_.Draw(name); }, floats)) {
            for (const FeedbackVertex& v : p.vertices) {
                out.insert(out.end(), v.window.begin(), v.window.end());
            }
        }
        return out;
    }

    testing_support::TempDir dir_;
    TModelHandler handler_;
};

// Keys at frames 0 and 30 (one second): the node carries the object between them, holds it
// after the last key, and starts over when the track loops.
TEST_F(KeyframerTest, ANodeMovesItsObjectAlongItsKeys) {
    dir_.Write("hold.3ds", MovingTriangle(0));
    dir_.Write("loop.3ds", MovingTriangle(3));
    handler_.Load("hold.3ds");
    handler_.Load("loop.3ds");
    glMatrixMode(GL_MODELVIEW);
    glScalef(0.05f, 0.05f, 0.05f); // 10 units across the window
    struct Case {
        const char* model;
        double ms;
        float x; // where the first corner is drawn, in model units
    };
    const Case cases[] = {
        {"hold.3ds", 0, 0},      {"hold.3ds", 500, 5},   {"hold.3ds", 1000, 10},
        {"hold.3ds", 2500, 10},  {"loop.3ds", 250, 2.5}, {"loop.3ds", 1250, 2.5},
        {"loop.3ds", 1750, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.ms) + " ms");
        const std::vector<float> drawn = DrawnAt(c.model, c.ms);
        ASSERT_EQ(drawn.size(), 9u);
        EXPECT_NEAR(drawn[0], (c.x * 0.05f + 1) * 400, 0.05);
    }
    glLoadIdentity();
}

// Parents in a loop (each node the other's parent), and a parent that is not there: the loop is
// cut and the chain ends, so the model is still posed and drawn, its node moving it as before.
TEST_F(KeyframerTest, ParentsInALoopOrMissingAreCut) {
    for (const auto& [first, second] :
         std::vector<std::pair<uint16_t, uint16_t>>{{1, 0}, {7, 0xFFFF}}) {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
        w::Chunk a(0xB002);
        a.Add(w::Chunk(0xB030).U16(0))
            .Add(w::Chunk(0xB010).Name("tri").U16(0).U16(0).U16(first))
            .Add(Track(0xB020, 0, {{0, {0, 0, 0}}, {30, {10, 0, 0}}}));
        w::Chunk b(0xB002);
        b.Add(w::Chunk(0xB030).U16(1))
            .Add(w::Chunk(0xB010).Name("$$$DUMMY").U16(0).U16(0).U16(second));
        w::Chunk keyframer(0xB000);
        keyframer.Add(w::Chunk(0xB008).U32(0).U32(30)).Add(a).Add(b);
        w::Chunk editor(0x3D3D);
        editor.Add(w::MeshObject("tri", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0, 0.1f}}, {{0, 1, 2}}));
        w::Chunk main(0x4D4D);
        main.Add(w::Version(3)).Add(editor).Add(keyframer);
        const std::string name = "loop" + std::to_string(first) + ".3ds";
        dir_.Write(name, main.Bytes());
        handler_.Load(name);
        const std::vector<float> start = DrawnAt(name, 0);
        const std::vector<float> later = DrawnAt(name, 50); // half a unit along x
        ASSERT_EQ(start.size(), 9u);
        ASSERT_EQ(later.size(), 9u);
        EXPECT_GT(later[0], start[0]) << "moved along x";
    }
}

// The corpus files whose keyframer has object tracks with keys at more than one frame move with
// the time; every other file draws the same picture at every time.
TEST_F(KeyframerTest, CorpusModelsWithObjectKeysAnimateAndTheOthersStayStill) {
    QUORIN_REQUIRE_CORPUS();
    const std::vector<std::string> animated = {
        "CameraRollAnimWithChildObject.3ds",
        "RotatingCube.3DS",
    };
    glMatrixMode(GL_MODELVIEW);
    glScalef(0.001f, 0.001f, 0.001f); // the models are far larger than the window
    int seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(testing_support::CorpusDir() / "3ds")) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (!e.is_regular_file() || ext != ".3ds") {
            continue;
        }
        const std::string file = e.path().filename().string();
        SCOPED_TRACE(file);
        testing::internal::CaptureStderr();
        handler_.Load(e.path().string());
        testing::internal::GetCapturedStderr();
        const std::vector<float> first = DrawnAt(e.path().string(), 0, 1 << 22);
        bool moved = false;
        for (const double ms : {400.0, 1000.0, 2000.0, 3300.0}) {
            moved = moved || DrawnAt(e.path().string(), ms, 1 << 22) != first;
        }
        const bool expected = std::find(animated.begin(), animated.end(), file) != animated.end();
        EXPECT_EQ(moved, expected);
        ++seen;
    }
    EXPECT_GE(seen, 24);
    glLoadIdentity();
}

// In a file whose keyframer holds one pose, each node puts its object where the object's mesh
// already is: the first frame's matrices leave the stored vertices in place. This holds the
// conventions together (local axes, pivot, rotation direction, the turn from z-up to y-up).
// (p47d.3ds is the exception in the corpus: its one pose, at frame 1 of an empty segment, is
// not where its meshes are; still, it does not move, so it is drawn as stored.)
TEST(Keyframer, TheFirstFramePutsEachObjectWhereItsMeshIs) {
    QUORIN_REQUIRE_CORPUS();
    int checked = 0;
    for (const char* file :
         {"assimp-models-nonbsd/Granate.3DS", "assimp-models-nonbsd/cart_wheel.3DS",
          "assimp-models-nonbsd/pyramob.3DS", "assimp-models/test1.3ds",
          "assimp-models/cubes_with_alpha.3DS", "assimp-models/cube_with_diffuse_texture.3DS"}) {
        SCOPED_TRACE(file);
        const std::string bytes =
            testing_support::ReadFile(testing_support::CorpusDir() / "3ds" / file);
        T3DModel model;
        model.LoadFromMemory(bytes.data(), bytes.size());
        ASSERT_FALSE(model.Keyframer.nodes.empty());
        const std::vector<TMatrix4> matrices = model.NodeMatrices(model.Keyframer.firstFrame);
        TVector3 low, high;
        ASSERT_TRUE(model.Bounds(low, high));
        const float size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
        for (size_t n = 0; n < matrices.size(); ++n) {
            const int32_t o = model.Keyframer.nodes[n].object;
            if (o < 0) {
                continue;
            }
            float worst = 0;
            for (const TVector3& v : model.Objects[static_cast<size_t>(o)]->Vertices) {
                const TVector3 placed = Transformed(matrices[n], v);
                worst = std::max({worst, std::fabs(placed.x - v.x), std::fabs(placed.y - v.y),
                                  std::fabs(placed.z - v.z)});
            }
            EXPECT_LT(worst, size * 1e-3f) << model.Keyframer.nodes[n].name;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

} // namespace
