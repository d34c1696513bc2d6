// The project file read as plain data: every value with its line, nothing run, nothing loaded;
// and a demo built from what is read.
#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/project.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The cube-field project of the file-format documentation, with the recorder standing in for
// the cube field plug-in (lines numbered as in the documentation).
const char* const kWorkedExample = "version2\n"
                                   "1\n0\n0\nSelectPlugin prismlawn\n\n\nplugins/\n\nCube Field\n"
                                   "1\n"
                                   "background\n0\n0\n-1\ncubes draw 16\n0\n3200\n"
                                   "main\n-1\n0\n0\n160\n1600\ncubes\n"
                                   "0\ncubes\nrecorder\n";

class ProjectReader : public DemoFolderTest {};

TEST_F(ProjectReader, WorkedExampleWithEveryLine) {
    dir.Write("demo.dmo", kWorkedExample);
    const TProject project = ReadProject("demo.dmo");
    EXPECT_EQ(project.File, "demo.dmo");
    EXPECT_TRUE(project.HeaderFlag);
    ASSERT_EQ(project.DataStack.size(), 1u);
    EXPECT_EQ(project.DataStack[0].Text, "SelectPlugin prismlawn");
    EXPECT_EQ(project.DataStack[0].Line, 5);
    EXPECT_EQ(project.PluginPath, "plugins/");
    EXPECT_EQ(project.Title, "Cube Field");
    ASSERT_EQ(project.Layers.size(), 2u);
    const TProjectLayer& background = project.Layers[0];
    EXPECT_EQ(background.Name, "background");
    EXPECT_EQ(background.Line, 12);
    ASSERT_EQ(background.Content.size(), 1u);
    EXPECT_EQ(background.Content[0].Text, "cubes draw 16");
    EXPECT_EQ(background.Content[0].Line, 16);
    ASSERT_EQ(background.Blocks.size(), 1u);
    EXPECT_EQ(background.Blocks[0].EndPos, 3200);
    EXPECT_EQ(background.Blocks[0].Line, 17);
    EXPECT_TRUE(background.BlockContent.empty()); // a count of -1: no entry at all
    const TProjectLayer& main = project.Layers[1];
    EXPECT_TRUE(main.Content.empty());
    EXPECT_EQ(main.Blocks[0].StartPos, 160);
    EXPECT_EQ(main.Blocks[0].Line, 23);
    EXPECT_EQ(main.BlockContent[0].Text, "cubes");
    EXPECT_EQ(main.BlockContent[0].Line, 25);
    ASSERT_EQ(project.Instances.size(), 1u);
    EXPECT_EQ(project.Instances[0].Name, "cubes");
    EXPECT_EQ(project.Instances[0].Line, 27);
    EXPECT_EQ(project.Instances[0].Plugin, "recorder");
    EXPECT_EQ(project.Instances[0].PluginLine, 28);
    EXPECT_EQ(project.FirstUnreadLine, 0);
}

TEST_F(ProjectReader, ReadingLoadsNoLibraryAndRunsNothing) {
    dir.Write("demo.dmo", kWorkedExample);
    ReadProject("demo.dmo");
    const std::string library = (dir / "plugins" / "recorder.so").string();
    EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(LogOf("recorder"), "");
}

TEST_F(ProjectReader, CountsEndsAndWhatFollows) {
    struct Case {
        const char* what;
        const char* text;
        size_t stack, layers, content, blocks, instances;
        int32_t unread, firstUnread;
    };
    const Case cases[] = {
        {"nothing counted", "0\n-1\n0\n\n\n\n\nT\n-1\n-1\n", 0, 0, 0, 0, 0, 0, 0},
        {"ends after the header", "0\n-1\n0\n\n\n\n\nT\n", 0, 1, 1, 1, 1, 0, 0},
        {"a count of 0 is one entry", "0\n0\n0\nx\n\n\n\n\nT\n0\nL\n0\n0\n-1\n\n5\n9\n0\n\n\n", 1,
         1, 1, 1, 1, 0, 0},
        {"lines after the instances", "0\n-1\n0\n\n\n\n\nT\n-1\n-1\n\nstray\n\nmore\n", 0, 0, 0, 0,
         0, 2, 12},
        {"a huge count stops at the end", "0\n2147483647\n0\nonly\n", 1, 1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("demo.dmo", c.text);
        const TProject project = ReadProject("demo.dmo");
        EXPECT_EQ(project.DataStack.size(), c.stack);
        ASSERT_EQ(project.Layers.size(), c.layers);
        if (c.layers > 0) {
            EXPECT_EQ(project.Layers[0].Content.size(), c.content);
            EXPECT_EQ(project.Layers[0].Blocks.size(), c.blocks);
        }
        EXPECT_EQ(project.Instances.size(), c.instances);
        EXPECT_EQ(project.UnreadLines, c.unread);
        EXPECT_EQ(project.FirstUnreadLine, c.firstUnread);
    }
}

TEST_F(ProjectReader, FatalErrorsKeepTheirNumbersAndPlaces) {
    EXPECT_EQ(IOErrorOf([] { ReadProject("demo.dmo"); }), 2);
    dir.Write("demo.dmo", "0\n-1\n0\n\n\n\n\nT\n0\nintro\n0\nzero\n");
    try {
        ReadProject("demo.dmo");
        ADD_FAILURE() << "read";
    } catch (const TIOError& error) {
        EXPECT_EQ(error.Code(), 106);
        EXPECT_EQ(error.Detail(), "demo.dmo:12: expected a whole number (the last index of the "
                                  "blocks of layer 'intro', whose record begins on line 10), "
                                  "found \"zero\"");
    }
}

// The demo built from a project has what the project has, behind its placeholders, with layer 0
// made by the demo itself.
TEST_F(ProjectReader, DemoBuiltFromTheProject) {
    TDemo empty;
    ASSERT_EQ(empty.Layers->Count(), 0);
    EXPECT_EQ(empty.Layers->Items(0).LayerName, "Untitled");

    dir.Write("demo.dmo", kWorkedExample);
    const TProject project = ReadProject("demo.dmo");
    TDemo demo;
    demo.Build(project);
    EXPECT_EQ(demo.DataStack, std::vector<std::string>{"SelectPlugin prismlawn"});
    EXPECT_EQ(demo.DataStackLines, std::vector<int32_t>{5});
    EXPECT_EQ(demo.Instances->PluginPath(), "plugins/");
    ASSERT_EQ(demo.Layers->Count(), 1);
    EXPECT_EQ(demo.Layers->IndexOf("background"), 0);
    EXPECT_EQ(demo.Layers->IndexOf("main"), 1);
    EXPECT_EQ(demo.Layers->Items(0).ContentLine(0), 16);
    EXPECT_EQ(demo.Layers->Items(0).BlockContent()[0], ""); // the placeholder
    EXPECT_EQ(demo.Layers->Items(1).BlockLine(0), 23);
    ASSERT_EQ(demo.Instances->IndexOf("cubes"), 0);
    EXPECT_TRUE(demo.Instances->Items(0).Plugin.Loaded());
}

// Every demo.dmo of the source tree and of the examples the build staged (written there from
// their demo.toml): the examples, the starter demo, the fuzz seeds (which may be damaged on
// purpose: a malformed number is all they may throw).
TEST(ProjectFiles, EveryProjectOfTheTreeReadsWithItsLines) {
    std::vector<fs::path> files;
    const fs::path source = testing_support::SourceDir();
    for (const fs::path& folder : {source / "examples", source / "player/starter",
                                   source / "fuzz/seeds/project",
                                   testing_support::BuildDir() / "examples"}) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".dmo") {
                files.push_back(entry.path());
            }
        }
    }
    ASSERT_GE(files.size(), 5u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        TProject project;
        try {
            project = ReadProject(file.string());
        } catch (const TIOError& error) {
            EXPECT_EQ(error.Code(), 106);
            EXPECT_NE(file.string().find("seeds"), std::string::npos) << error.Detail();
            continue;
        }
        int32_t last = 0;
        // Every entry stands on its own line, after the one before.
        auto next = [&last](int32_t line) {
            EXPECT_GT(line, last);
            last = line;
        };
        for (const TProjectLine& line : project.DataStack) {
            next(line.Line);
        }
        for (const TProjectLayer& layer : project.Layers) {
            next(layer.Line);
            for (const TProjectLine& line : layer.Content) {
                next(line.Line);
            }
            for (const TProjectBlock& block : layer.Blocks) {
                next(block.Line);
            }
            for (const TProjectLine& line : layer.BlockContent) {
                next(line.Line);
            }
        }
        for (const TProjectInstance& instance : project.Instances) {
            next(instance.Line);
            EXPECT_EQ(instance.PluginLine, instance.Line + 1);
        }
    }
}

} // namespace

namespace {

// A check runs each layer once where each of its blocks is first reached by a frame, with the
// time set there, so that what a plug-in says of its arguments is told with the line at once.
TEST_F(ProjectReader, LayersRunOnceAtTheStartOfEachBlock) {
    InstallPlugin("hostcaller", "hostcaller");
    ForgetHostReports();
    // Layer "a": blocks from 0 (first reached at 40 ticks, 250 ms), 150..155 (no frame stands
    // on it) and 300 (1875 ms). Layer "quiet" has no block. Layer "c" reports on line 30.
    dir.Write("demo.dmo", "0\n-1\n0\n\n\nplugins/\n\nT\n"
                          "2\n"
                          "a\n0\n2\n-1\nh probe x\n0\n100\n150\n155\n300\n400\n"
                          "quiet\n0\n-1\n-1\nh probe never\n"
                          "c\n0\n0\n-1\nh report bad\n1000\n2000\n"
                          "0\nh\nhostcaller\n");
    TDemo demo;
    demo.LoadProject("demo.dmo");
    ClearLog("hostcaller");
    const uint64_t said = DiagnosticCount();
    demo.RunLayersAtTheirBlocks();
    EXPECT_EQ(LogOf("hostcaller"), "probe(x) t=250 frame=0 size=800x600 kind=0 version=2\n"
                                   "probe(x) t=1875 frame=0 size=800x600 kind=0 version=2\n");
    ASSERT_EQ(DiagnosticCount(), said + 1);
    EXPECT_EQ(RecentDiagnostics().back(), "quorin: demo.dmo:30: hostcaller: bad");
}

} // namespace
