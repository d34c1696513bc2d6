// Quorin installed with cmake --install, used as its users use it: the layout under the prefix;
// the plug-in template built out of tree against the installed CMake package and played by the
// installed player; a C plug-in built with the package and with pkg-config; a new demo that
// plays at once with the installed plug-ins and, bundled, with its own.
#include "tests/install/installed_run.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using installed::Prefix;
using testing_support::Picture;
using testing_support::ReadFile;
using testing_support::TempDir;

fs::path Player() {
    return Prefix() / "bin" / "QuorinPlayerSmall";
}

fs::path InstalledPlugins() {
    return Prefix() / "lib" / "quorin" / "plugins";
}

// Configures and builds the CMake project in `source` into `build` against the installation.
void BuildAgainstInstallation(const fs::path& source, const fs::path& build) {
    const testing_support::ProcessResult configure =
        installed::Run({QUORIN_CMAKE, "-S", source.string(), "-B", build.string(), "-G", "Ninja",
                        "-DCMAKE_PREFIX_PATH=" + Prefix().string()},
                       source);
    ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
    const testing_support::ProcessResult make =
        installed::Run({QUORIN_CMAKE, "--build", build.string()}, source);
    ASSERT_EQ(make.exitCode, 0) << make.out << make.err;
}

// The third line of a method list on: the method names.
std::string ListedMethods(const fs::path& methodList) {
    const std::string text = ReadFile(methodList);
    size_t start = 0;
    for (int line = 0; line < 2 && start != std::string::npos; ++line) {
        start = text.find('\n', start);
        start = start == std::string::npos ? start : start + 1;
    }
    return start == std::string::npos ? "" : text.substr(start);
}

// The library at `path` exports each of `exported` and none of `hidden`.
void ExpectExports(const fs::path& path, const std::vector<std::string>& exported,
                   const std::vector<std::string>& hidden) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const std::string& name : exported) {
        EXPECT_NE(::dlsym(library, name.c_str()), nullptr) << path << " should export " << name;
    }
    for (const std::string& name : hidden) {
        EXPECT_EQ(::dlsym(library, name.c_str()), nullptr) << path << " should hide " << name;
    }
    ::dlclose(library);
}

TEST(Installed, LaysOutPlayerPluginsSdkExamplesAndDocuments) {
    for (const char* file : {"bin/QuorinPlayerSmall",
                             "lib/quorin/plugins/meshvault.so",
                             "lib/quorin/plugins/meshvault.inf",
                             "lib/quorin/plugins/prismlawn.so",
                             "lib/quorin/plugins/prismlawn.inf",
                             "lib/quorin/plugins/stagehand.so",
                             "lib/quorin/plugins/stagehand.inf",
                             "include/quorin/quorin_plugin.h",
                             "lib/cmake/Quorin/QuorinConfig.cmake",
                             "lib/cmake/Quorin/QuorinConfigVersion.cmake",
                             "lib/cmake/Quorin/QuorinPlugin.cmake",
                             "lib/cmake/Quorin/QuorinMethodList.cmake",
                             "lib/pkgconfig/quorin.pc",
                             "share/quorin/examples/cubefield/demo.toml",
                             "share/quorin/examples/cubefield/music.mp3",
                             "share/quorin/examples/showcase/data/crate.3ds",
                             "share/quorin/examples/plugin-template/CMakeLists.txt",
                             "share/quorin/examples/plugin-template/aurora.cpp",
                             "share/quorin/examples/plugin-template/demo/demo.toml",
                             "share/doc/quorin/README.md",
                             "share/doc/quorin/stagehand/README.md",
                             "share/man/man1/QuorinPlayerSmall.1"}) {
        EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
    }
    // The installed examples take the installed plug-ins: no binaries under share/.
    for (const auto& entry : fs::recursive_directory_iterator(Prefix() / "share")) {
        EXPECT_NE(entry.path().extension(), ".so") << entry.path();
    }
    // Nothing refers to the build or the sources: the installation works wherever it is.
    for (const char* file : {"lib/pkgconfig/quorin.pc", "lib/cmake/Quorin/QuorinConfig.cmake",
                             "lib/cmake/Quorin/QuorinTargets.cmake"}) {
        const std::string text = ReadFile(Prefix() / file);
        EXPECT_EQ(text.find(testing_support::BuildDir().string()), std::string::npos) << file;
        EXPECT_EQ(text.find(testing_support::SourceDir().string()), std::string::npos) << file;
    }
}

TEST(Installed, TemplateBuiltOutOfTreePlaysWithTheInstalledPlayer) {
    TempDir dir;
    // As an author starts: a copy of the installed template, built against the installation.
    const fs::path source = dir / "aurora";
    fs::copy(Prefix() / "share/quorin/examples/plugin-template", source,
             fs::copy_options::recursive);
    const fs::path build = dir / "build";
    ASSERT_NO_FATAL_FAILURE(BuildAgainstInstallation(source, build));
    ASSERT_TRUE(fs::is_regular_file(build / "aurora.so"));
    EXPECT_EQ(ListedMethods(build / "aurora.inf"), "draw\n");
    ExpectExports(build / "aurora.so",
                  {"setTimeDLL", "ExecuteDLL", "draw", "QuorinPluginApiVersion"}, {});

    // A relative search path is taken from where the player starts, not from the demo folder.
    std::string err;
    const std::vector<Picture> frames = installed::Capture(
        Player(), source / "demo", dir / "frames", 8, 2, err, {"QUORIN_PLUGIN_PATH=build"});
    ASSERT_EQ(frames.size(), 2u);
    // aurora from QUORIN_PLUGIN_PATH, stagehand from the installation; nothing else to say.
    const auto fallbacks = installed::Fallbacks(err);
    EXPECT_EQ(fallbacks.at("plugins\\aurora"),
              (build / "aurora.so").string() + " from QUORIN_PLUGIN_PATH");
    EXPECT_EQ(fallbacks.at("plugins\\stagehand"),
              (InstalledPlugins() / "stagehand.so").string() + " from the installation");
    EXPECT_EQ(installed::DiagnosticLines(err).size(), 2u) << err;
    // The curtains: green to cyan light over the night-blue sky, moving with the clock.
    const auto glow = [](int r, int g, int b) { return g >= 90 && g > r + 40 && b < g + 90; };
    for (const Picture& frame : frames) {
        EXPECT_GE(testing_support::ShareWhere(frame, glow), 0.02);
        EXPECT_GE(testing_support::ShareOf(frame, {3, 5, 15}, 3), 0.2); // the sky
    }
    EXPECT_NE(frames[0].rgb, frames[1].rgb);
}

// The template as it was written for the first contract (no version export, METHODS by hand)
// builds against today's header and plays: old plug-ins keep working.
TEST(Installed, FirstContractTemplateStillBuildsAndPlays) {
    TempDir dir;
    const fs::path source = fs::path(QUORIN_INSTALL_FIXTURES) / "sdk1-aurora";
    const fs::path build = dir / "build";
    ASSERT_NO_FATAL_FAILURE(BuildAgainstInstallation(source, build));
    EXPECT_EQ(ListedMethods(build / "aurora.inf"), "draw\n");
    ExpectExports(build / "aurora.so", {"setTimeDLL", "ExecuteDLL", "draw"},
                  {"QuorinPluginApiVersion"});
    std::string err;
    const std::vector<Picture> frames =
        installed::Capture(Player(), Prefix() / "share/quorin/examples/plugin-template/demo",
                           dir / "frames", 8, 2, err, {"QUORIN_PLUGIN_PATH=" + build.string()});
    ASSERT_EQ(frames.size(), 2u) << err;
    const auto glow = [](int r, int g, int b) { return g >= 90 && g > r + 40 && b < g + 90; };
    for (const Picture& frame : frames) {
        EXPECT_GE(testing_support::ShareWhere(frame, glow), 0.02);
    }
    EXPECT_EQ(installed::DiagnosticLines(err).size(), 2u) << err;
}

TEST(Installed, CPluginBuildsWithTheCMakePackageAndWithPkgConfig) {
    TempDir dir;
    const fs::path source = fs::path(QUORIN_INSTALL_FIXTURES) / "c-plugin";
    ASSERT_NO_FATAL_FAILURE(BuildAgainstInstallation(source, dir / "cmake-build"));
    EXPECT_EQ(ListedMethods(dir / "cmake-build" / "glow.inf"), "fill\n");
    ExpectExports(dir / "cmake-build" / "glow.so", {"fill"}, {"GlowReadColour"});

    // Without CMake: the compiler flags and libraries from pkg-config.
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + (Prefix() / "lib/pkgconfig").string();
    const testing_support::ProcessResult flags =
        installed::Run({"pkg-config", "--cflags", "--libs", "quorin"}, dir.Path(), {pkgConfig});
    ASSERT_EQ(flags.exitCode, 0) << flags.err;
    const std::string command = std::string(QUORIN_C_COMPILER) + " -shared -fPIC -o glow.so " +
                                (source / "glow.c").string() + " " + flags.out;
    const testing_support::ProcessResult compile =
        installed::Run({"sh", "-c", command}, dir.Path());
    ASSERT_EQ(compile.exitCode, 0) << command << "\n" << compile.err;
    ExpectExports(dir / "glow.so", {"fill"}, {"GlowReadColour"});

    // The player plays it: a demo whose one layer fills the picture with a colour.
    const fs::path demo = dir / "demo";
    fs::create_directories(demo / "plugins");
    fs::copy_file(dir / "glow.so", demo / "plugins" / "glow.so");
    testing_support::WriteFile(demo / "plugins" / "glow.inf", "glow\nmethods\nfill\n");
    fs::copy_file(Prefix() / "share/quorin/examples/cubefield/music.mp3", demo / "music.mp3");
    testing_support::WriteFile(demo / "demo.dmo", "version2\n1\n-1\n0\n\n\nplugins\\\n\nGlow\n1\n"
                                                  "fill\n0\n0\n-1\nglow fill 0.2,0.6,1\n0\n5120\n"
                                                  "end\n0\n0\n-1\nExit\n5120\n5280\n"
                                                  "0\nglow\nglow\n");
    std::string err;
    const std::vector<Picture> frames =
        installed::Capture(Player(), demo, dir / "frames", 2, 1, err);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(testing_support::ShareOf(frames[0], {51, 153, 255}, 1), 0.99);
    EXPECT_TRUE(installed::DiagnosticLines(err).empty()) << err;
}

TEST(Installed, NewDemoPlaysAtOnceAndBundledPlaysOnItsOwn) {
    TempDir dir;
    const fs::path demo = dir / "mine";
    const testing_support::ProcessResult made =
        installed::Run({Player().string(), "--new-demo", demo.string()}, dir.Path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(ReadFile(demo / "demo.toml"),
              ReadFile(testing_support::SourceDir() / "player/starter/demo.toml"));
    EXPECT_EQ(ReadFile(demo / "music.mp3"),
              ReadFile(Prefix() / "share/quorin/examples/cubefield/music.mp3"));
    EXPECT_NE(ReadFile(demo / "README.md").find("## demo.toml"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(demo / "data") && fs::is_empty(demo / "data"));

    // At once, with the installed plug-ins; the player says where it took them from.
    std::string err;
    std::vector<Picture> frames = installed::Capture(Player(), demo, dir / "first", 10, 1, err);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(testing_support::DistinctColours(frames[0]), 200u);
    const auto fallbacks = installed::Fallbacks(err);
    ASSERT_EQ(fallbacks.size(), 2u) << err;
    EXPECT_EQ(fallbacks.at("plugins\\prismlawn"),
              (InstalledPlugins() / "prismlawn.so").string() + " from the installation");
    EXPECT_EQ(installed::DiagnosticLines(err).size(), 2u) << err;

    // Bundled, the folder holds its plug-ins and the player needs nothing from outside.
    const testing_support::ProcessResult bundled =
        installed::Run({Player().string(), "--bundle", demo.string()}, dir.Path());
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;
    for (const char* file : {"prismlawn.so", "prismlawn.inf", "stagehand.so", "stagehand.inf"}) {
        EXPECT_EQ(ReadFile(demo / "plugins" / file), ReadFile(InstalledPlugins() / file)) << file;
    }
    const std::vector<Picture> again =
        installed::Capture(Player(), demo, dir / "again", 10, 1, err);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].rgb, frames[0].rgb);
    EXPECT_TRUE(installed::DiagnosticLines(err).empty()) << err;
}

TEST(Installed, NewDemoNeverOverwritesADemo) {
    TempDir dir;
    dir.Write("old/Demo.dmo", "my own work");
    dir.Write("old/music.mp3", "my own music");
    const testing_support::ProcessResult refused =
        installed::Run({Player().string(), "--new-demo", "old"}, dir.Path());
    EXPECT_EQ(refused.exitCode, 73);
    EXPECT_NE(refused.err.find("Demo.dmo' exists already"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(dir / "old/Demo.dmo"), "my own work");
    EXPECT_FALSE(fs::exists(dir / "old/demo.toml"));
    EXPECT_FALSE(fs::exists(dir / "old/README.md"));

    // Beside music of one's own the demo is written, and the music kept.
    fs::remove(dir / "old/Demo.dmo");
    const testing_support::ProcessResult made =
        installed::Run({Player().string(), "--new-demo", "old"}, dir.Path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(ReadFile(dir / "old/music.mp3"), "my own music");
    EXPECT_TRUE(fs::exists(dir / "old/demo.toml"));
}

} // namespace
