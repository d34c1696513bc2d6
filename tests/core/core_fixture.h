// Shared fixtures of the core suites: a scratch demo folder with the recording plug-in.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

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
