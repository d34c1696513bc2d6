// The cube field plug-in for its GL tests: the built library loaded through the plug-in host,
// and the one GL context the test program shares.
#pragma once

#include "player/core/plugin.h"
#include "tests/support/gl_context.h"

#include <string>

namespace prismlawn_test {

// The plug-in as a project names it, without extension; the host completes it.
std::string PluginName();
std::string LibraryFile();

// One instance's plug-in: a TPlugin, called by export or method name as a command would.
class FieldLibrary {
public:
    FieldLibrary();

    bool Ok() const { return plugin_.Loaded(); }
    const TPlugin& Plugin() const { return plugin_; }
    // Adds a test failure when `entry` is neither an entry point nor a listed method.
    void Call(const std::string& entry, const char* argument) const;

private:
    TPlugin plugin_;
};

// One GL context for the whole program, made on first use and never destroyed. Destroying a
// context unloads the GL driver, after which what the driver keeps for itself shows up as leaks
// from an unknown module that the leak checker's suppressions cannot name. Each test sets the
// GL state it relies on.
testing_support::GLContext& SharedGL();

} // namespace prismlawn_test
