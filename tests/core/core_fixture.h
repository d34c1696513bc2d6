// Shared fixtures of the core suites: a scratch demo folder with the recording plug-in, an
// audio output that records what it is told, and the I/O error a reading throws.
#pragma once

#include "player/core/platform.h"
#include "player/core/text_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An audio output that plays nothing and records every call: "open", "load PATH", "start MS",
// "pause", "resume", "seek MS". Its play position is what the test sets (-1: none).
class FakeMusic : public TMusicOutput {
public:
    bool OpenDevice() override {
        calls.push_back("open");
        return deviceWorks;
    }
    bool LoadStream(const std::string& hostPath, std::string& error) override {
        calls.push_back("load " + hostPath);
        if (!streamWorks) {
            error = "not an MP3 file";
        }
        return streamWorks;
    }
    void Start(int32_t offsetMs) override { calls.push_back("start " + std::to_string(offsetMs)); }
    void Pause() override { calls.push_back("pause"); }
    void Resume() override { calls.push_back("resume"); }
    void Seek(int32_t offsetMs) override {
        calls.push_back("seek " + std::to_string(offsetMs));
        if (position >= 0) {
            position = offsetMs;
        }
    }
    bool PlayPosition(int32_t& offsetMs) override {
        offsetMs = position;
        return position >= 0;
    }

    bool deviceWorks = true;
    bool streamWorks = true;
    int32_t position = -1;
    std::vector<std::string> calls;
};

// The I/O error number that `read` throws as TIOError, or 0 when it throws none.
template <typename Read> int IOErrorOf(Read read) {
    try {
        read();
    } catch (const TIOError& error) {
        return error.Code();
    }
    return 0;
}

// A scratch folder made the working directory, with plugins/recorder.so + recorder.inf copied
// from the build (and optionally more plug-ins under other names).
class DemoFolderTest : public ::testing::Test {
protected:
    DemoFolderTest();

    // Copies test plug-in `builtName` (recorder, partial) to plugins/<as>.so, with its method
    // list, or with `methodList` as the .inf text when it is not empty.
    void InstallPlugin(const std::string& builtName, const std::string& as,
                       const std::string& methodList = "");
    // The calls the plug-in installed as `as` has recorded so far ("NAME(ARG)" lines), read from
    // the library this process has loaded; empty when it is not loaded.
    std::string LogOf(const std::string& as) const;
    void ClearLog(const std::string& as) const;

    testing_support::TempDir dir;
};
