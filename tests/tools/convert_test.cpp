// --convert, in process: both directions, the file left in place on a refusal, and what the
// other form cannot hold said.
#include "common/message.h"
#include "player/core/project_toml.h"
#include "player/tools/convert.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they stand, so comparisons are byte for byte. A file that cannot
// be opened gives an empty string.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// This must be spelled exactly as the converter writes a .dmo, because the round trip compares its
// output with this text byte for byte.
const char* const kDmo = "version2\n1\n0\n0\nSelectPlugin prismlawn\n\n\nplugins\\\n\nCube Field\n"
                         "1\nbackground\n0\n0\n-1\ncubes draw 16\n0\n3200\n"
                         "main\n-1\n0\n0\n160\n1600\ncubes\n0\ncubes\nprismlawn\n";

class Convert : public ::testing::Test {
protected:
    // The tests use bare file names, so the working directory has to be the temporary folder
    // before any of them runs.
    Convert() {
        dir.Chdir();
        SetMessageSink([this](const std::string& text, const std::string&) { said += text; });
    }
    // The sink holds `this`, so it is replaced here, while `said` still exists; a later message
    // would otherwise append to a destroyed string.
    ~Convert() override { SetMessageSink({}); }
    testing_support::TempDir dir;
    std::string said;
};

TEST_F(Convert, BothWaysGiveTheFileBack) {
    dir.Write("demo.dmo", kDmo);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertProjectFile("demo.dmo", "demo.toml", false), 0);
    EXPECT_EQ(ConvertProjectFile("demo.toml", "again.dmo", false), 0);
    // Fetched only to end the capture; the text itself is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "demo.toml written from demo.dmo\nagain.dmo written from demo.toml\n");
    EXPECT_EQ(Contents(dir / "again.dmo"), kDmo);
    // The byte comparison covers only the round trip; this one shows that the TOML on its own
    // reads as the same project.
    EXPECT_EQ(ReadAnyProject("demo.toml"), ReadAnyProject("demo.dmo"));
    // No temporary file is left beside them.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) {
        ++files;
    }
    // demo.dmo, demo.toml and again.dmo.
    EXPECT_EQ(files, 3u);
}

TEST_F(Convert, AnExistingTargetIsKeptUnlessForced) {
    dir.Write("demo.dmo", kDmo);
    dir.Write("demo.toml", "# mine\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertProjectFile("demo.dmo", "demo.toml", false), kConvertTargetExists);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("demo.toml exists and is kept; give --force to replace it"),
              std::string::npos)
        << err;
    EXPECT_EQ(Contents(dir / "demo.toml"), "# mine\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertProjectFile("demo.dmo", "demo.toml", true), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadAnyProject("demo.toml"), ReadAnyProject("demo.dmo"));
}

TEST_F(Convert, ReadingErrorsAndLossesAreTold) {
    testing::internal::CaptureStderr();
    // Nothing has been written yet, so the source is missing.
    EXPECT_EQ(ConvertProjectFile("demo.dmo", "demo.toml", false), 2);
    // The misspelt key stands on the second line, hence the "demo.toml:2:" expected below.
    dir.Write("demo.toml", "title = 'T'\ntitel = 'U'\n");
    EXPECT_EQ(ConvertProjectFile("demo.toml", "demo.dmo", false), kMalformedProject);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("demo.toml:2: unknown key 'titel'; did you mean 'title'?"),
              std::string::npos)
        << err;
    // The failed read must leave no target, and the next conversion, which is not forced, also
    // relies on demo.dmo being absent.
    EXPECT_FALSE(fs::exists(dir / "demo.dmo"));

    dir.Write("demo.toml", "# a comment\ntitle = 'T'\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertProjectFile("demo.toml", "demo.dmo", false), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "demo.dmo holds no comments: those of demo.toml are not carried over"),
              std::string::npos);
}

} // namespace
