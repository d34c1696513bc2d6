// The fixture of the whole-capture suites: QuorinPlayerSmall run with no display (SDL's
// offscreen driver) in a scratch folder, the demos it captures there (the cube field with its
// lattice turning, a demo of the recording plug-in with music), and the looks at what a capture
// left in its folder: frames, their bytes, the video's streams.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// The files of `folder`, but for the list and the lock the captures keep there.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".quorin-capture" && name != ".quorin-capture.lock") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> FramesIn(const std::filesystem::path& folder) {
    std::vector<std::string> frames;
    for (const std::string& name : FilesIn(folder)) {
        if (name.rfind("frame_", 0) == 0) {
            frames.push_back(name);
        }
    }
    return frames;
}

inline std::string Frame(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

// The frames of `folder` (names and bytes) are those of `expected`.
inline void ExpectSameFrames(const std::filesystem::path& folder,
                             const std::filesystem::path& expected) {
    const std::vector<std::string> names = FramesIn(expected);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(FramesIn(folder), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(testing_support::ReadFile(folder / name) ==
                    testing_support::ReadFile(expected / name))
            << name;
    }
}

// "video,12" and "audio,..." lines of the streams in an MP4, or "" without ffprobe.
inline std::string Streams(const std::filesystem::path& video) {
    const testing_support::ProcessResult probe = testing_support::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,nb_read_frames", "-of", "csv=p=0", video.string()},
        video.parent_path());
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    return probe.out;
}

class CaptureRunTest : public ::testing::Test {
protected:
    testing_support::ProcessResult Run(std::vector<std::string> args,
                                       const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back(QUORIN_PLAYER_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(
            argv, dir_.Path(),
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "QUORIN_MESSAGES=stderr"}, 300);
    }

    static std::string CubeField() {
        return (testing_support::BuildDir() / "examples" / "cubefield").string();
    }

    // The cube field with its lattice turning (`draw 200`: a degree every 200 ms of the clock,
    // at the speed the previous frame's call gave), as "turning"; false when it is not staged.
    bool MakeTurningCubeField() {
        if (!std::filesystem::exists(std::filesystem::path(CubeField()) / "demo.dmo")) {
            return false;
        }
        std::filesystem::copy(CubeField(), dir_ / "turning",
                              std::filesystem::copy_options::recursive);
        std::string project = testing_support::ReadFile(dir_ / "turning" / "demo.dmo");
        const size_t at = project.find("cubes draw2 0");
        EXPECT_NE(at, std::string::npos);
        project.replace(at, 13, "cubes draw 200");
        testing_support::WriteFile(dir_ / "turning" / "demo.dmo", project);
        return at != std::string::npos;
    }

    // A demo folder "demo" with an instance of the recording plug-in and these layers (name,
    // first and last tick, one content line each), and the 3.1-second music fixture.
    void MakeRecorderDemo(const std::vector<std::tuple<std::string, int, int, std::string>>& layers,
                          const std::string& dataStack = "") {
        const std::filesystem::path recorder =
            testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
        if (!std::filesystem::exists(recorder)) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        const std::filesystem::path demo = dir_ / "demo";
        std::filesystem::remove_all(demo);
        std::filesystem::create_directories(demo / "plugins");
        std::filesystem::copy_file(recorder, demo / "plugins" / "recorder.so");
        std::filesystem::copy_file(std::filesystem::path(recorder).replace_extension(".inf"),
                                   demo / "plugins" / "recorder.inf");
        std::filesystem::copy_file(std::filesystem::path(QUORIN_CAPTURE_FIXTURES) /
                                       "quiet_then_loud.mp3",
                                   demo / "music.mp3");
        std::ostringstream text;
        text << "version2\n1\n" << (dataStack.empty() ? -1 : 0) << "\n0\n";
        if (!dataStack.empty()) {
            text << dataStack << "\n";
        }
        text << "\n\nplugins\\\n\nCapture Test\n" << layers.size() - 1 << "\n";
        for (const auto& [name, first, last, line] : layers) {
            text << name << "\n0\n0\n-1\n" << line << "\n" << first << "\n" << last << "\n";
        }
        text << "0\nrec\nrecorder\n";
        testing_support::WriteFile(demo / "demo.dmo", text.str());
    }

    testing_support::TempDir dir_;
};
