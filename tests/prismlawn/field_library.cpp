/*
 * Maps entry and method names given as text onto calls of the plug-in host, and holds the GL
 * context the tests share.
 */
#include "tests/prismlawn/field_library.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace prismlawn_test {

std::string PluginName() {
    return (testing_support::BuildDir() / "plugins" / "prismlawn").string();
}

std::string LibraryFile() {
    return PluginName() + ".so";
}

FieldLibrary::FieldLibrary() {
    plugin_.SetID("cubes");
    plugin_.LoadLibraryFile(PluginName());
}

void FieldLibrary::Call(const std::string& entry, const char* argument) const {
    if (entry == "InitDLL") {
        plugin_.Init(argument);
    } else if (entry == "setTimeDLL") {
        plugin_.SetTime(argument);
    } else if (entry == "ExecuteDLL") {
        plugin_.Execute(argument);
    } else if (plugin_.IndexOfMethod(entry) == -1) {
        ADD_FAILURE() << entry << " is not listed";
    } else {
        // A listed method takes two host calls in this order: Call("draw", "16") runs
        // Execute("draw"), then CallMethod("draw", "16").
        plugin_.Execute(entry.c_str());
        plugin_.CallMethod(entry, argument);
    }
}

testing_support::GLContext& SharedGL() {
    // Only the pointer is static, so no destructor runs for the context at exit.
    static auto* gl = new testing_support::GLContext();
    return *gl;
}

} // namespace prismlawn_test
