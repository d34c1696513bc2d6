#include "player/core/project_plugins.h"

#include "player/core/demo.h"
#include "player/core/interpreter.h"
#include "player/core/text_file.h"

#include <algorithm>

namespace {

void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// The plug-in a SelectPlugin line chooses, or "".
std::string SelectedBy(const std::string& line) {
    const TCommandParts parts = SplitCommand(line);
    return parts.FirstWord == "SelectPlugin" ? parts.SecondWord : "";
}

} // namespace

TProjectPlugins ReadProjectPlugins(const std::string& fileName) {
    // The demo's own readers, without a platform: nothing is drawn and nothing is loaded.
    TDemo demo;
    std::unique_ptr<TTextFile> file = OpenProjectFile(fileName);
    demo.ReadHeader(*file, true);
    demo.Layers->LoadFromText(*file);
    TProjectPlugins project;
    project.PluginPath = demo.PluginPath;
    for (const TInstanceEntry& entry : ReadInstanceEntries(*file)) {
        // As the load does: a record with an empty line makes no instance.
        if (!entry.InstanceName.empty()) {
            AddOnce(project.Names, entry.PluginName);
        }
    }
    for (const std::string& line : demo.DataStack) {
        AddOnce(project.Names, SelectedBy(line));
    }
    for (int32_t i = 0; i <= demo.Layers->Count(); ++i) {
        const TCountedList<std::string>& content = demo.Layers->Items(i).Content();
        for (int32_t j = 0; j <= content.Count(); ++j) {
            AddOnce(project.Names, SelectedBy(content[j]));
        }
    }
    return project;
}
