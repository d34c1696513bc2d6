// What the model plug-in tells the author, one "quorin:" line each: a model file it could not
// use and why, a path leaving the demo folder, and a drawModel of a name no loadModel loaded.
#include "plugins/meshvault/handler.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace w = writer3ds;

std::string Triangle() {
    return w::File({w::MeshObject("t", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}})}).Bytes();
}

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(meshvault_probe::SharedGL());
        dir_.Chdir();
    }
    std::string Load(const std::string& name) {
        testing::internal::CaptureStderr();
        handler_.Load(name);
        return testing::internal::GetCapturedStderr();
    }
    std::string Draw(const std::string& name) {
        testing::internal::CaptureStderr();
        handler_.Draw(name);
        return testing::internal::GetCapturedStderr();
    }

    testing_support::TempDir dir_;
    TModelHandler handler_;
};

// Files that cannot be models: each gets one line naming it and the reason, and the entry is
// made all the same (an empty model). Nothing waits on the FIFO or reads from the device.
TEST_F(DiagnosticsTest, AModelThatCannotBeReadSaysWhy) {
    fs::create_directories("data/folder.3ds");
    ASSERT_EQ(::mkfifo("data/pipe.3ds", 0600), 0);
    fs::create_symlink("/dev/zero", "data/zero.3ds");
    dir_.Write("data/text.3ds", "not a model");
    const std::string whole = Triangle();
    dir_.Write("data/cut.3ds", whole.substr(0, whole.size() - 10));
    {
        // Larger than any model may be, without taking the room: a file with a hole.
        FILE* f = std::fopen("data/huge.3ds", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(fileno(f), (off_t{300} << 20)), 0);
        std::fclose(f);
    }
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"data\\missing.3ds", "loadModel data\\missing.3ds: model file not found"},
        {"data\\folder.3ds", "loadModel data\\folder.3ds: not a file (a folder)"},
        {"data\\pipe.3ds", "loadModel data\\pipe.3ds: not a file (a FIFO)"},
        {"data\\zero.3ds", "loadModel data\\zero.3ds: not a file (a device)"},
        {"/dev/zero", "loadModel /dev/zero: not a file (a device)"},
        {"data\\huge.3ds",
         "loadModel data\\huge.3ds: too large (314572800 bytes; the limit is 268435456)"},
        {"data\\text.3ds", "loadModel data\\text.3ds: not a 3DS file (it does not start with a "
                           "3DS main chunk); nothing is drawn"},
        {"data\\cut.3ds", "loadModel data\\cut.3ds: the 3DS file is damaged or cut short; what "
                          "was read before the damage is kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.name), "quorin: " + std::string(c.line) + "\n");
    }
    EXPECT_EQ(handler_.Count, static_cast<int32_t>(std::size(cases)));
    EXPECT_EQ(handler_.Models[7].Model->ObjectCount(), 1u) << "the damaged file keeps its object";
}

// Demos share folders, so models outside the demo folder load; one line says where they lead.
TEST_F(DiagnosticsTest, AModelOutsideTheDemoFolderLoadsWithALine) {
    testing_support::TempDir elsewhere;
    elsewhere.Write("shared/ship.3ds", Triangle());
    const std::string ship = fs::canonical(elsewhere / "shared/ship.3ds").string();
    fs::create_directory(dir_ / "demo");
    fs::current_path(dir_ / "demo");
    fs::create_symlink(elsewhere / "shared", "data");
    dir_.Write("inside.3ds", Triangle());
    struct Case {
        std::string name;
        std::string leadsTo;
    };
    const Case cases[] = {
        {"data\\ship.3ds", ship}, // a link in the demo folder
        {ship, ship},             // an absolute path
        {"..\\inside.3ds", fs::canonical(dir_ / "inside.3ds").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.name), "quorin: loadModel " + c.name +
                                    ": the path leaves the demo folder (it leads to " + c.leadsTo +
                                    ")\n");
        EXPECT_EQ(handler_.Models[static_cast<size_t>(handler_.Count - 1)].Model->ObjectCount(),
                  1u);
    }
    EXPECT_EQ(Load("data\\missing.3ds"),
              "quorin: loadModel data\\missing.3ds: model file not found\n")
        << "a missing file is only missing";
}

// A drawModel name no load made: one line, the first time only, naming the loaded model meant
// when the two differ only in letter case or slash direction.
TEST_F(DiagnosticsTest, DrawingANameNeverLoadedSaysSoOnce) {
    fs::create_directory("data");
    dir_.Write("data/jeep1.3ds", Triangle());
    ASSERT_EQ(Load("data/jeep1.3ds"), "");
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"data\\Jeep1.3ds", "drawModel data\\Jeep1.3ds: no model was loaded under that name; did "
                            "you mean \"data/jeep1.3ds\"? (names must match exactly)"},
        {"data\\jeep1.3ds", "drawModel data\\jeep1.3ds: no model was loaded under that name; did "
                            "you mean \"data/jeep1.3ds\"? (names must match exactly)"},
        {"data/jeep2.3ds", "drawModel data/jeep2.3ds: no model was loaded under that name"},
        {"", "drawModel : no model was loaded under that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Draw(c.name), "quorin: " + std::string(c.line) + "\n");
        EXPECT_EQ(Draw(c.name), "") << "said once, not every frame";
    }
    EXPECT_EQ(Draw("data/jeep1.3ds"), "");
}

} // namespace
