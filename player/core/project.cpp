/*
 * Reads a project strictly front to back from one open text file into plain data: header, layers,
 * instances, then a count of what is left over. No section has a marker, so each reader relies on
 * the one before it having stopped exactly at its end, and the order of calls is the file format
 * itself. Lists are preceded by their last index, not their length. ReadProject and
 * ReadProjectText differ only in where the text comes from.
 */
#include "player/core/project.h"

#include "player/core/text_file.h"

#include <memory>

// Appends to DataStack without clearing it, so `project` must be fresh.
void ReadProjectHeader(TTextFile& file, TProject& project) {
    project.File = file.Name();
    // Only the low byte counts: 256 reads as false, 257 and -1 as true.
    project.HeaderFlag = (ReadInteger(file, "the header's first number, a flag") & 0xFF) != 0;
    const int32_t stackLast = ReadInteger(file, "the last index of the start-up commands");
    ReadInteger(file, "the header's third number, which is ignored");
    // The index is 64-bit because the last index may be the largest int32_t, which a 32-bit
    // counter could not pass without overflowing.
    for (int64_t i = 0; i <= stackLast && MoreEntries(file, i); ++i) {
        std::string line = ReadTextLine(file);
        project.DataStack.push_back({std::move(line), file.ValueLine()});
    }
    ReadTextLine(file); // read and ignored
    project.HeaderText1 = ReadTextLine(file);
    project.PluginPath = ReadTextLine(file);
    project.HeaderText3 = ReadTextLine(file);
    project.Title = ReadTextLine(file);
}

std::vector<TProjectLayer> ReadLayerSection(TTextFile& file) {
    std::vector<TProjectLayer> layers;
    const int32_t last = ReadInteger(file, "the last layer index");
    for (int64_t i = 0; i <= last && MoreEntries(file, i); ++i) {
        TProjectLayer layer;
        layer.Name = ReadTextLine(file);
        layer.Line = file.ValueLine();
        const std::string whose = " of layer '" + layer.Name + "', whose record begins on line " +
                                  std::to_string(layer.Line);
        // All three last indexes stand before the three lists. With 1, 0 and -1 the layer has two
        // content lines, one block and no block-content names.
        const int32_t contentLast = ReadInteger(file, "the last index of the content lines", whose);
        const int32_t blockLast = ReadInteger(file, "the last index of the blocks", whose);
        const int32_t blockContentLast =
            ReadInteger(file, "the last index of the block-content names", whose);
        for (int64_t c = 0; c <= contentLast && MoreEntries(file, c); ++c) {
            std::string line = ReadTextLine(file);
            layer.Content.push_back({std::move(line), file.ValueLine()});
        }
        for (int64_t b = 0; b <= blockLast && MoreEntries(file, b); ++b) {
            TProjectBlock block;
            block.StartPos = ReadInteger(file, "the start of a block", whose);
            // Taken before the end is read, since ValueLine follows the value read last.
            block.Line = file.ValueLine();
            block.EndPos = ReadInteger(file, "the end of a block", whose);
            layer.Blocks.push_back(block);
        }
        for (int64_t k = 0; k <= blockContentLast && MoreEntries(file, k); ++k) {
            std::string entry = ReadTextLine(file);
            layer.BlockContent.push_back({std::move(entry), file.ValueLine()});
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

std::vector<TProjectInstance> ReadInstanceSection(TTextFile& file) {
    std::vector<TProjectInstance> instances;
    const int32_t last = ReadInteger(file, "the last instance index");
    for (int64_t i = 0; i <= last && MoreEntries(file, i); ++i) {
        TProjectInstance instance;
        instance.Name = ReadTextLine(file);
        instance.Line = file.ValueLine();
        instance.Plugin = ReadTextLine(file);
        instance.PluginLine = file.ValueLine();
        instances.push_back(std::move(instance));
    }
    return instances;
}

void ReadProjectBody(TTextFile& file, TProject& project) {
    project.Layers = ReadLayerSection(file);
    project.Instances = ReadInstanceSection(file);
    // Skips blanks and line ends so that FirstUnreadLine is the line of real text. The test for -1
    // must stay: the end of the file is also <= 0x20, and the loop would not finish.
    while (file.Peek() != -1 && file.Peek() <= 0x20) {
        file.Get();
    }
    project.UnreadLines = 0;
    // Noted before the loop below moves the file on. If "x", an empty line and "y" are left,
    // UnreadLines becomes 2 and this is the line of "x".
    project.FirstUnreadLine = file.AtEnd() ? 0 : file.Line();
    while (!file.AtEnd()) {
        if (!ReadTextLine(file).empty()) {
            ++project.UnreadLines;
        }
    }
}

namespace {

// The project is local until both halves are read, so an exception leaves the caller with no
// half-filled one.
TProject ReadWholeProject(TTextFile& file) {
    TProject project;
    ReadProjectHeader(file, project);
    ReadProjectBody(file, project);
    return project;
}

} // namespace

TProject ReadProject(const std::string& fileName) {
    return ReadWholeProject(*OpenProjectFile(fileName));
}

TProject ReadProjectText(const std::string& text, const std::string& name) {
    return ReadWholeProject(*ProjectTextFile(text, name));
}
