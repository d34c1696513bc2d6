#include "player/tools/options.h"

#include "player/tools/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr double kMaxSeconds = 1000000.0; // keeps every time within a signed 32-bit ms count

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

ParsedOptions Failure(const std::string& error) {
    ParsedOptions parsed;
    parsed.action = OptionsAction::Error;
    parsed.error = error;
    return parsed;
}

// The options a command line gives and whether it names a demo folder.
struct TCommandLine {
    std::vector<const TOptionEntry*> given; // in the order of the command line
    bool haveDir = false;

    bool Has(TOptionId id) const {
        return std::any_of(given.begin(), given.end(),
                           [id](const TOptionEntry* entry) { return entry->id == id; });
    }

    // The first option given, in the order of the table, that `refused` holds for; null when
    // there is none. The table's order decides which of several faults a message names.
    template <class Predicate> const TOptionEntry* FirstInTable(Predicate refused) const {
        for (const TOptionEntry& entry : OptionTable()) {
            if (Has(entry.id) && refused(entry)) {
                return &entry;
            }
        }
        return nullptr;
    }
};

// Reads the option args[i] and, when it takes one, its value (args[i + 1] unless it is given
// as "--name=VALUE"; `i` then moves past it). Returns what is wrong, or "".
std::string ReadOption(const std::vector<std::string>& args, size_t& i, PlayerOptions& options,
                       TCommandLine& line) {
    const std::string& arg = args[i];
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionEntry* entry = arg.rfind("--", 0) == 0 ? FindOptionEntry(name) : nullptr;
    // --convert's own options only begin a command line (ParseConvert).
    if (entry == nullptr || entry->scope == kConvertRun) {
        return "unknown option '" + name + "'";
    }
    line.given.push_back(entry);
    std::string value;
    if (entry->value != TOptionValue::None) {
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return "option '" + name + "' needs a value";
        }
    } else if (equals != std::string::npos) {
        return "option '" + name + "' takes no value";
    }
    if (!entry->apply(value, options)) {
        const std::string error = name + " wants " + entry->wants;
        // A path is refused only when it is empty.
        return entry->value == TOptionValue::Folder ? error : error + " (got '" + value + "')";
    }
    return "";
}

// Reads every argument into `options` and `line`, in order. Returns what is wrong with the
// first bad one, or "".
std::string ReadArguments(const std::vector<std::string>& args, PlayerOptions& options,
                          TCommandLine& line) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (line.haveDir) {
                return "only one demo folder can be given ('" + arg + "')";
            }
            options.demoDir = arg;
            line.haveDir = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (std::string error = ReadOption(args, i, options, line); !error.empty()) {
            return error;
        }
    }
    return "";
}

// The run the options ask for, before it is known whether they go together.
TRunKind RunKindOf(const TCommandLine& line) {
    if (line.Has(TOptionId::Check)) {
        return kCheckRun;
    }
    if (line.Has(TOptionId::NewDemo) || line.Has(TOptionId::Bundle)) {
        return kFolderRun;
    }
    if (line.Has(TOptionId::Capture)) {
        return kCaptureRun;
    }
    return line.Has(TOptionId::Edit) ? kEditRun : kPlayRun;
}

// --check with options that play or capture, or that work on a folder.
std::string RefuseBesideCheck(const TCommandLine& line) {
    if (line.Has(TOptionId::Capture)) {
        return "--check reads a demo without playing it; it cannot capture one";
    }
    const auto plays = [](const TOptionEntry& entry) {
        return (entry.scope & kCheckRun) == 0 && (entry.scope & (kPlayRun | kEditRun)) != 0;
    };
    if (const TOptionEntry* entry = line.FirstInTable(plays)) {
        return std::string("--check reads a demo without playing it; ") + entry->name +
               " does not go with it";
    }
    const auto folder = [](const TOptionEntry& entry) { return entry.scope == kFolderRun; };
    if (const TOptionEntry* entry = line.FirstInTable(folder)) {
        return std::string("--check reads a demo; ") + entry->name + " does not go with it";
    }
    return "";
}

// --new-demo or --bundle with an option that plays, or --new-demo with a demo folder.
std::string RefuseBesideFolderWork(const TCommandLine& line, const PlayerOptions& options) {
    const char* command =
        OptionEntry(line.Has(TOptionId::NewDemo) ? TOptionId::NewDemo : TOptionId::Bundle).name;
    // The first such option on the command line.
    for (const TOptionEntry* entry : line.given) {
        if ((entry->scope & kFolderRun) == 0) {
            return std::string(command) + " plays nothing; " + entry->name + " does not go with it";
        }
    }
    if (line.Has(TOptionId::NewDemo) && line.haveDir) {
        return "--new-demo takes its folder as its value; '" + options.demoDir +
               "' is one folder too many";
    }
    return "";
}

// A capture: what does not go with one, a frame rate, and frame times in range.
std::string RefuseInCapture(const TCommandLine& line, const PlayerOptions& options) {
    const auto refused = [](const TOptionEntry& entry) { return (entry.scope & kCaptureRun) == 0; };
    if (const TOptionEntry* entry = line.FirstInTable(refused)) {
        return std::string(entry->name) +
               " does not apply to a capture, whose frames keep their own clock";
    }
    if (!line.Has(TOptionId::Fps)) {
        return "--capture needs a frame rate (--fps N)";
    }
    // Every frame's time must stay within the times --start accepts.
    if (options.lastFrame >= 0 &&
        options.startMs + options.lastFrame * 1000 / options.fps > kMaxSeconds * 1000) {
        return "--frames " + std::to_string(options.lastFrame) + " at " +
               std::to_string(options.fps) + " frames per second is past " +
               std::to_string(static_cast<int64_t>(kMaxSeconds)) + " seconds";
    }
    return "";
}

// Whether the options given go together in a run of kind `run`. Returns what does not, or "".
std::string RefuseCombination(const TCommandLine& line, const PlayerOptions& options,
                              TRunKind run) {
    if (line.Has(TOptionId::Rocket) && !line.Has(TOptionId::Edit)) {
        return "--rocket names the sync editor of edit mode: it goes with --edit";
    }
    if (run == kCheckRun) {
        if (std::string error = RefuseBesideCheck(line); !error.empty()) {
            return error;
        }
    }
    if (run == kFolderRun) {
        return RefuseBesideFolderWork(line, options);
    }
    if (run == kCaptureRun) {
        return RefuseInCapture(line, options);
    }
    // Play, edit or check: what is left outside the run only applies to a capture.
    const auto refused = [run](const TOptionEntry& entry) { return (entry.scope & run) == 0; };
    if (const TOptionEntry* entry = line.FirstInTable(refused)) {
        return std::string(entry->name) + " only applies to a capture (--capture OUT)";
    }
    return "";
}

// "--convert FROM TO", with "--force" anywhere after --convert.
ParsedOptions ParseConvert(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    parsed.action = OptionsAction::Convert;
    parsed.run = kConvertRun;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == OptionEntry(TOptionId::Force).name) {
            parsed.options.force = true;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) {
        const TOptionEntry& convert = OptionEntry(TOptionId::Convert);
        return Failure(std::string(convert.name) + " takes " + convert.wants);
    }
    parsed.options.convertFrom = files[0];
    parsed.options.convertTo = files[1];
    return parsed;
}
} // namespace

bool ParseBoundedNumber(const std::string& text, int32_t least, int32_t most, int32_t& value) {
    int64_t result = 0;
    if (!ParseWhole(text, 10, result) || result < least || result > most) {
        return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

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
    if (x == std::string::npos || !ParseBoundedNumber(text.substr(0, x), 1, kMaxPictureSide, w) ||
        !ParseBoundedNumber(text.substr(x + 1), 1, kMaxPictureSide, h)) {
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
    if (!args.empty() && args[0] == OptionEntry(TOptionId::Convert).name) {
        return ParseConvert(args);
    }
    ParsedOptions parsed;
    PlayerOptions& options = parsed.options;
    TCommandLine line;
    if (const std::string error = ReadArguments(args, options, line); !error.empty()) {
        return Failure(error);
    }
    if (line.Has(TOptionId::Help)) {
        parsed.action = OptionsAction::Help;
        return parsed;
    }
    if (line.Has(TOptionId::Version)) {
        parsed.action = OptionsAction::Version;
        return parsed;
    }
    parsed.run = RunKindOf(line);
    if (const std::string error = RefuseCombination(line, options, parsed.run); !error.empty()) {
        return Failure(error);
    }
    if (parsed.run == kFolderRun) {
        parsed.action = options.newDemoDir.empty() ? OptionsAction::Bundle : OptionsAction::NewDemo;
    }
    // A loop plays from its start unless told otherwise.
    if (options.loop && !line.Has(TOptionId::Start)) {
        options.startMs = options.loopStartMs;
    }
    return parsed;
}

// The column where the --help text of an option begins.
constexpr size_t kHelpColumn = 24;

std::string HelpText(const std::string& program) {
    std::string text =
        "Usage: " + program + " [OPTION]... [DEMO_DIR]\n" + "  or:  " + program +
        " --check [DEMO_DIR]\n" + "  or:  " + program + " --new-demo DIR [--bundle]\n" +
        "  or:  " + program + " --bundle [DEMO_DIR]\n" + "  or:  " + program +
        " --convert FROM TO [--force]\n" +
        "Plays the demo in DEMO_DIR (default: the working directory): demo.dmo (or, without\n"
        "one, demo.toml), music.mp3, its plug-ins and data/. Full screen at 800 x 600 unless\n"
        "told otherwise.\n"
        "Plug-ins missing from the demo's folder come from QUORIN_PLUGIN_PATH (folders\n"
        "separated by colons), then from the installation.\n"
        "\n";
    for (const TOptionEntry& entry : OptionTable()) {
        if (*entry.help == '\0') {
            continue;
        }
        std::string left = std::string("  ") + entry.name;
        if (entry.value != TOptionValue::None) {
            left += std::string(" ") + entry.valueName;
        }
        if (left.size() + 2 > kHelpColumn) {
            text += left + "\n";
            left.clear();
        }
        left.resize(kHelpColumn, ' ');
        text += left;
        for (const char c : std::string_view(entry.help)) {
            text += c;
            if (c == '\n') {
                text += std::string(kHelpColumn, ' ');
            }
        }
        text += '\n';
    }
    return text;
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
