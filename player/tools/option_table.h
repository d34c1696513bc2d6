// The player's command-line options, each written once: its name, the value it takes, the runs
// that take it, its lines of --help and what its value must be. The parser and the --help text
// (options.cpp) read this table; the tests hold the usage text and the manual page's option list
// to it.
#pragma once

#include "player/tools/options.h"

#include <span>
#include <string>

// Every option, in the order of the table.
enum class TOptionId {
    Windowed,
    Start,
    Size,
    Msaa,
    Capture,
    Fps,
    Duration,
    Frames,
    Jobs,
    NoPng,
    NoVideo,
    Edit,
    Loop,
    Clock,
    Rocket,
    Check,
    NewDemo,
    Bundle,
    Convert,
    Force,
    Help,
    Version,
};

// What follows an option ("--name VALUE" or "--name=VALUE").
enum class TOptionValue {
    None,         // a switch: "--name=VALUE" is refused
    Seconds,      // "12", "1.5" (ParseSeconds)
    SecondsRange, // "START:END" in seconds (ParseLoop)
    Number,       // a whole number within limits
    Size,         // "WIDTHxHEIGHT" (ParseSize)
    FrameRange,   // "FIRST:LAST" (ParseFrameRange)
    Word,         // one of a few words
    Address,      // "HOST:PORT"
    Folder,       // a path, not empty
    Files,        // the rest of the command line (--convert FROM TO)
};

struct TOptionEntry {
    TOptionId id;
    const char* name;      // "--start"
    TOptionValue value;    // TOptionValue::None: a switch
    const char* valueName; // "SECONDS" in the help, the usage and the manual; "" for a switch
    // The runs that take the option (TRunKind bits); the others refuse it. Some runs take an
    // option they have no use for, as they always have (--windowed in a capture).
    TRunScope scope;
    // Its --help lines, '\n' between them; "" when another option's lines tell of it.
    const char* help;
    const char* wants; // a bad value: "NAME wants WANTS (got 'VALUE')"
    // Stores `value` (empty for a switch) in `options`; false when the value is malformed. Null
    // for the options that the parser reads apart (--convert, --force).
    bool (*apply)(const std::string& value, PlayerOptions& options);
};

// The table, in the order --help lists it.
std::span<const TOptionEntry> OptionTable();

// The entry of `id`; every id has one.
const TOptionEntry& OptionEntry(TOptionId id);

// The entry named `name` ("--start"), or null when there is none.
const TOptionEntry* FindOptionEntry(const std::string& name);
