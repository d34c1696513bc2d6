// The plug-ins a project uses, read without loading any of them: for tools that work on a demo
// folder (bundling its plug-ins) rather than play it.
#pragma once

#include <string>
#include <vector>

struct TProjectPlugins {
    std::string PluginPath;         // the header's plug-in folder, as written ("plugins\")
    std::vector<std::string> Names; // plug-in names, each once, in order of first appearance
};

// Reads the project file `fileName` as a load would (header, layers, instances) and gathers the
// plug-in names of the instance section and those that SelectPlugin lines in the data stack or
// the layers choose for a later Create. A file that cannot be read, or a malformed number,
// throws TIOError (text_file.h).
TProjectPlugins ReadProjectPlugins(const std::string& fileName);
