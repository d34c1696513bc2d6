/*
 * Holds the constant table that ties every command-line option to the runs that take it, its help
 * text and a function that stores its value in PlayerOptions. ReadOption in options.cpp finds an
 * entry by name and calls its function for each argument; whether the options go together is
 * judged afterwards from the scopes of the same entries. Values are written straight into the
 * options, so an option given twice keeps its last value. Lookup by id uses the id as an index, so
 * the rows must follow TOptionId, which is checked at compile time.
 */
#include "player/tools/option_table.h"

#include "player/core/sync_editor.h"

#include <iterator>

namespace {

// The runs that play the demo or read it in full.
constexpr TRunScope kDemoRuns = kPlayRun | kEditRun | kCaptureRun | kCheckRun;

// The limits the texts below name.
static_assert(kMaxPictureSide == 32768 && kMaxFps == 1000 && kMaxJobs == 1024);

// ParseBoundedNumber must come first, since it stores the number that the bit test then reads
// through the reference. 8 & 7 is 0 and passes, 6 & 5 is 4 and fails, and 0 passes as 0 & -1. A
// refused 6 stays in options.samples, but ParseOptions then returns a fresh result from Failure,
// without these options.
bool ApplyMsaa(const std::string& value, PlayerOptions& options) {
    int32_t& samples = options.samples;
    // A power of two, but 1: one sample a pixel is no multisampling and is asked for as 0.
    return ParseBoundedNumber(value, 0, 16, samples) && (samples & (samples - 1)) == 0 &&
           samples != 1;
}

// The match is exact, so "Music" is refused. The word has to be checked before the store, which
// would take any other word for ticks.
bool ApplyClock(const std::string& value, PlayerOptions& options) {
    if (value != "ticks" && value != "music") {
        return false;
    }
    options.musicClock = value == "music";
    return true;
}

// Parses into a local address first, so that host and port change together or, when the text is
// malformed, not at all.
bool ApplyRocket(const std::string& value, PlayerOptions& options) {
    TEditorAddress address;
    if (!ParseEditorAddress(value, address)) {
        return false;
    }
    options.editorHost = address.Host;
    options.editorPort = address.Port;
    return true;
}

// A path option's value: any text but the empty one.
bool ApplyFolder(const std::string& value, std::string& folder) {
    // An empty value, as from "--new-demo=", is stored and then refused. ParseOptions relies on
    // that refusal: it tells --new-demo from --bundle by whether newDemoDir is empty.
    folder = value;
    return !value.empty();
}

// The options with the --help text beside each: two spaces, the option and its value, and the
// text from the 25th column on, lines after the first indented as far.
constexpr TOptionEntry kOptionTable[] = {
    {TOptionId::Windowed, "--windowed", TOptionValue::None, "", kDemoRuns,
     "play in a normal 800 x 600 window", "",
     [](const std::string&, PlayerOptions& o) {
         // A switch gets an empty value here, since ReadOption has already refused
         // "--windowed=VALUE".
         o.windowed = true;
         return true;
     }},
    {TOptionId::Start, "--start", TOptionValue::Seconds, "SECONDS", kDemoRuns,
     "start the timeline and the music at SECONDS", "seconds, such as 12 or 1.5",
     [](const std::string& v, PlayerOptions& o) { return ParseSeconds(v, o.startMs); }},
    {TOptionId::Size, "--size", TOptionValue::Size, "WxH", kDemoRuns,
     "render pictures of W x H pixels (default 800x600); the\n"
     "aspect follows; a window too small shows them scaled",
     "WIDTHxHEIGHT in pixels, such as 1920x1080, each from 1 to 32768",
     [](const std::string& v, PlayerOptions& o) { return ParseSize(v, o.width, o.height); }},
    {TOptionId::Msaa, "--msaa", TOptionValue::Number, "N", kDemoRuns,
     "smooth edges with N samples a pixel: 0 (none), 2, 4 (the\n"
     "default), 8 or 16; the driver may give fewer",
     "the samples a pixel: 0 (none), 2, 4, 8 or 16", ApplyMsaa},
    {TOptionId::Capture, "--capture", TOptionValue::Folder, "OUT", kCaptureRun,
     "write every frame to OUT/frame_000000.png, ... (and\n"
     "OUT/demo.mp4 with the music when ffmpeg is installed);\n"
     "what an earlier capture wrote there is replaced, and\n"
     "nothing else",
     "a folder name",
     [](const std::string& v, PlayerOptions& o) { return ApplyFolder(v, o.captureDir); }},
    {TOptionId::Fps, "--fps", TOptionValue::Number, "N", kCaptureRun,
     "frames per second of a capture (1 to 1000); required", "a whole number from 1 to 1000",
     [](const std::string& v, PlayerOptions& o) {
         // The lower limit of 1 also protects RefuseInCapture, which divides by fps to find the
         // time of the last frame.
         return ParseBoundedNumber(v, 1, kMaxFps, o.fps);
     }},
    {TOptionId::Duration, "--duration", TOptionValue::Seconds, "SECONDS", kCaptureRun,
     "end a capture after SECONDS (default: at Exit or the end of\n"
     "the music)",
     "seconds above 0, such as 10 or 2.5",
     [](const std::string& v, PlayerOptions& o) {
         // The test is made on the rounded milliseconds: "0.0004" parses, rounds to 0 ms and is
         // refused like "0".
         return ParseSeconds(v, o.durationMs) && o.durationMs > 0;
     }},
    {TOptionId::Frames, "--frames", TOptionValue::FrameRange, "FIRST:LAST", kCaptureRun,
     "capture only frames FIRST to LAST of the whole capture,\n"
     "with the same names and pictures, so that ranges captured\n"
     "apart fit together; the range's video is a silent\n"
     "OUT/part_FIRST-LAST.mp4",
     "FIRST:LAST, frame numbers with FIRST <= LAST, such as 0:299",
     [](const std::string& v, PlayerOptions& o) {
         // Each number has at most nine digits, so the last frame times 1000 stays far inside 64
         // bits in RefuseInCapture. "5:5" is a range of one frame; "5:4" is refused.
         return ParseFrameRange(v, o.firstFrame, o.lastFrame);
     }},
    {TOptionId::Jobs, "--jobs", TOptionValue::Number, "N", kCaptureRun,
     "share a capture among N processes (default: one per\n"
     "processor) when its length is known (--duration, the\n"
     "music or --frames)",
     "a whole number of processes from 1 to 1024",
     [](const std::string& v, PlayerOptions& o) {
         return ParseBoundedNumber(v, 1, kMaxJobs, o.jobs);
     }},
    {TOptionId::NoPng, "--no-png", TOptionValue::None, "", kCaptureRun,
     "make only the video, no PNG frames", "",
     [](const std::string&, PlayerOptions& o) {
         // May stand before --capture on the command line, because scopes are compared only after
         // all arguments are read.
         o.png = false;
         return true;
     }},
    {TOptionId::NoVideo, "--no-video", TOptionValue::None, "", kCaptureRun,
     "write only the PNG frames, no video (with --no-png too,\n"
     "frames are rendered and read back, and nothing is written)",
     "",
     [](const std::string&, PlayerOptions& o) {
         o.video = false;
         return true;
     }},
    {TOptionId::Edit, "--edit", TOptionValue::None, "", kEditRun,
     "edit mode for authors: a normal window, keys to pause, seek\n"
     "and loop, reload when a file of the demo is saved, and an\n"
     "on-screen display (H); see the README",
     "",
     [](const std::string&, PlayerOptions& o) {
         // RunKindOf goes by the options given, not by this flag. Beside --capture the run is a
         // capture, and --edit is refused for its scope.
         o.edit = true;
         return true;
     }},
    {TOptionId::Loop, "--loop", TOptionValue::SecondsRange, "START:END", kPlayRun | kEditRun,
     "play from START to END seconds again and again, music too\n"
     "(starts at START unless --start says otherwise)",
     "START:END in seconds, END after START, such as 10:20 or 1.5:4",
     [](const std::string& v, PlayerOptions& o) {
         // This flag makes ParseOptions copy loopStartMs to startMs once all arguments are read,
         // unless --start was given on either side. "10:20" alone starts at 10000 ms; with
         // "--start 12" it starts at 12000 ms.
         o.loop = true;
         return ParseLoop(v, o.loopStartMs, o.loopEndMs);
     }},
    {TOptionId::Clock, "--clock", TOptionValue::Word, "ticks|music", kPlayRun | kEditRun,
     "what the demo's time follows: the system's tick counter\n"
     "(the default) or the music's play position",
     "ticks or music", ApplyClock},
    {TOptionId::Rocket, "--rocket", TOptionValue::Address, "HOST:PORT", kEditRun,
     "edit mode's GNU Rocket sync editor (default\n"
     "localhost:1338), tried every second until it answers",
     "the sync editor's HOST:PORT, such as localhost:1338", ApplyRocket},
    {TOptionId::Check, "--check", TOptionValue::None, "", kCheckRun,
     "read the whole demo without playing it: every warning with\n"
     "its file and line, then a summary; exit 0 when clean, 1\n"
     "with warnings, the I/O error number when it cannot be read",
     "",
     [](const std::string&, PlayerOptions& o) {
         o.check = true;
         return true;
     }},
    {TOptionId::NewDemo, "--new-demo", TOptionValue::Folder, "DIR", kFolderRun,
     "write a small working demo to start from into DIR (the\n"
     "cube field, a README explaining every line, music and\n"
     "data/) and exit; an existing demo.dmo is never overwritten",
     "the folder to write the demo to",
     [](const std::string& v, PlayerOptions& o) { return ApplyFolder(v, o.newDemoDir); }},
    {TOptionId::Bundle, "--bundle", TOptionValue::None, "", kFolderRun,
     "copy the plug-ins the demo uses (in DEMO_DIR, or the one\n"
     "--new-demo writes) into its own folder, so it plays anywhere",
     "",
     [](const std::string&, PlayerOptions& o) {
         // Together with --new-demo the action is NewDemo, and only this flag still says that
         // bundling was asked for.
         o.bundle = true;
         return true;
     }},
    {TOptionId::Convert, "--convert", TOptionValue::Files, "FROM TO", kConvertRun,
     "write project file FROM in the other form: demo.dmo to\n"
     "demo.toml or back (by the ending .toml); an existing TO is\n"
     "kept unless --force follows",
     "two project files, FROM and TO (and --force to replace TO)", nullptr},
    // Only after --convert, and told in its help.
    {TOptionId::Force, "--force", TOptionValue::None, "", kConvertRun, "", "", nullptr},
    {TOptionId::Help, "--help", TOptionValue::None, "", kEveryRun, "show this help and exit", "",
     [](const std::string&, PlayerOptions&) { return true; }},
    {TOptionId::Version, "--version", TOptionValue::None, "", kEveryRun,
     "show the version and exit", "", [](const std::string&, PlayerOptions&) { return true; }},
};

// OptionEntry finds an entry by its place.
constexpr bool InTheOrderOfTheIds() {
    for (size_t i = 0; i < std::size(kOptionTable); ++i) {
        if (static_cast<size_t>(kOptionTable[i].id) != i) {
            return false;
        }
    }
    // The loop alone would pass a table whose last rows are missing. Version is id 21, so 22 rows
    // are required; it must stay the last id, as the count is taken from it.
    return std::size(kOptionTable) == static_cast<size_t>(TOptionId::Version) + 1;
}
static_assert(InTheOrderOfTheIds(), "the table lists every option in the order of TOptionId");

} // namespace

// The order seen here is also the order of --help, and it decides which of several misplaced
// options FirstInTable names.
std::span<const TOptionEntry> OptionTable() {
    return kOptionTable;
}

// Does no range check: `id` must be one of the named ids, for which the compile-time check
// guarantees a row.
const TOptionEntry& OptionEntry(TOptionId id) {
    return kOptionTable[static_cast<size_t>(id)];
}

// Compares the whole text, dashes included, so a shortened "--win" finds nothing. The table lives
// as long as the program, so callers may keep the pointer, as TCommandLine does. --convert and
// --force are found too, though their `apply` is null; a caller must turn them away first, as
// ReadOption does by their scope.
const TOptionEntry* FindOptionEntry(const std::string& name) {
    for (const TOptionEntry& entry : kOptionTable) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}
