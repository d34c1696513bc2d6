// A look over a loaded demo for what its author most likely did not mean: calls to instances
// or layers that do not exist, methods a plug-in does not list, verbs in the wrong case, tabs
// in commands, blocks that end before they start or overlap, no Exit that is ever reached,
// blocks and Exit past the end of the music.
// Each finding is a warning with its place; none changes what the demo does (the file format
// and the run stay as they are). A summary line says what the demo holds and where it ends.
//
// The look is static: it reads the loaded project, the instances and their method lists, and
// runs nothing. What only a plug-in knows (a model name drawn but never loaded, a missing
// texture) the plug-in tells itself when it meets it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDemo;

struct TDemoWarning {
    int32_t Line = 0; // in the project file, from 1; 0: the demo as a whole
    std::string Text;
};

// At most this many warnings are given one by one; the rest are counted in one last line.
inline constexpr size_t kMaxDemoWarnings = 100;

// The warnings for a loaded demo, in file order within each kind. Linear in the size of the
// project (a hostile file of a million lines is looked over in about the time it takes to read).
std::vector<TDemoWarning> CheckDemo(const TDemo& demo);

// The length of the soundtrack `musicFile` (a name in the working directory, as
// ChooseMusicFile gives it) that the player would play, in samples at 44100 Hz, told without
// decoding it where its library knows it. -1 when there is nothing to compare with: no file, no
// regular file, an empty or too large one, one the output cannot play or no decoder reads
// (what is wrong with it is told where the music is opened).
int64_t PlayedMusicLength(const std::string& musicFile);

// The blocks and the Exit lines that the timeline reaches after the soundtrack `musicFile`,
// `samples` long at 44100 Hz, has ended, one warning each with its line: the music plays once,
// the timeline runs on in silence, and a capture ends with the music. A block that starts
// after the end, one the end cuts, an Exit reached after it. A block whose last frame is the
// one the music ends in is fine. Nothing for `samples` < 0.
std::vector<TDemoWarning> CheckMusicEnd(const TDemo& demo, const std::string& musicFile,
                                        int64_t samples);

// "FILE:LINE: text", or "FILE: text" for the demo as a whole.
std::string Placed(const std::string& file, const TDemoWarning& warning);

// What a demo holds and how long it runs.
struct TDemoSummary {
    int32_t Layers = 0;
    int32_t Blocks = 0;    // blocks read from the file
    int32_t Instances = 0; // instances made, by the file and by the start-up commands
    int32_t Models = 0;    // distinct loadModel arguments in all commands
    int32_t LastTick = -1; // the end of the last block that can run, in ticks; -1: none
    // Where the first Exit that can run is reached: at load (an Exit in the start-up commands
    // or in what they run), at a position in ticks, or never.
    enum class TEnd { AtLoad, AtPosition, Never } End = TEnd::Never;
    int32_t EndTick = 0;  // for AtPosition
    std::string EndLayer; // the layer that holds that Exit; empty at load
    int32_t EndLine = 0;  // the Exit's line in the project file
};

TDemoSummary SummarizeDemo(const TDemo& demo);

// One line: "demo.dmo: 9 layers, 9 blocks, 3 instances, 4 models; the timeline runs to 32 s;
// it ends at 30 s (Exit in layer 'end', line 250)".
std::string SummaryLine(const std::string& file, const TDemoSummary& summary);
