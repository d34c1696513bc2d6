// One file, one model: loads of a file the registry has read already share its model, whatever
// the spelling or link that names it and however often the load runs (a loadModel in a layer
// runs every frame). What goes wrong is told once per name.
#include "plugins/meshvault/handler.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace w = writer3ds;

std::string Triangle(float x) {
    return w::File({w::MeshObject("t", {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}}, {{0, 1, 2}})})
        .Bytes();
}

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(meshvault_probe::SharedGL());
        dir_.Chdir();
        fs::create_directory("data");
    }
    // Loads `name` and returns what was said on standard error.
    std::string Load(const std::string& name) {
        testing::internal::CaptureStderr();
        handler_.Load(name);
        return testing::internal::GetCapturedStderr();
    }
    const T3DModel* Last() const {
        return handler_.Models[static_cast<size_t>(handler_.Count - 1)].Model.get();
    }

    testing_support::TempDir dir_;
    TModelHandler handler_;
};

// The same file under the spellings demos use, through a symbolic and a hard link, and loaded
// again and again: one model. Each name still makes its entry and draws by its own text.
TEST_F(SharingTest, OneFileUnderEverySpellingIsOneModel) {
    dir_.Write("data/big.3ds", Triangle(0));
    fs::create_symlink("big.3ds", "data/alias.3ds");
    fs::create_hard_link("data/big.3ds", "data/hard.3ds");
    const char* spellings[] = {"data\\big.3ds",   "DATA\\BIG.3DS",        "./data/big.3ds",
                               "data/./big.3ds",  "data/../data/big.3ds", "Data\\Big.3ds",
                               "data\\alias.3ds", "data\\hard.3ds",       ".\\data\\BIG.3ds"};
    ASSERT_EQ(Load("data\\big.3ds"), "");
    const T3DModel* first = Last();
    ASSERT_EQ(first->ObjectCount(), 1u);
    for (int frame = 0; frame < 40; ++frame) {
        for (const char* name : spellings) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Load(name), "");
            EXPECT_EQ(Last(), first) << "read again instead of shared";
        }
    }
    EXPECT_EQ(handler_.Count, 1 + 40 * static_cast<int32_t>(std::size(spellings)));
    for (const char* name : spellings) {
        SCOPED_TRACE(name);
        const auto drawn = meshvault_probe::Feedback([&] { handler_.Draw(name); });
        EXPECT_EQ(drawn.size(), 1u);
    }
}

// Sharing goes by the file, not by its text or contents: another file with the same bytes is
// another model, and a file rewritten since its load is read again (entries loaded before keep
// the model they had).
TEST_F(SharingTest, AnotherFileOrANewVersionIsReadAgain) {
    dir_.Write("data/a.3ds", Triangle(0));
    dir_.Write("data/twin.3ds", Triangle(0));
    Load("data\\a.3ds");
    const T3DModel* a = Last();
    Load("data\\twin.3ds");
    EXPECT_NE(Last(), a) << "two files with the same bytes";

    // A longer file, so that the new version differs in size whatever the clock's resolution.
    dir_.Write("data/a.3ds",
               w::File({w::MeshObject("t", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}),
                        w::MeshObject("u", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}})})
                   .Bytes());
    Load("data\\a.3ds");
    const T3DModel* rewritten = Last();
    EXPECT_NE(rewritten, a);
    EXPECT_EQ(rewritten->ObjectCount(), 2u);
    EXPECT_EQ(handler_.Models[0].Model->ObjectCount(), 1u) << "the first entry keeps its model";
    Load("data\\a.3ds");
    EXPECT_EQ(Last(), rewritten);
    // The first entry with the name is the one drawn, as ever.
    const auto drawn = meshvault_probe::Feedback([&] { handler_.Draw("data\\a.3ds"); });
    EXPECT_EQ(drawn.size(), 1u);
}

// A load in a layer that fails fails every frame: its line is said the first time only, for
// each name; every load still makes its entry.
TEST_F(SharingTest, AFailingLoadIsToldOncePerName) {
    dir_.Write("data/text.3ds", "not a model");
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"data\\missing.3ds", "loadModel data\\missing.3ds: model file not found"},
        {"data\\MISSING.3ds", "loadModel data\\MISSING.3ds: model file not found"},
        {"data\\text.3ds", "loadModel data\\text.3ds: not a 3DS file (it does not start with a "
                           "3DS main chunk); nothing is drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.name), "quorin: " + std::string(c.line) + "\n");
        for (int frame = 0; frame < 100; ++frame) {
            ASSERT_EQ(Load(c.name), "") << "frame " << frame;
        }
    }
    EXPECT_EQ(handler_.Count, 3 * 101);
}

} // namespace
