#include "player/tools/options.h"

#include "player/core/sync_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMaxSeconds = 1000000.0; // keeps every time within a signed 32-bit ms count
constexpr int32_t kMaxFps = 1000;         // one frame per millisecond at most

// Plain decimal digits only (no sign, no spaces), at most `maxDigits` of them.
bool ParseWhole(const std::string& text, size_t maxDigits, int64_t& value) {
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    int64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

// A whole number from `least` to `most`.
bool ParseBounded(const std::string& text, int32_t least, int32_t most, int32_t& value) {
    int64_t result = 0;
    if (!ParseWhole(text, 10, result) || result < least || result > most) {
        return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

struct OptionEntry {
    const char* name;
    bool takesValue;
};

constexpr OptionEntry kOptions[] = {
    {"--help", false},    {"--version", false}, {"--windowed", false}, {"--start", true},
    {"--capture", true},  {"--fps", true},      {"--duration", true},  {"--size", true},
    {"--frames", true},   {"--no-png", false},  {"--no-video", false}, {"--jobs", true},
    {"--new-demo", true}, {"--bundle", false},  {"--check", false},    {"--edit", false},
    {"--loop", true},     {"--clock", true},    {"--msaa", true},      {"--rocket", true},
};

// Options that only mean something for a capture.
constexpr const char* kCaptureOnly[] = {"--fps",    "--duration", "--frames",
                                        "--no-png", "--no-video", "--jobs"};

const OptionEntry* FindOption(const std::string& name) {
    for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

ParsedOptions Failure(const std::string& error) {
    ParsedOptions parsed;
    parsed.action = OptionsAction::Error;
    parsed.error = error;
    return parsed;
}

} // namespace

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
    if (!(seconds <= kMaxSeconds)) {
        return false;
    }
    ms = static_cast<int32_t>(std::lround(seconds * 1000.0));
    return true;
}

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

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    int32_t w = 0;
    int32_t h = 0;
    if (x == std::string::npos || !ParseBounded(text.substr(0, x), 1, kMaxPictureSide, w) ||
        !ParseBounded(text.substr(x + 1), 1, kMaxPictureSide, h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool ParseFrameRange(const std::string& text, int64_t& first, int64_t& last) {
    const size_t colon = text.find(':');
    int64_t a = 0;
    int64_t b = 0;
    if (colon == std::string::npos || !ParseWhole(text.substr(0, colon), 9, a) ||
        !ParseWhole(text.substr(colon + 1), 9, b) || a > b) {
        return false;
    }
    first = a;
    last = b;
    return true;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    PlayerOptions& options = parsed.options;
    bool help = false;
    bool version = false;
    bool haveDir = false;
    bool optionsEnded = false;
    std::vector<std::string> given; // the names of the options given
    std::string playOption;         // the first option that only applies to playing

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionEntry* entry = arg.rfind("--", 0) == 0 ? FindOption(name) : nullptr;
        if (entry == nullptr) {
            return Failure("unknown option '" + name + "'");
        }
        given.push_back(name);
        std::string value;
        if (entry->takesValue) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return Failure("option '" + name + "' needs a value");
            }
        } else if (equals != std::string::npos) {
            return Failure("option '" + name + "' takes no value");
        }

        const bool playsNothing =
            name == "--help" || name == "--version" || name == "--new-demo" || name == "--bundle";
        if (!playsNothing && playOption.empty()) {
            playOption = name;
        }
        if (name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--check") {
            options.check = true;
        } else if (name == "--windowed") {
            options.windowed = true;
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
        } else if (name == "--rocket") {
            TEditorAddress address;
            if (!ParseEditorAddress(value, address)) {
                return Failure("--rocket wants the sync editor's HOST:PORT, such as "
                               "localhost:1338 (got '" +
                               value + "')");
            }
            options.editorHost = address.Host;
            options.editorPort = address.Port;
        } else if (name == "--msaa") {
            if (!ParseBounded(value, 0, 16, options.samples) ||
                (options.samples & (options.samples - 1)) != 0 || options.samples == 1) {
                return Failure("--msaa wants the samples a pixel: 0 (none), 2, 4, 8 or 16 (got '" +
                               value + "')");
            }
        } else if (name == "--start") {
            if (!ParseSeconds(value, options.startMs)) {
                return Failure("--start wants seconds, such as 12 or 1.5 (got '" + value + "')");
            }
        } else if (name == "--capture") {
            if (value.empty()) {
                return Failure("--capture wants a folder name");
            }
            options.captureDir = value;
        } else if (name == "--fps") {
            if (!ParseBounded(value, 1, kMaxFps, options.fps)) {
                return Failure("--fps wants a whole number from 1 to 1000 (got '" + value + "')");
            }
        } else if (name == "--duration") {
            if (!ParseSeconds(value, options.durationMs) || options.durationMs <= 0) {
                return Failure("--duration wants seconds above 0, such as 10 or 2.5 (got '" +
                               value + "')");
            }
        } else if (name == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                return Failure("--size wants WIDTHxHEIGHT in pixels, such as 1920x1080, each from "
                               "1 to " +
                               std::to_string(kMaxPictureSide) + " (got '" + value + "')");
            }
        } else if (name == "--frames") {
            if (!ParseFrameRange(value, options.firstFrame, options.lastFrame)) {
                return Failure("--frames wants FIRST:LAST, frame numbers with FIRST <= LAST, "
                               "such as 0:299 (got '" +
                               value + "')");
            }
        } else if (name == "--no-png") {
            options.png = false;
        } else if (name == "--no-video") {
            options.video = false;
        } else if (name == "--jobs") {
            if (!ParseBounded(value, 1, kMaxJobs, options.jobs)) {
                return Failure("--jobs wants a whole number of processes from 1 to " +
                               std::to_string(kMaxJobs) + " (got '" + value + "')");
            }
        } else if (name == "--new-demo") {
            if (value.empty()) {
                return Failure("--new-demo wants the folder to write the demo to");
            }
            options.newDemoDir = value;
        } else if (name == "--bundle") {
            options.bundle = true;
        }
    }
    const auto wasGiven = [&given](const char* option) {
        return std::find(given.begin(), given.end(), option) != given.end();
    };

    if (help) {
        parsed.action = OptionsAction::Help;
        return parsed;
    }
    if (version) {
        parsed.action = OptionsAction::Version;
        return parsed;
    }
    if (wasGiven("--rocket") && !options.edit) {
        return Failure("--rocket names the sync editor of edit mode: it goes with --edit");
    }
    if (options.check && !options.captureDir.empty()) {
        return Failure("--check reads a demo without playing it; it cannot capture one");
    }
    if (options.check && (options.edit || options.loop || wasGiven("--clock"))) {
        return Failure(std::string("--check reads a demo without playing it; ") +
                       (options.edit   ? "--edit"
                        : options.loop ? "--loop"
                                       : "--clock") +
                       " does not go with it");
    }
    if (options.check && (!options.newDemoDir.empty() || options.bundle)) {
        return Failure(std::string("--check reads a demo; ") +
                       (options.bundle ? "--bundle" : "--new-demo") + " does not go with it");
    }
    if (!options.newDemoDir.empty() || options.bundle) {
        const std::string command = options.newDemoDir.empty() ? "--bundle" : "--new-demo";
        if (!playOption.empty()) {
            return Failure(command + " plays nothing; " + playOption + " does not go with it");
        }
        if (!options.newDemoDir.empty() && haveDir) {
            return Failure("--new-demo takes its folder as its value; '" + options.demoDir +
                           "' is one folder too many");
        }
        parsed.action = options.newDemoDir.empty() ? OptionsAction::Bundle : OptionsAction::NewDemo;
        return parsed;
    }
    if (options.captureDir.empty()) {
        for (const char* option : kCaptureOnly) {
            if (wasGiven(option)) {
                return Failure(std::string(option) + " only applies to a capture (--capture OUT)");
            }
        }
        // A loop plays from its start unless told otherwise.
        if (options.loop && !wasGiven("--start")) {
            options.startMs = options.loopStartMs;
        }
        return parsed;
    }
    for (const char* option : {"--edit", "--loop", "--clock"}) {
        if (wasGiven(option)) {
            return Failure(std::string(option) +
                           " does not apply to a capture, whose frames keep their own clock");
        }
    }
    if (!wasGiven("--fps")) {
        return Failure("--capture needs a frame rate (--fps N)");
    }
    // Every frame's time must stay within the times --start accepts.
    if (options.lastFrame >= 0 &&
        options.startMs + options.lastFrame * 1000 / options.fps > kMaxSeconds * 1000) {
        return Failure("--frames " + std::to_string(options.lastFrame) + " at " +
                       std::to_string(options.fps) + " frames per second is past " +
                       std::to_string(static_cast<int64_t>(kMaxSeconds)) + " seconds");
    }
    return parsed;
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program + " [OPTION]... [DEMO_DIR]\n" + "  or:  " + program +
           " --check [DEMO_DIR]\n" + "  or:  " + program + " --new-demo DIR [--bundle]\n" +
           "  or:  " + program + " --bundle [DEMO_DIR]\n" + "  or:  " + program +
           " --convert FROM TO [--force]\n" +
           "Plays the demo in DEMO_DIR (default: the working directory): demo.dmo (or, without\n"
           "one, demo.toml), music.mp3, its plug-ins and data/. Full screen at 800 x 600 unless\n"
           "told otherwise.\n"
           "Plug-ins missing from the demo's folder come from QUORIN_PLUGIN_PATH (folders\n"
           "separated by colons), then from the installation.\n"
           "\n"
           "  --windowed            play in a normal 800 x 600 window\n"
           "  --start SECONDS       start the timeline and the music at SECONDS\n"
           "  --size WxH            render pictures of W x H pixels (default 800x600); the\n"
           "                        aspect follows; a window too small shows them scaled\n"
           "  --msaa N              smooth edges with N samples a pixel: 0 (none), 2, 4 (the\n"
           "                        default), 8 or 16; the driver may give fewer\n"
           "  --capture OUT         write every frame to OUT/frame_000000.png, ... (and\n"
           "                        OUT/demo.mp4 with the music when ffmpeg is installed);\n"
           "                        what an earlier capture wrote there is replaced, and\n"
           "                        nothing else\n"
           "  --fps N               frames per second of a capture (1 to 1000); required\n"
           "  --duration SECONDS    end a capture after SECONDS (default: at Exit or the end of\n"
           "                        the music)\n"
           "  --frames FIRST:LAST   capture only frames FIRST to LAST of the whole capture,\n"
           "                        with the same names and pictures, so that ranges captured\n"
           "                        apart fit together; the range's video is a silent\n"
           "                        OUT/part_FIRST-LAST.mp4\n"
           "  --jobs N              share a capture among N processes (default: one per\n"
           "                        processor) when its length is known (--duration, the\n"
           "                        music or --frames)\n"
           "  --no-png              make only the video, no PNG frames\n"
           "  --no-video            write only the PNG frames, no video (with --no-png too,\n"
           "                        frames are rendered and read back, and nothing is written)\n"
           "  --edit                edit mode for authors: a normal window, keys to pause, seek\n"
           "                        and loop, reload when a file of the demo is saved, and an\n"
           "                        on-screen display (H); see the README\n"
           "  --loop START:END      play from START to END seconds again and again, music too\n"
           "                        (starts at START unless --start says otherwise)\n"
           "  --clock ticks|music   what the demo's time follows: the system's tick counter\n"
           "                        (the default) or the music's play position\n"
           "  --rocket HOST:PORT    edit mode's GNU Rocket sync editor (default\n"
           "                        localhost:1338), tried every second until it answers\n"
           "  --check               read the whole demo without playing it: every warning with\n"
           "                        its file and line, then a summary; exit 0 when clean, 1\n"
           "                        with warnings, the I/O error number when it cannot be read\n"
           "  --new-demo DIR        write a small working demo to start from into DIR (the\n"
           "                        cube field, a README explaining every line, music and\n"
           "                        data/) and exit; an existing demo.dmo is never overwritten\n"
           "  --bundle              copy the plug-ins the demo uses (in DEMO_DIR, or the one\n"
           "                        --new-demo writes) into its own folder, so it plays anywhere\n"
           "  --convert FROM TO     write project file FROM in the other form: demo.dmo to\n"
           "                        demo.toml or back (by the ending .toml); an existing TO is\n"
           "                        kept unless --force follows\n"
           "  --help                show this help and exit\n"
           "  --version             show the version and exit\n";
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [--windowed | --edit [--rocket HOST:PORT]] [--start SECONDS] [--loop START:END]\n"
           "       [--clock ticks|music] [--size WxH] [--msaa N] [--capture OUT --fps N\n"
           "       [--duration SECONDS] [--frames FIRST:LAST] [--jobs N] [--no-png] [--no-video]] "
           "[DEMO_DIR]\n"
           "       " +
           program +
           " --check [DEMO_DIR] | --new-demo DIR [--bundle] | --bundle [DEMO_DIR]\n"
           "       | --convert FROM TO [--force]\n"
           "Try '" +
           program + " --help' for more information.\n";
}

std::string VersionText() {
    return "QuorinPlayerSmall (Quorin) 1.0\n";
}
