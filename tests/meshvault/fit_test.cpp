// fit: a model scaled and centred into a box of a given size, measured on what the drawing
// really sends to GL (feedback mode), and the box and centre the registry tells of a model.
#include "plugins/meshvault/handler.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace w = writer3ds;
using namespace meshvault_probe;

struct Box {
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    bool any = false;
};

// The box of every vertex drawn, in the coordinates of ResetState's identity matrices.
Box DrawnBox(const std::function<void()>& draw, size_t floats) {
    Box box;
    for (const FeedbackPrimitive& p : Feedback(draw, floats)) {
        for (const FeedbackVertex& v : p.vertices) {
            const std::array<float, 3> at = {v.window[0] / 400.0f - 1.0f,
                                             v.window[1] / 300.0f - 1.0f,
                                             v.window[2] * 2.0f - 1.0f};
            for (int axis = 0; axis < 3; ++axis) {
                box.low[axis] = box.any ? std::min(box.low[axis], at[axis]) : at[axis];
                box.high[axis] = box.any ? std::max(box.high[axis], at[axis]) : at[axis];
            }
            box.any = true;
        }
    }
    return box;
}

class FitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        ResetState();
    }
    std::string Fit(const std::string& argument) {
        testing::internal::CaptureStderr();
        handler_.Fit(argument);
        return testing::internal::GetCapturedStderr();
    }
    TModelHandler handler_;
};

// Every corpus model that draws anything, after fit NAME,1: its largest side is 1 and the
// centre of its box is the origin, whatever its size and place in the file (a rock of a few
// units, a torus knot of hundreds, a flamingo of 33 objects).
TEST_F(FitTest, EveryCorpusModelFitsTheSameBox) {
    QUORIN_REQUIRE_CORPUS();
    testing_support::TempDir dir;
    dir.Chdir();
    int fitted = 0;
    for (const auto& e : fs::recursive_directory_iterator(testing_support::CorpusDir() / "3ds")) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (!e.is_regular_file() ||
            (ext != ".3ds" && e.path().filename() != "testFormatDetection")) {
            continue;
        }
        const std::string name = e.path().string();
        SCOPED_TRACE(e.path().filename().string());
        testing::internal::CaptureStderr();
        handler_.Load(name);
        testing::internal::GetCapturedStderr();
        size_t faces = 0;
        for (const auto& object :
             handler_.Models[static_cast<size_t>(handler_.Count - 1)].Model->Objects) {
            faces += object->Faces.size();
        }
        if (faces == 0) {
            EXPECT_EQ(Fit(name + ",1"),
                      "quorin: fit " + name +
                          ",1: the model draws nothing, so there is nothing to fit\n");
            continue;
        }
        ASSERT_EQ(Fit(name + ",1"), "");
        // Room for every face drawn, instances included.
        const Box box =
            DrawnBox([&] { handler_.Draw(name); }, std::max<size_t>(faces * 70, 1 << 22));
        ASSERT_TRUE(box.any);
        float largest = 0;
        for (int axis = 0; axis < 3; ++axis) {
            largest = std::max(largest, box.high[axis] - box.low[axis]);
            EXPECT_NEAR((box.low[axis] + box.high[axis]) / 2, 0.0f, 1e-3) << "axis " << axis;
        }
        EXPECT_NEAR(largest, 1.0f, 1e-3);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1) << "the fit's matrix is popped again";
        ++fitted;
    }
    EXPECT_GE(fitted, 24);
}

// The box a model is told with and fitted to is that of what is drawn: a vertex no face names
// takes no part. After the fit the told box is the fitted one.
TEST_F(FitTest, TheBoxAndCentreAreThoseOfWhatIsDrawn) {
    testing_support::TempDir dir;
    dir.Chdir();
    // File coordinates are z-up: (x, y, z) is drawn at (x, z, -y).
    dir.Write("m.3ds",
              w::File({w::MeshObject("a", {{1, -2, 3}, {5, -2, 3}, {1, -4, 4}, {100, 100, 100}},
                                     {{0, 1, 2}})})
                  .Bytes());
    handler_.Load("m.3ds");
    EXPECT_EQ(handler_.Describe("m.3ds"),
              "1 object, 1 face; box x 1 to 5, y 3 to 4, z 2 to 4 (4 x 1 x 2), centre (3, 3.5, 3)");
    EXPECT_EQ(Fit("m.3ds,2"), "");
    TVector3 low;
    TVector3 high;
    ASSERT_TRUE(handler_.ModelBounds("m.3ds", low, high));
    EXPECT_FLOAT_EQ(low.x, -1.0f);
    EXPECT_FLOAT_EQ(high.x, 1.0f);
    EXPECT_FLOAT_EQ(low.y, -0.25f);
    EXPECT_FLOAT_EQ(high.y, 0.25f);
    EXPECT_FLOAT_EQ(low.z, -0.5f);
    EXPECT_FLOAT_EQ(high.z, 0.5f);
    EXPECT_EQ(Fit("m.3ds,0.5"), "") << "a later fit replaces the earlier";
    ASSERT_TRUE(handler_.ModelBounds("m.3ds", low, high));
    EXPECT_FLOAT_EQ(high.x - low.x, 0.5f);
    EXPECT_EQ(handler_.Describe("never.3ds"), "");
    EXPECT_FALSE(handler_.ModelBounds("never.3ds", low, high));
}

// What fit cannot do is said once per argument, and the model is drawn as it was.
TEST_F(FitTest, AFitThatCannotBeDoneSaysWhy) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write(
        "m.3ds",
        w::File({w::MeshObject("a", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}})}).Bytes());
    handler_.Load("m.3ds");
    struct Case {
        const char* argument;
        const char* line;
    };
    const Case cases[] = {
        {"m.3ds", "give the model's name and the size of its box, as in fit data\\ship.3ds,2"},
        {"m.3ds,", "the size '' is no number above 0; the model is drawn as it was"},
        {"m.3ds,0", "the size '0' is no number above 0; the model is drawn as it was"},
        {"m.3ds,-2", "the size '-2' is no number above 0; the model is drawn as it was"},
        {"m.3ds,2x", "the size '2x' is no number above 0; the model is drawn as it was"},
        {"m.3ds,inf", "the size 'inf' is no number above 0; the model is drawn as it was"},
        {"M.3ds,2", "no model was loaded under the name 'M.3ds'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(Fit(c.argument), "quorin: fit " + std::string(c.argument) + ": " + c.line + "\n");
        EXPECT_EQ(Fit(c.argument), "") << "said once";
    }
    TVector3 low;
    TVector3 high;
    ASSERT_TRUE(handler_.ModelBounds("m.3ds", low, high));
    EXPECT_FLOAT_EQ(high.x - low.x, 1.0f) << "not fitted";
}

} // namespace
