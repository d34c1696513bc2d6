/*
 * Runs the player and other tools as child processes in a fixed environment and turns what they
 * leave, error text and numbered PNG frames, into values a test can compare. Capture goes through
 * Run and hands the error text back to its caller. DiagnosticLines cuts that text down to the
 * player's messages, and Fallbacks parses those into a map.
 */
#include "tests/install/installed_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace installed {

fs::path Prefix() {
    return QUORIN_INSTALL_PREFIX;
}

testing_support::ProcessResult Run(const std::vector<std::string>& argv, const fs::path& dir,
                                   const std::vector<std::string>& env) {
    std::vector<std::string> all = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                    "QUORIN_MESSAGES=stderr", "QUORIN_PLUGIN_PATH="};
    // The caller's entries follow the defaults, so a QUORIN_PLUGIN_PATH in `env` comes after the
    // empty one above.
    all.insert(all.end(), env.begin(), env.end());
    return testing_support::RunProcess(argv, dir, all, 300);
}

std::vector<std::string> DiagnosticLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        // A capture's progress line ends with a carriage return, not a line end.
        const size_t start = line.find("quorin: ");
        if (start != std::string::npos) {
            // Cutting at the marker drops progress text in front of it: "50 %\rquorin: x" gives
            // "quorin: x".
            lines.push_back(line.substr(start));
        }
    }
    return lines;
}

std::map<std::string, std::string> Fallbacks(const std::string& err) {
    const std::string before = "quorin: plug-in '";
    const std::string middle = "' is not in the demo's folder; using ";
    std::map<std::string, std::string> found;
    for (const std::string& line : DiagnosticLines(err)) {
        const size_t end = line.find(middle);
        if (line.rfind(before, 0) == 0 && end != std::string::npos) {
            // The name lies between the two fixed texts and the rest follows the second. A
            // repeated name keeps its last line.
            found[line.substr(before.size(), end - before.size())] =
                line.substr(end + middle.size());
        }
    }
    return found;
}

std::vector<testing_support::Picture> Capture(const fs::path& player, const fs::path& demo,
                                              const fs::path& out, int startSeconds, int frames,
                                              std::string& err,
                                              const std::vector<std::string>& env) {
    // At one frame a second the duration equals the frame count: start 8 and 2 frames cover
    // seconds 8 and 9. Relative paths in `env` start from the parent of `out`.
    const testing_support::ProcessResult run =
        Run({player.string(), "--capture", out.string(), "--fps", "1", "--start",
             std::to_string(startSeconds), "--duration", std::to_string(frames), demo.string()},
            out.parent_path(), env);
    // Set before the exit code is looked at, so the caller has the text of a failed run too.
    err = run.err;
    std::vector<testing_support::Picture> pictures;
    if (run.exitCode != 0) {
        ADD_FAILURE() << "capture of " << demo << " ended with " << run.exitCode << ":\n"
                      << run.err;
        return pictures;
    }
    for (int i = 0; i < frames; ++i) {
        char name[32];
        // Numbering starts at 0 whatever the start second.
        std::snprintf(name, sizeof name, "frame_%06d.png", i);
        pictures.push_back(testing_support::ReadPng(out / name));
    }
    return pictures;
}

} // namespace installed
