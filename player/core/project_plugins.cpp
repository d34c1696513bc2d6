/*
 * Parses the whole project file, then gathers plug-in names from three places in turn: the
 * instance records, the data stack and the layers' lines. AddOnce drops empty and repeated names,
 * so the first place to name a plug-in fixes its position in the list.
 */
#include "player/core/project_plugins.h"

#include "player/core/interpreter.h"
#include "player/core/project.h"
#include "player/core/project_toml.h"
#include "player/core/verbs.h"

#include <algorithm>

namespace {

// Names are compared byte for byte, so two that differ only in case are both kept.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// The plug-in a SelectPlugin line chooses, or "".
std::string SelectedBy(const std::string& line) {
    const TCommandParts parts = SplitCommand(line);
    // Any other verb yields "", which AddOnce drops, so callers can pass lines unfiltered.
    return VerbOf(parts.FirstWord) == TVerb::SelectPlugin ? parts.SecondWord : "";
}

} // namespace

TProjectPlugins ReadProjectPlugins(const std::string& fileName) {
    const TProject read = ReadAnyProject(fileName);
    TProjectPlugins project;
    project.PluginPath = read.PluginPath;
    for (const TProjectInstance& instance : read.Instances) {
        // As the load does: a record with an empty name makes no instance.
        if (!instance.Name.empty()) {
            AddOnce(project.Names, instance.Plugin);
        }
    }
    for (const TProjectLine& line : read.DataStack) {
        AddOnce(project.Names, SelectedBy(line.Text));
    }
    for (const TProjectLayer& layer : read.Layers) {
        for (const TProjectLine& line : layer.Content) {
            AddOnce(project.Names, SelectedBy(line.Text));
        }
    }
    return project;
}
