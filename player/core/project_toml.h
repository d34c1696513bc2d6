// demo.toml: the project written for people. It holds all that demo.dmo holds, with nothing
// counted, comments allowed, times in seconds (or beats and rows once a tempo is set) and names
// instead of positions:
//
//     title = "Cube Field"
//     plugins = "plugins/"                  # put in front of every plug-in name
//     tempo = { bpm = 120, rows_per_beat = 8 }
//     load = ["models loadModel data/ship.3ds"] # the start-up commands, run at load
//
//     [instances]                           # instance name = plug-in name, in this order
//     stage = "stagehand"
//     cubes = "prismlawn"
//
//     [[layer]]                             # the layers, in timeline order
//     name = "field"
//     lines = ["cubes draw2 0"]             # run every frame while a block covers the time
//     blocks = [[0, 32], ["16 beats", "24 beats"]]   # start and end, both covered
//     block_info = ["cubes"]                # instances sent the active block (SendBlockInfo)
//
// A time is a number of seconds, or a text: "1.5 s", "250 ms", "8 beats", "64 rows", "160 ticks".
// Every time must stand on the timeline's grid of 6.25 ms ticks; one that does not is told with
// the two nearest times, never rounded. Optional keys: header_flag (a bool, true when left
// out), header_text1 and header_text3 (texts kept and not used).
//
// Every mistake is told as "demo.toml:LINE: ...": TOML syntax, a key that is not known (with
// "did you mean"), a value of the wrong kind, a time off the grid or in beats without a tempo,
// an instance named twice. They are fatal: the reader throws TIOError kMalformedProject. A layer
// named twice is a warning (TProject::Warnings); blocks that end before they start or overlap,
// and plug-ins that cannot be found, are told by the load as for demo.dmo, and blocks and Exit
// past the end of the music by --check (CheckMusicEnd).
#pragma once

#include "player/core/project.h"

#include <cstdint>
#include <string>

inline constexpr char kTomlProjectFileName[] = "demo.toml";

// The I/O error number of a project file whose content is malformed (EX_DATAERR).
inline constexpr int kMalformedProject = 65;

// True for a file name that ends in ".toml".
bool IsTomlProjectName(const std::string& fileName);

// Reads demo.toml `fileName`. Opening fails as for demo.dmo (2, 3, 5, 100).
TProject ReadTomlProject(const std::string& fileName);
// The same from text in memory; `name` is used in the messages.
TProject ParseTomlProject(const std::string& text, const std::string& name);

// Either form, by the name's ending.
TProject ReadAnyProject(const std::string& fileName);

// The project file the player reads in the working directory: demo.dmo when it exists,
// otherwise demo.toml when that exists, otherwise demo.dmo (whose absence is then told).
std::string ProjectFileInFolder();

// The project as demo.toml text. Where the project holds what the form cannot hold, `said`
// receives one line each (with its line in the project's file): a text that is not UTF-8 (read
// as Latin-1), an instance record that makes no instance.
std::string WriteTomlProject(const TProject& project, std::vector<std::string>* said = nullptr);

// The project as demo.dmo text (with its version line). A text with a line break cannot stand
// on one line: throws TIOError kMalformedProject naming its place.
std::string WriteDmoProject(const TProject& project);

// Ticks of 6.25 ms as the shortest decimal seconds that give them exactly ("0.00625", "32").
std::string TicksAsSeconds(int32_t ticks);
