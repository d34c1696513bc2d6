/*
 * Checks how TPlugin loads a shared library with its .inf method list and passes calls on to it,
 * and how TDemoInstanceCollection names such plug-ins and spreads calls over them. Most tests load
 * the recorder, which logs its calls, so comparing the text from LogOf checks arguments and order
 * together. A library that cannot be loaded is reported on stderr and leaves a plug-in whose calls
 * do nothing, whereas an unreadable method list throws a TIOError.
 */
#include "player/core/instances.h"
#include "player/core/plugin.h"
#include "player/core/project.h"
#include "player/core/text_file.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using PluginHost = DemoFolderTest;

TEST_F(PluginHost, LoadsEntriesAndMethodList) {
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\recorder");
    ASSERT_TRUE(plugin.Loaded());
    // The name stays as it was given, backslash included, although the file is found under a path
    // with a slash.
    EXPECT_EQ(plugin.Name(), "plugins\\recorder");
    EXPECT_TRUE(plugin.HasExecute() && plugin.HasInit() && plugin.HasFree() &&
                plugin.HasSetTime() && plugin.HasBlockInfo());
    EXPECT_EQ(plugin.IndexOfMethod("alpha"), 0);
    EXPECT_EQ(plugin.IndexOfMethod("draw2"), 3);
    EXPECT_EQ(plugin.IndexOfMethod("gamma"), -1);

    // Each call must reach the export of its own kind with the text unchanged; the log compared
    // below would show a swapped entry or a changed argument.
    plugin.Init("7");
    plugin.Execute("alpha");
    plugin.SetTime("-40");
    plugin.GetBlockInfo("100,1000,1000");
    plugin.CallMethod("beta", "1,2");
    plugin.CallMethod("gamma", "x"); // not listed: nothing
    EXPECT_EQ(LogOf("recorder"), "InitDLL(7)\nExecuteDLL(alpha)\nsetTimeDLL(-40)\n"
                                 "getBlockInfo(100,1000,1000)\nbeta(1,2)\n");
}

TEST_F(PluginHost, MethodListRules) {
    // Two ignored lines; empty lines and a line of one space skipped; two spaces kept as a name;
    // a leading space keeps the name whole (and finds no export); duplicates fill two entries.
    InstallPlugin("recorder", "listed",
                  "alpha\nbeta\n\nalpha\n \n  \n draw\n\r\nbeta\nalpha\ndraw2");
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins/listed");
    ASSERT_TRUE(plugin.Loaded());
    // The first "alpha" and "beta" are the two ignored lines, so entry 0 is the second "alpha".
    // The line holding just a carriage return counts as empty, and "draw2" is taken although no
    // line break ends it. Index 6 lies past the list and reads as an empty name.
    const char* expected[] = {"alpha", "  ", " draw", "beta", "alpha", "draw2", ""};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(plugin.Method(i).MethodName, expected[i]) << "entry " << i;
    }
    EXPECT_NE(plugin.Method(0).Address, nullptr);
    EXPECT_EQ(plugin.Method(1).Address, nullptr);
    EXPECT_EQ(plugin.Method(2).Address, nullptr);
    // With "alpha" in entries 0 and 4 the search returns the first. Looking for "draw" matches
    // neither " draw" nor "draw2", since names are compared whole and untrimmed.
    EXPECT_EQ(plugin.IndexOfMethod("alpha"), 0);
    EXPECT_EQ(plugin.IndexOfMethod("draw"), -1);
}

TEST_F(PluginHost, OnlyTheIgnoredLinesGiveAnEmptyTable) {
    // Both lines look like method names but are dropped for their position. The library still
    // counts as loaded, with an empty name in entry 0.
    InstallPlugin("recorder", "bare", "first\nsecond\n");
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\bare");
    EXPECT_TRUE(plugin.Loaded());
    EXPECT_EQ(plugin.Method(0).MethodName, "");
    EXPECT_EQ(plugin.IndexOfMethod("alpha"), -1);
}

TEST_F(PluginHost, TableStopsAtTwentyOneMethods) {
    std::string list = "x\ny\n";
    // After the two ignored lines come m0 to m24. Entries 0 to 20 take m0 to m20; m21 is the first
    // name without room and is reported on stderr, while the load goes on.
    for (int i = 0; i < 25; ++i) {
        list += "m" + std::to_string(i) + "\n";
    }
    InstallPlugin("recorder", "many", list);
    TPlugin plugin;
    testing::internal::CaptureStderr();
    plugin.LoadLibraryFile("plugins\\many");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plugin.Method(20).MethodName, "m20");
    EXPECT_EQ(plugin.IndexOfMethod("m21"), -1);
    EXPECT_NE(err.find("'m21' is ignored"), std::string::npos) << err;
}

TEST_F(PluginHost, MethodMatchesByNameOnlyNotByInstanceName) {
    // An instance named "draw" must still reach draw2 when asked for it.
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\recorder");
    // The ID is a prefix of the method asked for, so a lookup that took the ID into account could
    // stop at the wrong entry.
    plugin.SetID("draw");
    EXPECT_EQ(plugin.IndexOfMethod("draw2"), 3);
    plugin.CallMethod("draw2", "5");
    EXPECT_EQ(LogOf("recorder"), "draw2(5)\n");
}

TEST_F(PluginHost, MissingEntriesAreSkipped) {
    InstallPlugin("partial", "partial");
    TPlugin plugin;
    plugin.LoadLibraryFile("plugins\\partial");
    ASSERT_TRUE(plugin.Loaded());
    EXPECT_FALSE(plugin.HasInit());
    EXPECT_FALSE(plugin.HasExecute());
    // The partial library exports setTimeDLL and alpha but none of the entries behind these three
    // calls, so they must return without a trace. That leaves two lines in the log.
    plugin.Init("1");
    plugin.Execute("alpha");
    plugin.GetBlockInfo("1,2,3");
    plugin.SetTime("5");
    plugin.CallMethod("missing", "x");
    plugin.CallMethod("alpha", "y");
    EXPECT_EQ(LogOf("partial"), "setTimeDLL(5)\nalpha(y)\n");
}

TEST_F(PluginHost, LibraryThatFailsToLoadStaysSilentlyUnloaded) {
    dir.Write("plugins/broken.so", "not a library");
    // The method list is there, so the failure comes from the library alone.
    dir.Write("plugins/broken.inf", "\n\nalpha\n");
    TPlugin plugin;
    testing::internal::CaptureStderr();
    plugin.LoadLibraryFile("plugins\\broken");
    plugin.LoadLibraryFile("plugins\\absent");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(plugin.Loaded());
    // The name stays empty after a failed load, which is how the two attempts above leave the
    // plug-in.
    EXPECT_EQ(plugin.Name(), "");
    plugin.CallMethod("alpha", "x"); // does nothing, does not crash
    EXPECT_NE(err.find("quorin: cannot load plug-in 'plugins\\broken'"), std::string::npos) << err;
}

TEST_F(PluginHost, MissingMethodListIsFatal2) {
    // The library itself is present. Without its list the load throws instead of reporting to
    // stderr, and the plug-in must be left unloaded.
    std::filesystem::remove(dir / "plugins" / "recorder.inf");
    TPlugin plugin;
    EXPECT_EQ(IOErrorOf([&] { plugin.LoadLibraryFile("plugins\\recorder"); }), 2);
    EXPECT_FALSE(plugin.Loaded());
}

TEST_F(PluginHost, DllNamesMapToSharedObjects) {
    TPlugin plugin;
    InstallPlugin("recorder", "named", "\n\nbeta\n");
    // The list now carries the full name from the project plus .inf, while the library is
    // named.so. The load below must pair the two, and also find the folder plugins under the name
    // PLUGINS.
    std::filesystem::rename(dir / "plugins" / "named.inf", dir / "plugins" / "named.dll.inf");
    plugin.LoadLibraryFile("PLUGINS\\named.dll");
    ASSERT_TRUE(plugin.Loaded());
    EXPECT_EQ(plugin.IndexOfMethod("beta"), 0);
}

// A hostile demo folder: a FIFO or a link to a device where a library or a method list should
// be is refused at once (no wait in open, no endless read).
TEST_F(PluginHost, LibrariesAndMethodListsMustBeRegularFiles) {
    // The relative path relies on the working folder being the demo folder, as the plug-in names
    // below do.
    ASSERT_EQ(::mkfifo("plugins/piped.so", 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "plugins" / "zero.so");
    TPlugin piped;
    TPlugin zero;
    testing::internal::CaptureStderr();
    piped.LoadLibraryFile("plugins\\piped");
    zero.LoadLibraryFile("plugins\\zero");
    // The whole output is compared, so each refused library gives one line and nothing else.
    // zero.so is a symbolic link, yet it is described as a device: the check looks at the link's
    // target.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorin: cannot load plug-in 'plugins\\piped': plugins/piped.so is not a file (a "
              "FIFO)\n"
              "quorin: cannot load plug-in 'plugins\\zero': plugins/zero.so is not a file (a "
              "device)\n");
    EXPECT_FALSE(piped.Loaded());
    EXPECT_FALSE(zero.Loaded());

    // The real list has to go first, since mkfifo fails on a name that exists. Unlike a refused
    // library, a refused list throws, here with code 5 where a missing list gives 2.
    std::filesystem::remove(dir / "plugins" / "recorder.inf");
    ASSERT_EQ(::mkfifo("plugins/recorder.inf", 0600), 0);
    TPlugin listed;
    // Caught by hand because the detail text is checked as well as the code.
    try {
        listed.LoadLibraryFile("plugins\\recorder");
        ADD_FAILURE() << "loaded";
    } catch (const TIOError& error) {
        EXPECT_EQ(error.Code(), 5);
        EXPECT_EQ(error.Detail(), "the method list of plug-in 'plugins\\recorder': cannot read "
                                  "plugins/recorder.inf: not a file (a FIFO)");
    }
}

// Demos may share plug-ins kept in another folder: loaded, and said once.
TEST_F(PluginHost, APluginOutsideTheDemoFolderIsLoadedAndSaid) {
    std::filesystem::create_directories(dir / "demo");
    // The working folder is what counts as the demo folder. Moving into demo/ turns plugins/ into
    // a sibling, reached through "..".
    std::filesystem::current_path(dir / "demo");
    TDemoInstanceCollection instances;
    instances.SetPluginPath("..\\plugins\\");
    testing::internal::CaptureStderr();
    instances.AddInstance("recorder", "a", "demo.dmo", 30);
    instances.AddInstance("recorder", "b", "demo.dmo", 32);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(instances.Items(0).Plugin.Loaded());
    EXPECT_EQ(err,
              "quorin: demo.dmo:30: plug-in '..\\plugins\\recorder' is loaded from outside "
              "the demo folder: " +
                  (std::filesystem::canonical(dir.Path()) / "plugins" / "recorder.so").string() +
                  "\n");
}

using Instances = DemoFolderTest;

TEST_F(Instances, PlaceholderUntilTheFirstInstance) {
    TDemoInstanceCollection instances;
    EXPECT_EQ(instances.Count(), 0);
    // Until an instance is added, slot 0 holds a placeholder whose name is empty, so a search for
    // "" finds it.
    EXPECT_EQ(instances.IndexOf(""), 0);
    instances.SetTime(5); // visits the unloaded placeholder: nothing happens
    instances.SetPluginPath("plugins\\");
    instances.AddInstance("recorder", "first");
    // The first instance overwrote the placeholder, so the highest index is still 0 and "" is
    // gone.
    EXPECT_EQ(instances.Count(), 0);
    EXPECT_EQ(instances.IndexOf(""), -1);
    EXPECT_EQ(instances.Items(0).InstanceName, "first");
    EXPECT_EQ(instances.Items(0).Plugin.ID(), "first");
    instances.AddInstance("recorder", "second");
    EXPECT_EQ(instances.Count(), 1);
    EXPECT_EQ(instances.IndexOf("second"), 1);
    EXPECT_EQ(instances.IndexOf("Second"), -1);
}

TEST_F(Instances, TwoInstancesShareOneLibraryAndBothHearEverything) {
    TDemoInstanceCollection instances;
    instances.SetPluginPath("plugins\\");
    // Set before the instances are added, because AddInstance already calls InitDLL with this
    // text. An instance added earlier would have been given 0.
    instances.SetDeviceContext("12");
    instances.AddInstance("recorder", "a");
    instances.AddInstance("recorder", "b");
    instances.AddInstance("nothing", "a"); // taken name: ignored, nothing loaded
    instances.SetTime(250);
    EXPECT_EQ(LogOf("recorder"), "InitDLL(12)\nInitDLL(12)\nsetTimeDLL(250)\nsetTimeDLL(250)\n");
    EXPECT_EQ(instances.Count(), 1);
}

TEST_F(Instances, DeviceContextIsZeroUntilSet) {
    TDemoInstanceCollection instances;
    instances.SetPluginPath("plugins/");
    instances.AddInstance("recorder", "a");
    EXPECT_EQ(LogOf("recorder"), "InitDLL(0)\n");
}

TEST_F(Instances, InstanceSectionSkipsRecordsWithAnEmptyLine) {
    TDemoInstanceCollection instances;
    instances.SetPluginPath("plugins\\");
    // The 3 is the last index, so four records of name and library follow. The second has no name
    // and the third no library; both are dropped without leaving a gap, and "more" moves up to
    // index 1.
    auto file = TTextFile::FromBytes("3\ncubes\nrecorder\n\nrecorder\nlonely\n\nmore\nrecorder\n");
    instances.AddInstances(ReadInstanceSection(*file), "");
    ASSERT_EQ(instances.Count(), 1);
    EXPECT_EQ(instances.Items(0).InstanceName, "cubes");
    EXPECT_EQ(instances.Items(1).InstanceName, "more");
    EXPECT_EQ(instances.IndexOf("lonely"), -1);
}

TEST_F(Instances, FailedLibraryLeavesAnInstanceThatDoesNothing) {
    TDemoInstanceCollection instances;
    testing::internal::CaptureStderr();
    // No plug-in path is set here, so the name carries its own folder. The instance is kept under
    // its name although the library is absent, and SetTime must pass over it.
    instances.AddInstance("plugins\\absent", "ghost");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(instances.IndexOf("ghost"), 0);
    EXPECT_FALSE(instances.Items(0).Plugin.Loaded());
    instances.SetTime(1);
}

} // namespace
