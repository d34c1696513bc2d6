// The player's command line. Without arguments the player plays the demo in the working
// directory full screen, as it always has; the options add a folder to play, a window, a start
// time, a picture size and a capture to PNG frames (and an MP4 when ffmpeg is installed), whole
// or in ranges, over several processes; edit mode, a loop and a clock that follows the music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exit code for a command line that cannot be understood (EX_USAGE of sysexits.h).
constexpr int kUsageExitCode = 64;

// The kinds of run a command line asks for. They are bits, so that a set of them (a TRunScope)
// can say which runs take an option.
enum TRunKind : uint32_t {
    kPlayRun = 1u << 0,    // play the demo (the default)
    kEditRun = 1u << 1,    // --edit
    kCaptureRun = 1u << 2, // --capture
    kCheckRun = 1u << 3,   // --check
    kFolderRun = 1u << 4,  // --new-demo, --bundle: work on a demo folder, play nothing
    kConvertRun = 1u << 5, // --convert: a project file from one form to the other
};
using TRunScope = uint32_t;
constexpr TRunScope kEveryRun =
    kPlayRun | kEditRun | kCaptureRun | kCheckRun | kFolderRun | kConvertRun;

struct PlayerOptions {
    std::string demoDir;    // empty: the working directory
    bool windowed = false;  // a normal window: no display-mode switch, no cursor hiding
    int32_t startMs = 0;    // timeline and music start, in ms from the beginning
    std::string captureDir; // empty: play normally; else where the frames go
    int32_t fps = 0;        // capture frames per second (1..1000), only with a capture
    int32_t durationMs = 0; // capture length in ms; 0: until Exit or the end of the music
    // The picture's size in pixels; 0 x 0: the player's own 800 x 600.
    int32_t width = 0;
    int32_t height = 0;
    // A capture of frames firstFrame to lastFrame (inclusive) of the whole capture's numbering;
    // -1, -1: the whole capture.
    int64_t firstFrame = -1;
    int64_t lastFrame = -1;
    bool png = true;   // a capture writes PNG frames
    bool video = true; // a capture makes a video (when ffmpeg is installed)
    int32_t jobs = 0;  // processes sharing a capture; 0: one per processor
    bool edit = false; // edit mode: a normal window, edit keys, reload on save, the HUD
    bool loop = false; // play loopStartMs to loopEndMs again and again
    int32_t loopStartMs = 0;
    int32_t loopEndMs = 0;   // after loopStartMs
    bool musicClock = false; // the demo's time follows the music's play position
    std::string newDemoDir;  // for OptionsAction::NewDemo: where the starter demo goes
    bool bundle = false;     // copy the plug-ins the demo uses into its folder (after a new demo)
    // For OptionsAction::Convert: the project file to read, the one to write, and whether an
    // existing one is replaced.
    std::string convertFrom;
    std::string convertTo;
    bool force = false;
    bool check = false;  // read the demo and tell what is wrong, instead of playing it
    int32_t samples = 4; // multisampling: samples a pixel, 0 for none (--msaa)

    // Edit mode's sync editor (--rocket HOST:PORT).
    std::string editorHost = "localhost";
    uint16_t editorPort = 1338;
};

// The largest picture side --size accepts; what the OpenGL in use can render is checked when
// the picture is made.
constexpr int32_t kMaxPictureSide = 32768;
// The largest number of capture processes --jobs accepts.
constexpr int32_t kMaxJobs = 1024;
// The largest frame rate of a capture: one frame a millisecond.
constexpr int32_t kMaxFps = 1000;

// Run: play, edit, capture or check (the run kind tells which). NewDemo: write a starter demo to
// newDemoDir (and bundle it with --bundle). Bundle: bundle the plug-ins of the demo in demoDir.
// Convert: write convertFrom in the other form to convertTo. None of the last three plays.
enum class OptionsAction { Run, Help, Version, Error, NewDemo, Bundle, Convert };

struct ParsedOptions {
    OptionsAction action = OptionsAction::Run;
    TRunKind run = kPlayRun; // for Run, NewDemo, Bundle and Convert: the kind of run
    PlayerOptions options;
    std::string error; // for OptionsAction::Error: what was wrong, one line
};

// Reads the arguments after the program name. Options are GNU style: "--name VALUE" or
// "--name=VALUE", "--" ends the options, and the one positional argument is the demo folder.
// "--convert" as the first argument starts a command line of its own: two project files and
// "--force" in any order. The first malformed argument, or the first option that does not go
// with the others, makes the result OptionsAction::Error; --help and --version win over
// everything else once every argument is read.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// Seconds as given on the command line ("2", "1.5", ".25") to milliseconds, rounded to the
// nearest. False for anything else: signs, exponents, "inf", more than 1000000 seconds.
bool ParseSeconds(const std::string& text, int32_t& ms);
// "START:END" in seconds, each as ParseSeconds reads it, END after START.
bool ParseLoop(const std::string& text, int32_t& startMs, int32_t& endMs);
// A whole number from `least` to `most` in plain decimal digits (no sign, no spaces, at most 10
// digits). False for anything else, and `value` is then left as it was.
bool ParseBoundedNumber(const std::string& text, int32_t least, int32_t most, int32_t& value);
// "1920x1080" to a width and a height, each from 1 to kMaxPictureSide. False for anything else.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height);
// "100:249" to a first and a last frame, 0 <= first <= last < 10^9. False for anything else.
bool ParseFrameRange(const std::string& text, int64_t& first, int64_t& last);

// The full --help text: a synopsis and one line per option.
std::string HelpText(const std::string& program);
// The short text shown under an error.
std::string UsageText(const std::string& program);
// The --version line.
std::string VersionText();
