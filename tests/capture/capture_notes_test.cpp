// Plug-ins' HUD notes stay out of captured pictures: the showcase, whose models give notes,
// captured with a further plug-in that gives one too, has the very frames of the showcase
// alone. Only edit mode's on-screen display shows notes.
#include "tests/capture/capture_run_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Two copies of the staged showcase are captured with the same arguments, and only the second gets
// the further plug-in with its method list and its note. The copies must stay alike in everything
// else, or a difference between the frames would say nothing about notes.
TEST_F(CaptureRunTest, NotesOfPluginsAreNotInTheFrames) {
    const fs::path showcase = testing_support::BuildDir() / "examples" / "showcase";
    const fs::path hostcaller = testing_support::BuildDir() / "tests" / "plugins" / "hostcaller.so";
    if (!fs::exists(showcase / "plugins") || !fs::exists(hostcaller)) {
        GTEST_SKIP() << "the showcase example or the host services caller is not built";
    }
    fs::copy(showcase, dir_ / "alone", fs::copy_options::recursive);
    fs::copy(showcase, dir_ / "noted", fs::copy_options::recursive);
    fs::copy_file(hostcaller, dir_ / "noted" / "plugins" / "hostcaller.so");
    fs::copy_file(fs::path(hostcaller).replace_extension(".inf"),
                  dir_ / "noted" / "plugins" / "hostcaller.inf");
    // The edits below go into demo.toml alone, and a demo.dmo copied along with it would know
    // nothing of them.
    fs::remove(dir_ / "noted" / "demo.dmo");
    std::string project = ReadFile(dir_ / "noted" / "demo.toml");
    // Each pair is a text to find and what goes right after it: first the plug-in under the name
    // `notes`, then a layer line that calls its `note`.
    for (const auto& [after, added] : {std::pair<std::string, std::string>{
                                           "stage = \"stagehand\"\n", "notes = \"hostcaller\"\n"},
                                       {"'models loadModel data\\gem.3ds',\n",
                                        "    'notes note k:WWWWWWWWWWWWWWWWWWWWWWWW',\n"}}) {
        const size_t at = project.find(after);
        // This has to stop the test before the insert: npos plus the length wraps round to a small
        // offset, and the text would land near the start of the file unnoticed.
        ASSERT_NE(at, std::string::npos) << after;
        project.insert(at + after.size(), added);
    }
    WriteFile(dir_ / "noted" / "demo.toml", project);

    for (const char* demo : {"alone", "noted"}) {
        const testing_support::ProcessResult result =
            Run({"--capture", std::string(demo) + "-frames", "--fps", "1", "--start", "8",
                 "--duration", "2", "--size", "320x240", demo});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // Two seconds at one frame a second make two frames; the count is checked first so that the
    // comparison has pictures to work on.
    ASSERT_EQ(FramesIn(dir_ / "alone-frames").size(), 2u);
    ExpectSameFrames(dir_ / "noted-frames", dir_ / "alone-frames");
}

} // namespace
