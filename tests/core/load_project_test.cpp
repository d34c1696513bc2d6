/*
 * Loads small project files from a scratch folder into a TDemo and checks the resulting fields,
 * the plug-in calls in their order and the loading screens drawn on the way. Plug-in calls are
 * read back from the recorder's log through LogOf, and screens from the progress values gathered
 * in `bars`. LoadProject takes in the whole file and runs its data stack, while ReadSettings stops
 * after the header.
 */
#include "player/core/demo.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

namespace {

// The cube-field project of the file-format documentation, with the recorder standing in for
// the cube field plug-in.
const char* const kWorkedExample = "version2\n"
                                   "1\n0\n0\nSelectPlugin prismlawn\n\n\nplugins\\\n\nCube Field\n"
                                   "1\n"
                                   "background\n0\n0\n-1\ncubes draw 16\n0\n3200\n"
                                   "main\n-1\n0\n0\n160\n1600\ncubes\n"
                                   "0\ncubes\nrecorder\n";

class LoadProject : public DemoFolderTest {
protected:
    // Hooked up before any load, because the first screen, at progress 0, is drawn at the start of
    // LoadProject.
    LoadProject() {
        demo.Platform.DrawLoadingScreen = [this](int32_t progress) { bars.push_back(progress); };
    }
    TDemo demo;
    std::vector<int32_t> bars; // the progress of every loading screen drawn
};

TEST_F(LoadProject, WorkedExampleWithAndWithoutVersionLine) {
    for (bool withVersion : {true, false}) {
        // The 9 is the length of "version2\n", so the second round starts at the header flag.
        const std::string text =
            withVersion ? kWorkedExample : std::string(kWorkedExample).substr(9);
        dir.Write("demo.dmo", text);
        // A new demo for each round, so nothing left by the first load can satisfy the checks of
        // the second.
        TDemo loaded;
        loaded.LoadProject("demo.dmo");
        SCOPED_TRACE(withVersion ? "with version line" : "without version line");
        EXPECT_TRUE(loaded.ProjectLoaded);
        EXPECT_TRUE(loaded.HeaderFlag);
        EXPECT_EQ(loaded.Title, "Cube Field");
        EXPECT_EQ(loaded.PluginPath, "plugins\\");
        EXPECT_EQ(loaded.DataStack, std::vector<std::string>{"SelectPlugin prismlawn"});
        ASSERT_EQ(loaded.Layers->Count(), 1);
        EXPECT_EQ(loaded.Layers->Items(0).LayerName, "background");
        EXPECT_EQ(loaded.Layers->Items(0).Content()[0], "cubes draw 16");
        EXPECT_EQ(loaded.Layers->Items(1).Blocks()[0].StartPos, 160);
        EXPECT_EQ(loaded.Layers->Items(1).BlockContent()[0], "cubes");
        ASSERT_EQ(loaded.Instances->IndexOf("cubes"), 0);
        EXPECT_TRUE(loaded.Instances->Items(0).Plugin.Loaded());
        // This value comes from running the stack line "SelectPlugin prismlawn", so it shows that
        // the stack was executed and not merely stored.
        EXPECT_EQ(loaded.SelectedPlugin, "prismlawn");
    }
}

TEST_F(LoadProject, OrderOfWorkAndLoadingScreens) {
    // The 3 is the last stack index, so four lines run, each made of instance, method and
    // argument: "rec alpha s0" becomes ExecuteDLL(alpha), then alpha(s0). Progress after line i is
    // i * 100 / 3, which gives 0, 33, 67 and 100.
    dir.Write("demo.dmo", "0\n3\n0\nrec alpha s0\nrec alpha s1\nrec alpha s2\nrec alpha s3\n"
                          "\n\nplugins\\\n\nT\n"
                          "-1\n"
                          "1\nrec\nrecorder\nrec2\nrecorder\n");
    int fonts = 0;
    demo.Platform.CreateTextFont = [&fonts] { ++fonts; };
    demo.LoadProject("demo.dmo");
    EXPECT_EQ(LogOf("recorder"), "InitDLL(0)\nInitDLL(0)\n"
                                 "ExecuteDLL(alpha)\nalpha(s0)\nExecuteDLL(alpha)\nalpha(s1)\n"
                                 "ExecuteDLL(alpha)\nalpha(s2)\nExecuteDLL(alpha)\nalpha(s3)\n");
    // Header (0, 25), instances (60), start-up lines (80), sound (100), then one screen before
    // each data-stack line showing the progress after the previous one, then 100.
    EXPECT_EQ(bars, (std::vector<int32_t>{0, 25, 60, 80, 100, 100, 0, 33, 67, 100}));
    EXPECT_EQ(fonts, 4);
    EXPECT_TRUE(demo.Music->Initialized());
}

TEST_F(LoadProject, InitLinesGoToAnInstanceNamedInit) {
    // No data stack here (-1), so the ExecuteDLL calls come from the instance named Init: one for
    // each instance name, its own included, after both InitDLL calls. The test above has no such
    // instance and no such calls.
    dir.Write("demo.dmo", "0\n-1\n0\n\n\nplugins\\\n\nT\n0\nL\n-1\n-1\n-1\n"
                          "1\nInit\nrecorder\nother\nrecorder\n");
    demo.LoadProject("demo.dmo");
    EXPECT_EQ(LogOf("recorder"), "InitDLL(0)\nInitDLL(0)\nExecuteDLL(Init)\nExecuteDLL(other)\n");
}

TEST_F(LoadProject, SingleStackLineLeavesTheBarEmptyUntilTheEnd) {
    dir.Write("demo.dmo", "0\n0\n0\nExit\n\n\n\n\n\n");
    demo.LoadProject("demo.dmo");
    // One stack line adds two screens: one before it, still at the 100 left by the sound step, and
    // the closing 100. Exit sets ExitRequested, yet the load runs to its end.
    EXPECT_EQ(bars, (std::vector<int32_t>{0, 25, 60, 80, 100, 100, 100}));
    EXPECT_TRUE(demo.ExitRequested);
    EXPECT_EQ(demo.StackLast, 0);
}

TEST_F(LoadProject, ProgressOfEightStackLinesRoundsHalfToEven) {
    std::string text = "0\n8\n0\n";
    for (int i = 0; i <= 8; ++i) {
        text += "line\n";
    }
    dir.Write("demo.dmo", text + "\n\n\n\n\n");
    demo.LoadProject("demo.dmo");
    ASSERT_GE(bars.size(), 8u);
    EXPECT_EQ(bars[6], 0);
    EXPECT_EQ(bars[7], 12); // 12.5 to even
    EXPECT_EQ(bars[8], 25);
    EXPECT_EQ(bars[9], 38); // 37.5 to even
}

TEST_F(LoadProject, ReadSettingsKeepsHeaderButNoStack) {
    dir.Write("demo.dmo", kWorkedExample);
    demo.ReadSettings("demo.dmo");
    EXPECT_EQ(demo.Title, "Cube Field");
    EXPECT_EQ(demo.Instances->PluginPath(), "plugins\\");
    EXPECT_FALSE(demo.StackUsed);
    EXPECT_EQ(demo.DataStack[0], "");
    // Progress stays at the value reached after the header, and layer 0 is still the one a new
    // TDemo starts with.
    EXPECT_EQ(demo.Progress, 25);
    EXPECT_EQ(demo.Layers->Items(0).LayerName, "Untitled");
}

TEST_F(LoadProject, MissingProjectIsFatal2) {
    EXPECT_EQ(IOErrorOf([&] { demo.ReadSettings("demo.dmo"); }), 2);
}

TEST_F(LoadProject, FileEndingAfterTheHeader) {
    // The text stops inside the title, without a line break. The title is still taken, and the
    // absent sections act as one unnamed layer and one unnamed instance.
    dir.Write("demo.dmo", "1\n-1\n0\n\n\nplugins\\\n\nShort");
    demo.LoadProject("demo.dmo");
    EXPECT_EQ(demo.Title, "Short");
    ASSERT_EQ(demo.Layers->Count(), 0);
    EXPECT_EQ(demo.Layers->Items(0).LayerName, "");
    EXPECT_EQ(demo.Instances->Items(0).InstanceName, "");
    EXPECT_TRUE(demo.ProjectLoaded);
}

} // namespace
