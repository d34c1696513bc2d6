/*
 * Turns the command line into a ParsedOptions: an action for main to carry out, and the settings
 * that go with it. ParseOptions reads the arguments from left to right, looks each option up in a
 * table, and checks its value at once with the small parsers; only after the last argument does it
 * judge which options go together. The first mistake ends the parsing with a one-line error. The
 * number parsers write to their output only when they succeed. The help, usage and version texts
 * are built here too, for main to print.
 */
#include "player/shell/options.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMaxSeconds = 1000000.0; // keeps every time within a signed 32-bit ms count
constexpr int32_t kMaxFps = 1000;         // one frame per millisecond at most

// The limit of four characters keeps the sum at 9999 or below, so it cannot overflow before the
// range check. Leading zeros count towards it: "0060" gives 60, "00060" is refused.
bool ParseFps(const std::string& text, int32_t& fps) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxFps) {
        return false;
    }
    fps = value;
    return true;
}

struct OptionEntry {
    const char* name;
    bool takesValue;
};

// An option has to be listed here to be recognised and also needs its own branch in ParseOptions;
// with an entry alone it would be accepted and do nothing.
constexpr OptionEntry kOptions[] = {
    {"--help", false},
    {"--version", false},
    {"--windowed", false},
    {"--start", true},
    {"--capture", true},
    {"--fps", true},
    {"--duration", true},
    {"--new-demo", true},
    {"--bundle", false},
    // Edit mode and playback.
    {"--edit", false},
    {"--loop", true},
    {"--clock", true},
};

// Matches whole names only, so a shortened "--win" is not found. The pointer leads into the
// constant table and stays valid; null means unknown.
const OptionEntry* FindOption(const std::string& name) {
    for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// Starts from a fresh ParsedOptions, so the settings read before the mistake are dropped and the
// caller gets defaults beside the error.
ParsedOptions Failure(const std::string& error) {
    ParsedOptions parsed;
    parsed.action = OptionsAction::Error;
    parsed.error = error;
    return parsed;
}

} // namespace

// The loop lets through digits and a single dot, which keeps out the signs, exponents and words
// strtod would accept. At least one digit is needed, so "" and "." fail while "5." and ".25" pass.
bool ParseSeconds(const std::string& text, int32_t& ms) {
    bool digit = false;
    bool dot = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    if (!digit) {
        return false;
    }
    const double seconds = std::strtod(text.c_str(), nullptr);
    // A very long run of digits can make strtod return infinity, which this refuses as well. The
    // largest accepted value becomes 1000000000 ms, below the 2147483647 an int32_t holds.
    if (!(seconds <= kMaxSeconds)) {
        return false;
    }
    ms = static_cast<int32_t>(std::lround(seconds * 1000.0));
    return true;
}

// Splits at the first colon; a second one ends up in the end part, where ParseSeconds refuses it.
// "1.5:4" gives 1500 and 4000. The order is checked on the rounded milliseconds, so "1:1.0001"
// fails because both ends become 1000.
bool ParseLoop(const std::string& text, int32_t& startMs, int32_t& endMs) {
    const size_t colon = text.find(':');
    int32_t start = 0;
    int32_t end = 0;
    if (colon == std::string::npos || !ParseSeconds(text.substr(0, colon), start) ||
        !ParseSeconds(text.substr(colon + 1), end) || end <= start) {
        return false;
    }
    startMs = start;
    endMs = end;
    return true;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    PlayerOptions& options = parsed.options;
    bool help = false;
    bool version = false;
    bool haveDir = false;
    bool haveFps = false;
    bool haveDuration = false;
    bool haveStart = false;
    bool haveClock = false;
    bool optionsEnded = false;
    std::string playOption; // the first option that only applies to playing

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as the folder, as does everything after "--": "--
        // --edit" names a folder called "--edit". haveDir records that a folder was given, because
        // demoDir may be empty even then.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            if (haveDir) {
                return Failure("only one demo folder can be given ('" + arg + "')");
            }
            options.demoDir = arg;
            haveDir = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first '=' separates, so a value may contain more of them. Without one, find
        // returns npos and substr takes the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Single-dash arguments such as "-h" skip the lookup and are reported as unknown.
        const OptionEntry* entry = arg.rfind("--", 0) == 0 ? FindOption(name) : nullptr;
        if (entry == nullptr) {
            return Failure("unknown option '" + name + "'");
        }
        std::string value;
        if (entry->takesValue) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, and the increment keeps the
                // loop from reading it again: "--capture --fps" captures into a folder named
                // "--fps".
                value = args[++i];
            } else {
                return Failure("option '" + name + "' needs a value");
            }
        } else if (equals != std::string::npos) {
            return Failure("option '" + name + "' takes no value");
        }

        if (name == "--windowed" || name == "--start" || name == "--capture" || name == "--fps" ||
            name == "--duration" || name == "--edit" || name == "--loop" || name == "--clock") {
            // Keeps the first such option, to be named in the error if --new-demo or --bundle
            // turns up anywhere on the line.
            playOption = playOption.empty() ? name : playOption;
        }
        if (name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--windowed") {
            options.windowed = true;
        } else if (name == "--start") {
            if (!ParseSeconds(value, options.startMs)) {
                return Failure("--start wants seconds, such as 12 or 1.5 (got '" + value + "')");
            }
            haveStart = true;
        } else if (name == "--capture") {
            if (value.empty()) {
                return Failure("--capture wants a folder name");
            }
            options.captureDir = value;
        } else if (name == "--fps") {
            if (!ParseFps(value, options.fps)) {
                return Failure("--fps wants a whole number from 1 to 1000 (got '" + value + "')");
            }
            haveFps = true;
        } else if (name == "--duration") {
            // The second test works on rounded milliseconds: "0.0004" parses but becomes 0, which
            // in PlayerOptions means no limit, so it is refused.
            if (!ParseSeconds(value, options.durationMs) || options.durationMs <= 0) {
                return Failure("--duration wants seconds above 0, such as 10 or 2.5 (got '" +
                               value + "')");
            }
            haveDuration = true;
        } else if (name == "--edit") {
            options.edit = true;
        } else if (name == "--loop") {
            if (!ParseLoop(value, options.loopStartMs, options.loopEndMs)) {
                return Failure("--loop wants START:END in seconds, END after START, such as "
                               "10:20 or 1.5:4 (got '" +
                               value + "')");
            }
            options.loop = true;
        } else if (name == "--clock") {
            if (value != "ticks" && value != "music") {
                return Failure("--clock wants ticks or music (got '" + value + "')");
            }
            options.musicClock = value == "music";
            haveClock = true;
        } else if (name == "--new-demo") {
            if (value.empty()) {
                return Failure("--new-demo wants the folder to write the demo to");
            }
            options.newDemoDir = value;
        } else if (name == "--bundle") {
            options.bundle = true;
        }
    }

    // Help and then version come before the checks on combinations, so "--help --fps 25" still
    // shows the help. A mistake inside the loop has already returned by now, so "--help --bogus"
    // is an error.
    if (help) {
        parsed.action = OptionsAction::Help;
        return parsed;
    }
    if (version) {
        parsed.action = OptionsAction::Version;
        return parsed;
    }
    // An empty newDemoDir reliably means that --new-demo was not given, since the loop refuses an
    // empty value for it.
    if (!options.newDemoDir.empty() || options.bundle) {
        const std::string command = options.newDemoDir.empty() ? "--bundle" : "--new-demo";
        if (!playOption.empty()) {
            return Failure(command + " plays nothing; " + playOption + " does not go with it");
        }
        if (!options.newDemoDir.empty() && haveDir) {
            return Failure("--new-demo takes its folder as its value; '" + options.demoDir +
                           "' is one folder too many");
        }
        // With both options the action is NewDemo and options.bundle stays set, which tells main's
        // PrepareDemoFolder to bundle after writing.
        parsed.action = options.newDemoDir.empty() ? OptionsAction::Bundle : OptionsAction::NewDemo;
        return parsed;
    }
    if (options.captureDir.empty() && (haveFps || haveDuration)) {
        return Failure(std::string(haveFps ? "--fps" : "--duration") +
                       " only applies to a capture (--capture OUT)");
    }
    if (!options.captureDir.empty() && !haveFps) {
        return Failure("--capture needs a frame rate (--fps N)");
    }
    // haveClock is tested instead of musicClock, so even "--clock ticks", the default, is refused
    // with a capture. --start and --windowed are let through.
    if (!options.captureDir.empty() && (options.edit || options.loop || haveClock)) {
        return Failure(std::string(options.edit   ? "--edit"
                                   : options.loop ? "--loop"
                                                  : "--clock") +
                       " does not apply to a capture, whose frames keep their own clock");
    }
    // A loop plays from its start unless told otherwise.
    if (options.loop && !haveStart) {
        // "--loop 10:20" starts at 10000 ms, but "--start 0 --loop 10:20" stays at 0; a startMs of
        // 0 alone could not tell the two apart, hence haveStart.
        options.startMs = options.loopStartMs;
    }
    return parsed;
}

// The option names, the fps range and the defaults are written out by hand here and in UsageText,
// so a change to kOptions or kMaxFps has to be repeated in the text.
std::string HelpText(const std::string& program) {
    return "Usage: " + program + " [OPTION]... [DEMO_DIR]\n" + "  or:  " + program +
           " --new-demo DIR [--bundle]\n" + "  or:  " + program + " --bundle [DEMO_DIR]\n" +
           "Plays the demo in DEMO_DIR (default: the working directory): demo.dmo, music.mp3,\n"
           "its plug-ins and data/. Full screen at 800 x 600 unless told otherwise.\n"
           "Plug-ins missing from the demo's folder come from QUORIN_PLUGIN_PATH (folders\n"
           "separated by colons), then from the installation.\n"
           "\n"
           "  --windowed            play in a normal 800 x 600 window\n"
           "  --start SECONDS       start the timeline and the music at SECONDS\n"
           "  --capture OUT         write every frame to OUT/frame_000000.png, ... (and\n"
           "                        OUT/demo.mp4 with the music when ffmpeg is installed)\n"
           "  --fps N               frames per second of a capture (1 to 1000); required\n"
           "  --duration SECONDS    end a capture after SECONDS (default: at Exit or the end of\n"
           "                        the music)\n"
           "  --edit                edit mode for authors: a normal window, keys to pause, seek\n"
           "                        and loop, reload when a file of the demo is saved, and an\n"
           "                        on-screen display (H); see the README\n"
           "  --loop START:END      play from START to END seconds again and again, music too\n"
           "                        (starts at START unless --start says otherwise)\n"
           "  --clock ticks|music   what the demo's time follows: the system's tick counter\n"
           "                        (the default) or the music's play position\n"
           "  --new-demo DIR        write a small working demo to start from into DIR (the\n"
           "                        cube field, a README explaining every line, music and\n"
           "                        data/) and exit; an existing demo.dmo is never overwritten\n"
           "  --bundle              copy the plug-ins the demo uses (in DEMO_DIR, or the one\n"
           "                        --new-demo writes) into its own folder, so it plays anywhere\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n";
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [--windowed | --edit] [--start SECONDS] [--loop START:END] [--clock ticks|music]\n"
           "       [--capture OUT --fps N [--duration SECONDS]] [DEMO_DIR]\n"
           "       " +
           program +
           " --new-demo DIR [--bundle] | --bundle [DEMO_DIR]\n"
           "Try '" +
           program + " --help' for more information.\n";
}

// Ends with its own newline because main prints it with fputs, which adds none.
std::string VersionText() {
    return "QuorinPlayerSmall (Quorin) 1.0\n";
}
