// The player's command line. Without arguments the player plays the demo in the working
// directory full screen, as it always has; the options add a folder to play, a window, a start
// time, a capture to PNG frames (and an MP4 when ffmpeg is installed), edit mode, a loop and a
// clock that follows the music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exit code for a command line that cannot be understood (EX_USAGE of sysexits.h).
constexpr int kUsageExitCode = 64;

struct PlayerOptions {
    std::string demoDir;    // empty: the working directory
    bool windowed = false;  // a normal window: no display-mode switch, no cursor hiding
    int32_t startMs = 0;    // timeline and music start, in ms from the beginning
    std::string captureDir; // empty: play normally; else where the frames go
    int32_t fps = 0;        // capture frames per second (1..1000), only with a capture
    int32_t durationMs = 0; // capture length in ms; 0: until Exit or the end of the music
    bool edit = false;      // edit mode: a normal window, edit keys, reload on save, the HUD
    bool loop = false;      // play loopStartMs to loopEndMs again and again
    int32_t loopStartMs = 0;
    int32_t loopEndMs = 0;   // after loopStartMs
    bool musicClock = false; // the demo's time follows the music's play position
    std::string newDemoDir;  // for OptionsAction::NewDemo: where the starter demo goes
    bool bundle = false;     // copy the plug-ins the demo uses into its folder (after a new demo)
};

// Run: play (or capture). NewDemo: write a starter demo to newDemoDir (and bundle it with
// --bundle). Bundle: bundle the plug-ins of the demo in demoDir. Neither of the last two plays.
enum class OptionsAction { Run, Help, Version, Error, NewDemo, Bundle };

struct ParsedOptions {
    OptionsAction action = OptionsAction::Run;
    PlayerOptions options;
    std::string error; // for OptionsAction::Error: what was wrong, one line
};

// Reads the arguments after the program name. Options are GNU style: "--name VALUE" or
// "--name=VALUE", "--" ends the options, and the one positional argument is the demo folder.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// Seconds as given on the command line ("2", "1.5", ".25") to milliseconds, rounded to the
// nearest. False for anything else: signs, exponents, "inf", more than 1000000 seconds.
bool ParseSeconds(const std::string& text, int32_t& ms);
// "START:END" in seconds, each as ParseSeconds reads it, END after START.
bool ParseLoop(const std::string& text, int32_t& startMs, int32_t& endMs);

// The full --help text: a synopsis and one line per option.
std::string HelpText(const std::string& program);
// The short text shown under an error.
std::string UsageText(const std::string& program);
// The --version line.
std::string VersionText();
