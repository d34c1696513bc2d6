// Shared fixtures of the edit-mode suites: a demo folder with the recording plug-in, a project
// builder, a tick counter and an audio output set by the test, and the recorder's log read
// from its file (edit mode loads private copies of the libraries, so the log of the library
// this process loaded from plugins/ is not the one that runs).
#pragma once

#include "player/core/demo.h"
#include "tests/core/core_fixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One layer of a test project: its content lines, run from `from` to `to` (ticks of 6.25 ms).
struct TestLayer {
    std::string name;
    std::vector<std::string> content;
    int32_t from = 0;
    int32_t to = 100000;
};

// A demo.dmo titled `title` with `layers`, the data-stack lines `stack`, and the instance "rec"
// of the plug-in `plugin` under plugins\.
std::string TestProject(const std::string& title, const std::vector<TestLayer>& layers,
                        const std::vector<std::string>& stack = {""},
                        const std::string& plugin = "recorder");

class EditTest : public DemoFolderTest {
protected:
    EditTest();
    ~EditTest() override;

    // A new demo connected to the test's clock and audio output, with layer 0 named as the
    // program names it: what main hands to the first load.
    std::unique_ptr<TDemo> NewDemo();
    // What the recorder wrote since the last call, one "NAME(ARG)" per line.
    std::string TakeLog();
    // The times of the setTimeDLL lines of `log`.
    static std::vector<int32_t> Times(const std::string& log);

    static constexpr uint32_t kStartTick = 5000;
    uint32_t now = kStartTick; // the tick counter, ms
    FakeMusic music;

private:
    std::string logPath_;
};
