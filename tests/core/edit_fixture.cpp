/*
 * Builds small demo projects as text and gives a test a demo whose clock and audio output it
 * controls. The recorder's log file is named by an environment variable, which is set before a
 * test can make a demo and removed with the fixture. Taking the log empties the file, so a later
 * call returns only what was written since; the times are then picked out of that text.
 */
#include "tests/core/edit_fixture.h"

#include <cstdlib>
#include <sstream>

std::string TestProject(const std::string& title, const std::vector<TestLayer>& layers,
                        const std::vector<std::string>& stack, const std::string& plugin) {
    std::ostringstream out;
    // Counts are written as last indexes: one stack line gives 0. `stack` must not be empty,
    // because its unsigned size would wrap; `layers` may be, as the cast below then gives -1.
    out << "version2\n1\n" << stack.size() - 1 << "\n0\n";
    for (const std::string& line : stack) {
        out << line << "\n";
    }
    out << "\n\nplugins\\\n\n" << title << "\n";
    out << static_cast<int>(layers.size()) - 1 << "\n";
    for (const TestLayer& layer : layers) {
        out << layer.name << "\n" << static_cast<int>(layer.content.size()) - 1 << "\n0\n-1\n";
        for (const std::string& line : layer.content) {
            out << line << "\n";
        }
        out << layer.from << "\n" << layer.to << "\n";
    }
    out << "0\nrec\n" << plugin << "\n";
    return out.str();
}

EditTest::EditTest() : logPath_((dir / "recorder.log").string()) {
    ::setenv("QUORIN_RECORDER_LOG", logPath_.c_str(), 1);
}

EditTest::~EditTest() {
    ::unsetenv("QUORIN_RECORDER_LOG");
}

std::unique_ptr<TDemo> EditTest::NewDemo() {
    auto demo = std::make_unique<TDemo>();
    demo->Platform.Ticks = [this] { return now; };
    demo->Platform.Music = &music;
    return demo;
}

std::string EditTest::TakeLog() {
    std::string log = testing_support::ReadFile(logPath_);
    testing_support::WriteFile(logPath_, "");
    return log;
}

std::vector<int32_t> EditTest::Times(const std::string& log) {
    std::vector<int32_t> times;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::string prefix = "setTimeDLL(";
        const size_t at = line.find(prefix);
        if (at != std::string::npos) {
            times.push_back(std::stoi(line.substr(at + prefix.size())));
        }
    }
    return times;
}
