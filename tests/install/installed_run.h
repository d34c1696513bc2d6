// Runs of an installed Quorin: the prefix the install_to_prefix test fills, its player on demo
// folders, and what the player says about where it found its plug-ins.
#pragma once

#include "tests/support/picture.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace installed {

// The prefix that install_to_prefix installed the build into.
std::filesystem::path Prefix();

// Runs `argv` in `dir` with no display and no sound, messages on standard error and no
// QUORIN_PLUGIN_PATH but one given in `env`.
testing_support::ProcessResult Run(const std::vector<std::string>& argv,
                                   const std::filesystem::path& dir,
                                   const std::vector<std::string>& env = {});

// From a player's standard error, the plug-ins it took from outside the demo folder: for each
// "quorin: plug-in 'NAME' is not in the demo's folder; using PATH from ORIGIN" line, NAME mapped
// to "PATH from ORIGIN".
std::map<std::string, std::string> Fallbacks(const std::string& err);

// The "quorin: " lines of a player's standard error.
std::vector<std::string> DiagnosticLines(const std::string& err);

// Captures `demo` with `player` into `out`: `frames` frames at one a second from `startSeconds`
// on, read back. A failed run is a test failure (with its standard error) and no frames; the
// run's standard error goes to `err`.
std::vector<testing_support::Picture> Capture(const std::filesystem::path& player,
                                              const std::filesystem::path& demo,
                                              const std::filesystem::path& out, int startSeconds,
                                              int frames, std::string& err,
                                              const std::vector<std::string>& env = {});

} // namespace installed
