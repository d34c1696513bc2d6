// Where plug-ins come from when the demo's folder lacks them: the fallback folders
// (QUORIN_PLUGIN_PATH, the installation beside the program), the order of the search, the
// method list beside the library actually used, and what the loader says about it.
#include "player/core/plugin.h"
#include "player/core/plugin_search.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Relative entries are resolved against the start folder: "one" gives start/one and "../three"
// gives three beside it. The empty entry between the two colons is dropped, and the absolute one
// keeps its trailing slash. Search path entries are listed without having to exist, while the
// installation, ../lib/quorin/plugins seen from the program's folder, is created first because it
// is listed only when present.
TEST(PluginFallbackFolders, SearchPathEntriesThenTheInstallation) {
    testing_support::TempDir dir;
    fs::create_directories(dir / "prefix/lib/quorin/plugins");
    const fs::path program = dir / "prefix/bin/QuorinPlayerSmall";
    const PluginFolders folders =
        PluginFallbackFolders("one::/abs/two/:../three", dir / "start", program);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {(dir / "start/one").string(), "QUORIN_PLUGIN_PATH"},
        {"/abs/two/", "QUORIN_PLUGIN_PATH"},
        {(dir / "three").string(), "QUORIN_PLUGIN_PATH"},
        {(dir / "prefix/lib/quorin/plugins").string(), "the installation"},
    };
    // The sizes must agree before the loop, which indexes both lists by the same counter.
    ASSERT_EQ(folders.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(folders[i].path, expected[i].first) << i;
        EXPECT_EQ(folders[i].origin, expected[i].second) << i;
    }
}

// A player beside a CMakeCache.txt is in a build tree: the tree's plugins/ comes after the search
// path and before an installation; a plugins/ beside a player that is no build tree is not used.
TEST(PluginFallbackFolders, ABuildTreesOwnPluginsAfterTheSearchPath) {
    testing_support::TempDir dir;
    // Both candidate folders exist from the start, so the cache file is the one thing that differs
    // between the two rounds. The program lies directly in build/, which puts its installation at
    // lib/quorin/plugins in the scratch folder.
    fs::create_directories(dir / "build/plugins");
    fs::create_directories(dir / "lib/quorin/plugins");
    const fs::path program = dir / "build/QuorinPlayerSmall";
    const std::vector<std::pair<std::string, std::string>> withoutCache = {
        {(dir / "env").string(), "QUORIN_PLUGIN_PATH"},
        {(dir / "lib/quorin/plugins").string(), "the installation"},
    };
    const std::vector<std::pair<std::string, std::string>> withCache = {
        withoutCache[0],
        {(dir / "build/plugins").string(), "the build tree"},
        withoutCache[1],
    };
    // The round without the cache file has to come first, since the file stays once it is written.
    for (bool cache : {false, true}) {
        if (cache) {
            dir.Write("build/CMakeCache.txt", "# a build tree\n");
        }
        const PluginFolders folders = PluginFallbackFolders("env", dir.Path(), program);
        const auto& expected = cache ? withCache : withoutCache;
        ASSERT_EQ(folders.size(), expected.size()) << cache;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(folders[i].path, expected[i].first) << cache << " " << i;
            EXPECT_EQ(folders[i].origin, expected[i].second) << cache << " " << i;
        }
    }
}

TEST(PluginFallbackFolders, NoInstallationFolderNoEntry) {
    testing_support::TempDir dir;
    // An empty search path adds nothing, and the scratch folder has no lib/quorin/plugins.
    EXPECT_TRUE(PluginFallbackFolders("", dir.Path(), dir / "bin/QuorinPlayerSmall").empty());
    // A lone colon separates two empty entries, and both are dropped. With an empty program path
    // there is no folder to look beside either.
    EXPECT_TRUE(PluginFallbackFolders(":", dir.Path(), "").empty());
}

// One row of the search table. An empty origin stands for a result that is not from a fallback
// folder, and then the expected paths stay relative, as the project names them; otherwise they are
// taken inside the scratch folder and compared as full paths.
struct FindCase {
    const char* what;
    std::vector<const char*> files; // present, relative to the scratch folder
    const char* name;               // as the project gives it
    const char* library;            // expected, relative to the scratch folder ("" none)
    const char* methodList;
    const char* origin;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FindCase. Failures then show the row's description instead of its raw bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.what;
}

class FindPluginFilesTest : public ::testing::TestWithParam<FindCase> {};

// The scratch folder is the demo folder; fallback folders "env1", "env2" (QUORIN_PLUGIN_PATH)
// and "inst" (the installation) beside its plugins/.
TEST_P(FindPluginFilesTest, FindsTheLibraryAndTheMethodListBesideIt) {
    const FindCase& c = GetParam();
    testing_support::TempDir dir;
    // The demo's own folder is searched relative to the working folder, so this has to happen
    // before the search.
    dir.Chdir();
    for (const char* folder : {"plugins", "env1", "env2", "inst"}) {
        fs::create_directories(dir / folder);
    }
    for (const char* file : c.files) {
        // Empty files are enough, because the search looks at names and loads nothing.
        dir.Write(file, "");
    }
    // The order here is the order of the search: in the row with libraries in env2 and inst, env2
    // must win.
    const PluginFolders fallbacks = {{(dir / "env1").string(), "QUORIN_PLUGIN_PATH"},
                                     {(dir / "env2").string(), "QUORIN_PLUGIN_PATH"},
                                     {(dir / "inst").string(), "the installation"}};
    const PluginFiles found = FindPluginFiles(c.name, fallbacks);
    const auto inScratch = [&](const char* relative) {
        return std::string(c.origin).empty() ? std::string(relative) : (dir / relative).string();
    };
    EXPECT_EQ(found.library, inScratch(c.library));
    EXPECT_EQ(found.methodList, inScratch(c.methodList));
    EXPECT_EQ(found.origin, c.origin);
}

// In a fallback folder the project's folder part is dropped: "plugins\x" is looked for as
// inst/x.so. The method list is named beside the library that was found even when no such file
// exists, as with env2/x.inf. A list in the demo's folder without its library is passed over. If
// the library is nowhere, the result is the demo's own path, so a later load can fail under the
// name the project used. Tests are named by index, since the descriptions hold spaces and other
// characters that test names cannot have.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPluginFilesTest,
    ::testing::Values(
        FindCase{"the demo's folder wins",
                 {"plugins/x.so", "plugins/x.inf", "env1/x.so", "inst/x.so"},
                 "plugins\\x",
                 "plugins/x.so",
                 "plugins/x.inf",
                 ""},
        FindCase{"the search path before the installation",
                 {"env1/x.so", "env1/x.inf", "inst/x.so"},
                 "plugins\\x",
                 "env1/x.so",
                 "env1/x.inf",
                 "QUORIN_PLUGIN_PATH"},
        FindCase{"search path entries in order",
                 {"env2/x.so", "inst/x.so"},
                 "plugins\\x",
                 "env2/x.so",
                 "env2/x.inf",
                 "QUORIN_PLUGIN_PATH"},
        FindCase{"the installation last",
                 {"inst/x.so", "inst/x.inf"},
                 "plugins\\x",
                 "inst/x.so",
                 "inst/x.inf",
                 "the installation"},
        FindCase{"a method list alone in the demo's folder is not the library's",
                 {"plugins/x.inf", "inst/x.so", "inst/x.inf"},
                 "plugins\\x",
                 "inst/x.so",
                 "inst/x.inf",
                 "the installation"},
        FindCase{".dll names find NAME.so beside NAME.inf",
                 {"inst/x.so", "inst/x.inf"},
                 "plugins\\x.dll",
                 "inst/x.so",
                 "inst/x.inf",
                 "the installation"},
        FindCase{"letter case as in the demo's folder",
                 {"inst/x.so", "inst/x.inf"},
                 "plugins\\X",
                 "inst/x.so",
                 "inst/x.inf",
                 "the installation"},
        FindCase{"a bare name", {"inst/x.so"}, "x", "inst/x.so", "inst/x.inf", "the installation"},
        FindCase{"nowhere: as the project names it",
                 {"env1/y.so"},
                 "plugins\\x",
                 "plugins/x.so",
                 "plugins/x.inf",
                 ""}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::to_string(info.index); });

// Keeps the process's fallback folders as they were.
class FallbackLoad : public DemoFolderTest {
protected:
    // The fallback folders are shared by the whole process, so the old ones are copied into saved_
    // before the scratch folder's inst/ replaces them.
    FallbackLoad() : saved_(PluginFallbacks()) {
        fs::create_directories(dir / "inst");
        SetPluginFallbacks({{(dir / "inst").string(), "the installation"}});
    }
    // Without this, later tests in the same process would go on searching this test's scratch
    // folder.
    ~FallbackLoad() override { SetPluginFallbacks(saved_); }

private:
    PluginFolders saved_;
};

TEST_F(FallbackLoad, LoadsFromTheFallbackWithItsMethodListAndSaysSoOnce) {
    // The demo's folder has a method list but no library; the installation has both.
    fs::rename(dir / "plugins/recorder.so", dir / "inst/recorder.so");
    // The two lists name different methods, so the lookups below show which one was read: "beta"
    // at 0 means the list beside the library, and "alpha" must be missing.
    dir.Write("plugins/recorder.inf", "\n\nalpha\n");
    dir.Write("inst/recorder.inf", "\n\nbeta\n");
    testing::internal::CaptureStderr();
    TPlugin first;
    first.LoadLibraryFile("plugins\\recorder");
    // The second load of the same plug-in succeeds too but must not repeat the message, because
    // the whole of stderr is compared with a single line.
    TPlugin second;
    second.LoadLibraryFile("plugins\\recorder");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first.Loaded());
    // The name remains the project's spelling, not the path of the library used.
    EXPECT_EQ(first.Name(), "plugins\\recorder");
    EXPECT_EQ(first.IndexOfMethod("beta"), 0);
    EXPECT_EQ(first.IndexOfMethod("alpha"), -1);
    EXPECT_TRUE(second.Loaded());
    EXPECT_EQ(err, "quorin: plug-in 'plugins\\recorder' is not in the demo's folder; using " +
                       (dir / "inst/recorder.so").string() + " from the installation\n");
}

TEST_F(FallbackLoad, TheDemosOwnLibraryWinsSilently) {
    // Now both folders hold the library, with different lists. Finding "alpha" at 0 shows that the
    // demo's pair was used, and the empty stderr that the fallback was not mentioned.
    fs::copy_file(dir / "plugins/recorder.so", dir / "inst/recorder.so");
    dir.Write("inst/recorder.inf", "\n\nbeta\n");
    testing::internal::CaptureStderr();
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\recorder");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plugin.IndexOfMethod("alpha"), 0);
}

TEST_F(FallbackLoad, FoundNowhereSaysWhereItLooked) {
    testing::internal::CaptureStderr();
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\absent");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(plugin.Loaded());
    // The reason after the colon is the loader's own wording, so the test looks for the parts
    // around it: the name as given, then the fallback folder with its origin.
    EXPECT_NE(err.find("quorin: cannot load plug-in 'plugins\\absent': "), std::string::npos);
    EXPECT_NE(err.find("; not in " + (dir / "inst").string() + " (the installation) either\n"),
              std::string::npos)
        << err;
}

// A misspelt plug-in is told with the name meant, in the project's spelling, from the demo's
// plug-in folder or a fallback folder; a name like none gets no hint.
TEST_F(FallbackLoad, AMisspeltPluginIsToldWithTheNameMeant) {
    // Lies in the fallback folder alone, so the "stagehnad" row shows that hints are drawn from
    // there too. The file can be empty because hints compare names.
    dir.Write("inst/stagehand.so", "");
    // One letter missing ("recordr"), one too many ("RECORDER2") or two swapped ("stagehnad")
    // still gives a hint, whatever the letter case. "record", two letters short, gives none. The
    // hint repeats the folder and the kind of slash the project used.
    const struct {
        const char* named;
        const char* hint;
    } cases[] = {
        {"plugins\\recordr", "; did you mean 'plugins\\recorder'?"},
        {"plugins/RECORDER2", "; did you mean 'plugins/recorder'?"},
        {"plugins\\record", ""},
        {"plugins\\Recordr", "; did you mean 'plugins\\recorder'?"},
        {"plugins\\stagehnad", "; did you mean 'plugins\\stagehand'?"},
        {"plugins\\absent", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(PluginNameHint(c.named, PluginFallbacks()), c.hint);
    }
    // The same hint must also reach the user through a real load, at the very end of the message,
    // after the list of folders searched.
    testing::internal::CaptureStderr();
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\recordr");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" either; did you mean 'plugins\\recorder'?\n"), std::string::npos) << err;
}

TEST_F(FallbackLoad, MissingMethodListBesideTheFallbackIsFatal2) {
    // Only the library moves. Its list stays behind in plugins/, and since a list is taken from
    // beside the library in use, the load must still fail with 2.
    fs::rename(dir / "plugins/recorder.so", dir / "inst/recorder.so");
    TPlugin plugin;
    // Captured and thrown away, to keep the notice about the fallback folder out of the test
    // output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(IOErrorOf([&] { plugin.LoadLibraryFile("plugins\\recorder"); }), 2);
    testing::internal::GetCapturedStderr();
}

} // namespace
