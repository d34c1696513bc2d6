// The Debian package as cpack makes it from the build, unpacked into a scratch root (as dpkg
// would put it under /usr) and played from there: the installation works wherever it lies.
#include "tests/install/installed_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::TempDir;

// The one .deb in `folder`, or an empty path.
fs::path DebIn(const fs::path& folder) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".deb") {
            found = entry.path();
        }
    }
    return found;
}

TEST(Package, UnpackedDebianPackagePlaysAnExample) {
    TempDir dir;
    const ProcessResult packed =
        installed::Run({QUORIN_CPACK, "-G", "DEB", "-B", (dir / "out").string(), "--config",
                        (testing_support::BuildDir() / "CPackConfig.cmake").string()},
                       dir.Path());
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    const fs::path deb = DebIn(dir / "out");
    ASSERT_FALSE(deb.empty()) << packed.out;

    const ProcessResult fields = installed::Run(
        {"dpkg-deb", "--field", deb.string(), "Package", "Version", "Depends"}, dir.Path());
    ASSERT_EQ(fields.exitCode, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: quorin\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 1.0\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libsdl2-mixer"), std::string::npos) << fields.out;

    const fs::path root = dir / "root";
    const ProcessResult unpacked =
        installed::Run({"dpkg-deb", "-x", deb.string(), root.string()}, dir.Path());
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    const fs::path usr = root / "usr";
    for (const char* file :
         {"include/quorin/quorin_plugin.h", "lib/cmake/Quorin/QuorinConfig.cmake",
          "share/man/man1/QuorinPlayerSmall.1"}) {
        EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    }

    // The showcase uses all three plug-ins; the player finds them beside itself, under root.
    std::string err;
    const std::vector<testing_support::Picture> frames =
        installed::Capture(usr / "bin/QuorinPlayerSmall", usr / "share/quorin/examples/showcase",
                           dir / "frames", 10, 1, err);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(testing_support::DistinctColours(frames[0]), 200u);
    const auto fallbacks = installed::Fallbacks(err);
    EXPECT_EQ(fallbacks.size(), 3u) << err;
    for (const char* plugin : {"meshvault", "prismlawn", "stagehand"}) {
        EXPECT_EQ(fallbacks.at(std::string("plugins\\") + plugin),
                  (usr / "lib/quorin/plugins" / plugin).string() + ".so from the installation");
    }
    EXPECT_EQ(installed::DiagnosticLines(err).size(), 3u) << err;
}

} // namespace
