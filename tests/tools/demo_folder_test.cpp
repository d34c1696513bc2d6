// --new-demo and --bundle on demo folders made here; the plug-ins to bundle come from fallback
// folders set by the test. Whole runs of the installed player are in tests/install.
#include "player/core/plugin_search.h"
#include "player/tools/bundle.h"
#include "player/tools/new_demo.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// A demo folder "demo" (the working directory) whose project names `pluginPath` + "x" and
// + "y", and a fallback folder "shelf" holding x.so, x.inf, y.so and y.inf.
class BundleTest : public ::testing::Test {
protected:
    // The fallback list outlives a single test, so the old one is saved before the body replaces
    // it and the destructor puts it back.
    BundleTest() : saved_(PluginFallbacks()) {
        for (const char* name : {"x", "y"}) {
            // Each file's text carries its plug-in's name, so a test can tell a shelf copy from a
            // file the demo already had.
            dir_.Write(std::string("shelf/") + name + ".so", std::string("library ") + name);
            dir_.Write(std::string("shelf/") + name + ".inf", std::string("\n\nmethod_") + name);
        }
        // The second string is the label shown after the folder in the not-found message, which
        // APlugInFoundNowhereIsNamed checks.
        SetPluginFallbacks({{(dir_ / "shelf").string(), "QUORIN_PLUGIN_PATH"}});
        fs::create_directories(dir_ / "demo");
        dir_.Chdir();
        // The bundle takes no path and works on the working directory, so this must be the demo
        // folder, not the temporary folder above it.
        fs::current_path(dir_ / "demo");
    }
    ~BundleTest() override { SetPluginFallbacks(saved_); }

    // Writes demo.dmo anew, so a test may call it repeatedly. `pluginPath` is put in as given and
    // needs its own trailing separator: "plugins\" with "z" is reported as 'plugins\z'. The second
    // plug-in is always y.
    void Project(const std::string& pluginPath, const std::string& x = "x") {
        testing_support::WriteFile(dir_ / "demo/demo.dmo",
                                   "version2\n1\n-1\n0\n\n\n" + pluginPath +
                                       "\n\nT\n0\nl\n0\n0\n-1\na go\n0\n1\n1\na\n" + x +
                                       "\nb\ny\n");
    }

    // Runs the bundle and returns its exit code, with what it said in `err_`.
    int Bundle() {
        // The capture starts and ends within one call, so `err_` holds the last run only and must
        // be checked before the next.
        testing::internal::CaptureStderr();
        const int code = BundlePlugins();
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    testing_support::TempDir dir_;
    std::string err_;

private:
    PluginFolders saved_;
};

// The demo lacks x altogether but has its own y.so, so one run shows both the copying and the
// keeping.
TEST_F(BundleTest, CopiesWhatTheFolderLacksWhereTheProjectNamesIt) {
    Project("plugins\\");
    dir_.Write("demo/plugins/y.so", "the demo's own y");
    EXPECT_EQ(Bundle(), 0) << err_;
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.so"), "library x");
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.inf"), "\n\nmethod_x");
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/y.so"), "the demo's own y");
    // Having its own library is enough for y to be left alone: the shelf's y.inf is not added
    // beside it.
    EXPECT_FALSE(fs::exists(dir_ / "demo/plugins/y.inf"));
    EXPECT_EQ(Bundle(), 0) << err_; // nothing left to do
}

TEST_F(BundleTest, DllNamesGetTheMethodListThePlayerReads) {
    Project("plugins\\", "x.dll");
    EXPECT_EQ(Bundle(), 0) << err_;
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.so"), "library x");
    // The library drops the .dll ending and becomes x.so, while the list keeps the full name from
    // the project: the shelf's x.inf arrives as x.dll.inf.
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.dll.inf"), "\n\nmethod_x");
}

// One path climbs out with "..", the other is absolute. Both must be refused with nothing created,
// not even the folder.
TEST_F(BundleTest, NeverWritesOutsideTheDemoFolder) {
    for (const std::string& path :
         {std::string("..\\shared\\"), (dir_ / "elsewhere").string() + "/"}) {
        Project(path);
        EXPECT_EQ(Bundle(), kBundleIncompleteExitCode) << path;
        EXPECT_NE(err_.find("outside the demo folder"), std::string::npos) << err_;
        EXPECT_FALSE(fs::exists(dir_ / "shared")) << path;
        EXPECT_FALSE(fs::exists(dir_ / "elsewhere")) << path;
    }
}

// A demo folder from elsewhere may hold links where the bundle writes: a plug-in folder that
// leads out of the demo folder, a temporary file's name standing as a link to a file outside.
// Nothing is ever written through them.
TEST_F(BundleTest, NeverWritesThroughALink) {
    struct Case {
        const char* what;
        // Sets up the links for one row; the loop below takes them away again, so that rows do not
        // affect each other.
        std::function<void(const testing_support::TempDir&)> plant;
        int exitCode;
    };
    const Case cases[] = {
        {"plugins/ a link to a folder outside",
         [](const auto& d) {
             fs::create_directories(d / "outside");
             fs::create_directory_symlink(d / "outside", d / "demo/plugins");
         },
         kBundleIncompleteExitCode},
        {"plugins/ a link to a folder outside that does not exist",
         [](const auto& d) { fs::create_directory_symlink(d / "outside", d / "demo/plugins"); },
         kBundleIncompleteExitCode},
        {"plugins/ a link to a folder outside through a link inside",
         [](const auto& d) {
             fs::create_directories(d / "outside");
             fs::create_directory_symlink(d / "outside", d / "demo/lib");
             // A relative target is resolved from the link's own folder, so plugins leads to
             // demo/lib, and only that second link leads outside. Looking at the first link alone
             // would not show it.
             fs::create_directory_symlink("lib", d / "demo/plugins");
         },
         kBundleIncompleteExitCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project("plugins\\");
        c.plant(dir_);
        EXPECT_EQ(Bundle(), c.exitCode) << err_;
        EXPECT_NE(err_.find("leads outside the demo folder"), std::string::npos) << err_;
        // A refused run must not also report success.
        EXPECT_EQ(err_.find("the demo folder holds every plug-in"), std::string::npos) << err_;
        // The existence check comes first because is_empty throws on a missing path, as in the row
        // whose target is never made.
        EXPECT_TRUE(!fs::exists(dir_ / "outside") || fs::is_empty(dir_ / "outside"));
        fs::remove_all(dir_ / "outside");
        // remove deletes the link itself, not what it points to, and a missing name is no error,
        // so rows without demo/lib pass here too.
        fs::remove(dir_ / "demo/plugins");
        fs::remove(dir_ / "demo/lib");
    }
    // A link that stays inside is followed.
    fs::create_directories(dir_ / "demo/lib");
    // The loop has removed its own plugins link, so the name is free; the project from the last
    // row is still in place.
    fs::create_directory_symlink("lib", dir_ / "demo/plugins");
    EXPECT_EQ(Bundle(), 0) << err_;
    EXPECT_EQ(ReadFile(dir_ / "demo/lib/x.so"), "library x");
}

TEST_F(BundleTest, ALinkWhereATemporaryFileGoesIsLeftAlone) {
    Project("plugins\\");
    dir_.Write("precious", "the user's file");
    fs::create_directories(dir_ / "demo/plugins");
    for (const char* name : {"x.so.part", "x.inf.part", "x.so.tmp"}) {
        // Were one of these names opened for writing as it stands, the text would land in
        // "precious" through the link.
        fs::create_symlink(dir_ / "precious", dir_ / "demo/plugins" / name);
    }
    EXPECT_EQ(Bundle(), 0) << err_;
    EXPECT_EQ(ReadFile(dir_ / "precious"), "the user's file");
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.so"), "library x");
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.inf"), "\n\nmethod_x");
    // A link to nothing at the library's own place is replaced by the library, not written
    // through.
    fs::remove(dir_ / "demo/plugins/y.so");
    // The first run left y.inf in place with the shelf's own text. A list that matches is no
    // obstacle, so only y.so is missing in the second run.
    fs::create_symlink(dir_ / "nothing-here", dir_ / "demo/plugins/y.so");
    EXPECT_EQ(Bundle(), 0) << err_;
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(dir_ / "nothing-here"));
    // is_symlink looks at the entry itself, where exists and reading would follow it.
    EXPECT_FALSE(fs::is_symlink(dir_ / "demo/plugins/y.so"));
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/y.so"), "library y");
}

TEST_F(BundleTest, KeepsAMethodListOfItsOwnAndSaysWhy) {
    Project("plugins\\");
    dir_.Write("demo/plugins/x.inf", "\n\nmy_method");
    EXPECT_EQ(Bundle(), kBundleIncompleteExitCode);
    EXPECT_EQ(ReadFile(dir_ / "demo/plugins/x.inf"), "\n\nmy_method");
    // The library is held back along with its list, so the shelf's x.so never ends up beside a
    // method list that differs from the shelf's.
    EXPECT_FALSE(fs::exists(dir_ / "demo/plugins/x.so"));
    EXPECT_NE(err_.find("plugins/x.inf is there already and differs"), std::string::npos) << err_;
    EXPECT_TRUE(fs::exists(dir_ / "demo/plugins/y.so")); // the others are still bundled
}

TEST_F(BundleTest, APlugInFoundNowhereIsNamed) {
    Project("plugins\\", "z");
    EXPECT_EQ(Bundle(), kBundleIncompleteExitCode);
    // The message gives the name as the project spells it, with a backslash, then the file looked
    // for on disk, then the fallback folder with its label.
    EXPECT_NE(err_.find("plug-in 'plugins\\z': plugins/z.so is not in the demo folder, nor in " +
                        (dir_ / "shelf").string() + " (QUORIN_PLUGIN_PATH)"),
              std::string::npos)
        << err_;
}

TEST_F(BundleTest, NoProjectIsTheProjectFilesError) {
    // Project() is not called here, so the demo folder has no demo.dmo.
    EXPECT_EQ(Bundle(), 2);
    EXPECT_NE(err_.find("demo.dmo"), std::string::npos) << err_;
}

TEST(NewDemo, AFileInTheWayIsNoFolder) {
    testing_support::TempDir dir;
    dir.Write("taken", "a file");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteNewDemo((dir / "taken").string()), kCannotCreateExitCode);
    // Here the file stands in the place of a parent folder, which must fail in the same way as
    // when it is the target itself.
    EXPECT_EQ(WriteNewDemo((dir / "taken/inner").string()), kCannotCreateExitCode);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot make the demo folder"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir / "taken"), "a file");
}

TEST(NewDemo, WritesEveryFileWhole) {
    testing_support::TempDir dir;
    testing::internal::CaptureStderr();
    // Neither a nor b exists, so the parent folder has to be made as well.
    EXPECT_EQ(WriteNewDemo((dir / "a/b").string()), 0);
    testing::internal::GetCapturedStderr();
    // The expected text is read from the source tree, so editing the starter files needs no change
    // here. The music is compared with the cubefield example's.
    const fs::path starter = testing_support::SourceDir() / "player/starter";
    EXPECT_EQ(ReadFile(dir / "a/b/demo.toml"), ReadFile(starter / "demo.toml"));
    EXPECT_EQ(ReadFile(dir / "a/b/README.md"), ReadFile(starter / "README.md"));
    EXPECT_EQ(ReadFile(dir / "a/b/music.mp3"),
              ReadFile(testing_support::SourceDir() / "examples/cubefield/music.mp3"));
    for (const auto& entry : fs::recursive_directory_iterator(dir / "a/b")) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST(NewDemo, ALinkWhereATemporaryFileGoesIsLeftAlone) {
    testing_support::TempDir dir;
    dir.Write("precious", "the user's file");
    fs::create_directories(dir / "demo");
    for (const char* name : {"README.md.part", "demo.dmo.part", "music.mp3.part"}) {
        fs::create_symlink(dir / "precious", dir / "demo" / name);
    }
    testing::internal::CaptureStderr();
    // A demo folder that already exists is accepted, even with these links in it.
    EXPECT_EQ(WriteNewDemo((dir / "demo").string()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(dir / "precious"), "the user's file");
    EXPECT_EQ(ReadFile(dir / "demo/README.md"),
              ReadFile(testing_support::SourceDir() / "player/starter/README.md"));
    // Had the planted link been renamed into place, README.md would itself be a link to
    // "precious".
    EXPECT_FALSE(fs::is_symlink(dir / "demo/README.md"));
}

} // namespace
