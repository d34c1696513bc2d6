// The project as plain data: what a project file holds, each item with the line it stands on,
// and nothing else. Reading a project runs nothing, draws nothing and loads no library; the
// demo (demo.h) is built from what is read here.
//
// The lists hold the entries as written: a count of -1 gives an empty list, a count of 0 one
// entry. The demo's counted lists (counted_list.h) add their placeholders when it is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TTextFile;

// The project file of a demo folder, in the working directory.
inline constexpr char kProjectFileName[] = "demo.dmo";

// A text line of the project and where it stands (0: not read from a file).
struct TProjectLine {
    std::string Text;
    int32_t Line = 0;
    bool operator==(const TProjectLine& other) const { return Text == other.Text; }
};

// A stretch of the timeline in ticks of 6.25 ms, both ends covered; Line is its start's line.
struct TProjectBlock {
    int32_t StartPos = 0;
    int32_t EndPos = 0;
    int32_t Line = 0;
    bool operator==(const TProjectBlock& other) const {
        return StartPos == other.StartPos && EndPos == other.EndPos;
    }
};

struct TProjectLayer {
    std::string Name;
    int32_t Line = 0; // of the name
    std::vector<TProjectLine> Content;
    std::vector<TProjectBlock> Blocks;
    std::vector<TProjectLine> BlockContent; // instance names told the active block
    bool operator==(const TProjectLayer& other) const {
        return Name == other.Name && Content == other.Content && Blocks == other.Blocks &&
               BlockContent == other.BlockContent;
    }
};

// One instance record as written. A record with an empty name makes no instance, and neither
// does a name taken by an earlier record.
struct TProjectInstance {
    std::string Name;
    std::string Plugin;
    int32_t Line = 0;       // of the name
    int32_t PluginLine = 0; // of the plug-in name
    bool operator==(const TProjectInstance& other) const {
        return Name == other.Name && Plugin == other.Plugin;
    }
};

// Something the reader noticed that does not stop the load: told by the load with its line.
struct TProjectWarning {
    int32_t Line = 0;
    std::string Text;
};

// Equality compares what the project holds, not where it stands: a project and its conversion
// to the other file form are equal.
struct TProject {
    std::string File; // the file it was read from, as given ("demo.dmo"), for messages
    bool HeaderFlag = false;
    std::vector<TProjectLine> DataStack; // the start-up commands, in order
    std::string HeaderText1;
    std::string PluginPath; // put in front of every plug-in name, as written
    std::string HeaderText3;
    std::string Title;
    std::vector<TProjectLayer> Layers;
    std::vector<TProjectInstance> Instances;
    // Non-empty lines after the instance section, which nothing reads: how many, and the line of
    // the first.
    int32_t UnreadLines = 0;
    int32_t FirstUnreadLine = 0;
    std::vector<TProjectWarning> Warnings;

    bool operator==(const TProject& other) const {
        return HeaderFlag == other.HeaderFlag && DataStack == other.DataStack &&
               HeaderText1 == other.HeaderText1 && PluginPath == other.PluginPath &&
               HeaderText3 == other.HeaderText3 && Title == other.Title && Layers == other.Layers &&
               Instances == other.Instances;
    }
    bool operator!=(const TProject& other) const { return !(*this == other); }
};

// Reads the project file `fileName` (demo.dmo, its optional version line first). A file that
// cannot be read, or a malformed number, throws TIOError (text_file.h) with the place in its
// detail.
TProject ReadProject(const std::string& fileName);
// The same reading of a project file's text held in memory, named `name` in messages.
TProject ReadProjectText(const std::string& text, const std::string& name = "");

// The same reading from an open file past its version line (OpenProjectFile), in two halves,
// for a load that shows its progress between them: the header, then the layer and instance
// sections and what follows them.
void ReadProjectHeader(TTextFile& file, TProject& project);
void ReadProjectBody(TTextFile& file, TProject& project);

// The sections one by one, from the file's position.
std::vector<TProjectLayer> ReadLayerSection(TTextFile& file);
std::vector<TProjectInstance> ReadInstanceSection(TTextFile& file);
