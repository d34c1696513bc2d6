// The fixture of the whole-run suites: a scratch demo folder, a demo.dmo written from a plain
// description, QuorinPlayerSmall run in it with no display (SDL's offscreen driver), dummy audio
// and messages on standard error, and the recording plug-in's log, which shows what the
// plug-ins were told, frame by frame.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

struct Layer {
    std::string name;
    std::vector<std::string> content;
    std::vector<std::pair<int, int>> blocks; // ticks
    std::vector<std::string> blockContent;
};

struct Project {
    std::vector<std::string> dataStack = {""};
    std::vector<Layer> layers;
    std::vector<std::pair<std::string, std::string>> instances; // name, plug-in
    std::string title = "Test Demo";

    std::string Text() const {
        std::ostringstream out;
        out << "version2\n1\n" << dataStack.size() - 1 << "\n0\n";
        for (const std::string& line : dataStack) {
            out << line << "\n";
        }
        out << "\n\nplugins\\\n\n" << title << "\n";
        out << static_cast<int>(layers.size()) - 1 << "\n";
        for (const Layer& layer : layers) {
            out << layer.name << "\n"
                << static_cast<int>(layer.content.size()) - 1 << "\n"
                << static_cast<int>(layer.blocks.size()) - 1 << "\n"
                << static_cast<int>(layer.blockContent.size()) - 1 << "\n";
            for (const std::string& line : layer.content) {
                out << line << "\n";
            }
            for (const auto& [start, end] : layer.blocks) {
                out << start << "\n" << end << "\n";
            }
            for (const std::string& name : layer.blockContent) {
                out << name << "\n";
            }
        }
        out << static_cast<int>(instances.size()) - 1 << "\n";
        for (const auto& [name, plugin] : instances) {
            out << name << "\n" << plugin << "\n";
        }
        return out.str();
    }
};

inline std::filesystem::path RecorderLibrary() {
    return testing_support::BuildDir() / "tests" / "plugins" / "recorder.so";
}

class PlayerRunTest : public ::testing::Test {
protected:
    // Runs the player in the demo folder; later `env` entries win over the defaults.
    testing_support::ProcessResult Run(const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "QUORIN_MESSAGES=stderr", RecorderLogSetting()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return testing_support::RunProcess({QUORIN_PLAYER_PATH}, dir_.Path(), env, 60);
    }
    // `QuorinPlayerSmall --check` in the demo folder, in the environment a user would give it:
    // a video driver that cannot work here, and no word on where messages go.
    testing_support::ProcessResult Check() {
        return testing_support::RunProcess(
            {QUORIN_PLAYER_PATH, "--check"}, dir_.Path(),
            {"SDL_VIDEODRIVER=x11", "DISPLAY=", RecorderLogSetting()}, 60);
    }
    std::string RecorderLogSetting() const {
        return "QUORIN_RECORDER_LOG=" + (dir_ / "recorder.log").string();
    }

    // Puts the recording plug-in into plugins/ and writes demo.dmo with an instance "rec".
    void WriteRecorderProject(Project project) {
        if (!std::filesystem::exists(RecorderLibrary())) {
            GTEST_SKIP() << "the recording plug-in is not built";
        }
        std::filesystem::create_directories(dir_ / "plugins");
        std::filesystem::copy_file(RecorderLibrary(), dir_ / "plugins" / "recorder.so");
        std::filesystem::copy_file(
            std::filesystem::path(RecorderLibrary()).replace_extension(".inf"),
            dir_ / "plugins" / "recorder.inf");
        project.instances.emplace_back("rec", "recorder");
        dir_.Write("demo.dmo", project.Text());
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(testing_support::ReadFile(dir_ / "recorder.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static bool StartsWith(const std::string& text, const std::string& prefix) {
        return text.rfind(prefix, 0) == 0;
    }
    static long CountStarting(const std::vector<std::string>& log, const std::string& prefix) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return StartsWith(line, prefix); });
    }
    // The time of a "setTimeDLL(T)" line.
    static int TimeOf(const std::string& line) {
        return std::stoi(line.substr(std::string("setTimeDLL(").size()));
    }
    // The time the last frame of the run sent, or -1 when none ran.
    static int LastFrameTime(const std::vector<std::string>& log) {
        const auto last = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) {
            return StartsWith(line, "setTimeDLL(");
        });
        return last == log.rend() ? -1 : TimeOf(*last);
    }

    testing_support::TempDir dir_;
};
