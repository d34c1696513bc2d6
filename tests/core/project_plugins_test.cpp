// The plug-ins a project uses, read without loading them: what --bundle copies.
#include "player/core/project_plugins.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ProjectPlugins, InstancesAndSelectPluginLinesEachOnce) {
    testing_support::TempDir dir;
    dir.Chdir();
    // The data stack selects "late"; a layer selects "later" and "cubes" again; the instance
    // section names "cubes" twice and skips a record with an empty line. Nothing is loaded: no
    // library exists.
    dir.Write("demo.dmo", "version2\n1\n1\n0\nSelectPlugin late\nCreate one\n\n\nlibs\\\n\nT\n"
                          "0\nmain\n2\n0\n-1\nSelectPlugin later\nSelectPlugin cubes\nCreate two\n"
                          "0\n100\n"
                          "3\ncubes\ncubes\nstage\nstagehand\nmore\ncubes\nlonely\n\n");
    const TProjectPlugins project = ReadProjectPlugins("demo.dmo");
    EXPECT_EQ(project.PluginPath, "libs\\");
    EXPECT_EQ(project.Names, (std::vector<std::string>{"cubes", "stagehand", "late", "later"}));
}

TEST(ProjectPlugins, ReadErrorsAreTheProjectFilesOwn) {
    testing_support::TempDir dir;
    dir.Chdir();
    EXPECT_EQ(IOErrorOf([] { ReadProjectPlugins("demo.dmo"); }), 2);
    dir.Write("demo.dmo", "version2\n1\nmany\n");
    EXPECT_EQ(IOErrorOf([] { ReadProjectPlugins("demo.dmo"); }), 106);
}

} // namespace
