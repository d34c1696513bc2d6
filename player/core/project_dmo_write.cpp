// A TProject written as demo.dmo text, with its counts, one text a line.
#include "player/core/project_toml.h"

#include "player/core/text_file.h"

#include <cstdint>
#include <string>

namespace {

// Every field of demo.dmo stands on a line of its own, found by its position, so one stray break
// would shift all that follows. A line of 0 means no known place, and the message then names the
// file alone.
void CheckOneLine(const std::string& text, int32_t line, const std::string& file) {
    if (text.find_first_of("\r\n\x1a") != std::string::npos) {
        throw TIOError(kMalformedProject,
                       file + (line > 0 ? ":" + std::to_string(line) : "") +
                           ": a text with a line break cannot stand on one line of demo.dmo");
    }
}

} // namespace

std::string WriteDmoProject(const TProject& project) {
    const std::string& file = project.File;
    std::string text = "version2\n";
    // Project texts go through this check; the numbers and the blank separator are added directly,
    // as they cannot hold a break.
    const auto line = [&text, &file](const std::string& value, int32_t at) {
        CheckOneLine(value, at, file);
        text += value + "\n";
    };
    text += project.HeaderFlag ? "1\n" : "0\n";
    // Counts are written as the last index: three lines give 2, an empty list gives -1. The cast
    // comes first because an unsigned 0 minus 1 would wrap round.
    text += std::to_string(static_cast<int64_t>(project.DataStack.size()) - 1) + "\n0\n";
    for (const TProjectLine& entry : project.DataStack) {
        line(entry.Text, entry.Line);
    }
    text += "\n";
    line(project.HeaderText1, 0);
    line(project.PluginPath, 0);
    line(project.HeaderText3, 0);
    line(project.Title, 0);
    text += std::to_string(static_cast<int64_t>(project.Layers.size()) - 1) + "\n";
    for (const TProjectLayer& layer : project.Layers) {
        line(layer.Name, layer.Line);
        // All three counts precede the three lists, and the lists must follow in the same order.
        text += std::to_string(static_cast<int64_t>(layer.Content.size()) - 1) + "\n";
        text += std::to_string(static_cast<int64_t>(layer.Blocks.size()) - 1) + "\n";
        text += std::to_string(static_cast<int64_t>(layer.BlockContent.size()) - 1) + "\n";
        for (const TProjectLine& entry : layer.Content) {
            line(entry.Text, entry.Line);
        }
        for (const TProjectBlock& block : layer.Blocks) {
            // A block takes two lines, start then end, both in ticks.
            text += std::to_string(block.StartPos) + "\n" + std::to_string(block.EndPos) + "\n";
        }
        for (const TProjectLine& entry : layer.BlockContent) {
            line(entry.Text, entry.Line);
        }
    }
    text += std::to_string(static_cast<int64_t>(project.Instances.size()) - 1) + "\n";
    for (const TProjectInstance& instance : project.Instances) {
        line(instance.Name, instance.Line);
        line(instance.Plugin, instance.PluginLine);
    }
    return text;
}
