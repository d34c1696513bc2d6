#include "common/paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using testing_support::TempDir;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Chdir();
        dir.Write("data/WOOD.JPG", "x");
        dir.Write("data/wood.jpg", "y");
        dir.Write("data/stone.bmp", "z");
        dir.Write("Plugins/prismlawn.so", "lib");
        dir.Write("Plugins/prismlawn.inf", "inf");
        dir.Write("local.so", "lib");
    }
    TempDir dir;
};

TEST_F(PathsTest, HostPathMapsSeparatorsAndCase) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"data\\stone.bmp", "data/stone.bmp"}, // backslash
        {"DATA\\STONE.BMP", "data/stone.bmp"}, // every component folded
        {"data\\WOOD.JPG", "data/WOOD.JPG"},   // exact match wins over a folded one
        {"data\\wood.jpg", "data/wood.jpg"},
        {"data\\Wood.Jpg", "data/WOOD.JPG"},       // several folded matches: first in order
        {"data\\missing.tga", "data/missing.tga"}, // nothing matches: kept as written
        {"nowhere\\Stone.bmp", "nowhere/Stone.bmp"},
        {"plugins\\PrismLawn.inf", "Plugins/prismlawn.inf"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPath(c.given), c.expected) << "given " << c.given;
    }
}

TEST_F(PathsTest, AbsolutePathsKeepTheirRoot) {
    const std::string absolute = (dir.Path() / "DATA" / "Stone.BMP").string();
    EXPECT_EQ(HostPath(absolute), (dir.Path() / "data" / "stone.bmp").string());
}

TEST_F(PathsTest, PluginLibraryPathCompletesTheName) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"plugins\\prismlawn", "Plugins/prismlawn.so"},     // extension added, case folded
        {"plugins\\prismlawn.dll", "Plugins/prismlawn.so"}, // .dll read as .so
        {"plugins\\prismlawn.DLL", "Plugins/prismlawn.so"},
        {"plugins\\other.so", "Plugins/other.so"},
        {"local", "./local.so"},    // bare name found here first
        {"libm", "libm.so"},        // otherwise the system's search
        {"v1.2\\fx", "v1.2/fx.so"}, // a dot in a folder is no extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PluginLibraryPath(c.given), c.expected) << "given " << c.given;
    }
}

TEST_F(PathsTest, MethodListIsTheGivenNamePlusInf) {
    EXPECT_EQ(PluginMethodListPath("plugins\\prismlawn"), "Plugins/prismlawn.inf");
    EXPECT_EQ(PluginMethodListPath("plugins\\prismlawn.dll"), "Plugins/prismlawn.dll.inf");
}

} // namespace

namespace {

// Demos share folders, so leaving the demo folder is allowed; callers only warn. What counts is
// where the path leads once links and ".." are resolved.
TEST_F(PathsTest, PathsLeavingTheWorkingFolderAreRecognised) {
    TempDir outside;
    outside.Write("tex/wood.bmp", "w");
    std::filesystem::create_directory_symlink(outside.Path() / "tex", dir.Path() / "shared");
    std::filesystem::create_symlink(outside.Path() / "tex" / "wood.bmp", dir / "data/link.bmp");
    std::filesystem::create_symlink(dir / "data/stone.bmp", dir / "data/alias.bmp");
    const std::string inside = (dir.Path() / "data" / "stone.bmp").string();
    struct Case {
        std::string path;
        bool leaves;
    };
    const Case cases[] = {
        {"data/stone.bmp", false},
        {"data/missing/deeper.bmp", false}, // judged as written where nothing exists
        {"./data/../local.so", false},
        {"data/alias.bmp", false}, // a link that stays inside
        {inside, false},           // absolute, but inside
        {"", false},
        {"../x.3ds", true},
        {"data/../../x.3ds", true},
        {"data/missing/../../../x.3ds", true},
        {"/etc/passwd", true},
        {"data/link.bmp", true}, // a link in data/ pointing out
        {"shared/wood.bmp", true},
        {"shared/../data/stone.bmp", true}, // ".." after a link goes up from where it leads
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathLeavesWorkingFolder(c.path), c.leaves) << c.path;
    }
    std::string resolved;
    EXPECT_TRUE(PathLeavesWorkingFolder("data/link.bmp", &resolved));
    EXPECT_EQ(resolved, std::filesystem::canonical(outside / "tex/wood.bmp").string());
}

TEST(SlashPath, OnlyBackslashesChange) {
    EXPECT_EQ(SlashPath("data\\Sub\\X.3DS"), "data/Sub/X.3DS");
    EXPECT_EQ(SlashPath("/abs/ok"), "/abs/ok");
}

} // namespace
