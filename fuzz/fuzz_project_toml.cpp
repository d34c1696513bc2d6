// Fuzz target: demo.toml as the player reads it (toml++, then the project's own checks of keys,
// kinds, times and names), from memory; then, for what reads, both writers: the project written
// as demo.toml and as demo.dmo must read back equal to it, and the demo built from it (with
// plug-in loading pointed at a folder that does not exist) is looked over as a load does.
//
// A mistake in the text throws TIOError; the only one reading from memory can give is
// kMalformedProject.
#include "common/message.h"
#include "player/core/check.h"
#include "player/core/demo.h"
#include "player/core/project.h"
#include "player/core/project_toml.h"
#include "player/core/text_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Relative, and missing: every library path built on it fails to load.
const char* const kNoPlugins = "quorin-fuzz-no-such-folder/";

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageSink([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TProject project;
    try {
        project =
            ParseTomlProject(std::string(reinterpret_cast<const char*>(data), size), "demo.toml");
    } catch (const TIOError& fatal) {
        Check(fatal.Code() == kMalformedProject && !fatal.Detail().empty());
        return 0;
    }
    // Every entry has its line.
    for (const TProjectLine& line : project.DataStack) {
        Check(line.Line > 0);
    }
    for (const TProjectLayer& layer : project.Layers) {
        Check(layer.Line > 0);
    }
    // Both forms give the project back.
    Check(ParseTomlProject(WriteTomlProject(project), "demo.toml") == project);
    Check(ReadProjectText(WriteDmoProject(project), "demo.dmo") == project);

    project.PluginPath = kNoPlugins;
    TDemo demo;
    demo.Build(project);
    const std::vector<TDemoWarning> warnings = CheckDemo(demo);
    Check(warnings.size() <= kMaxDemoWarnings + 1);
    return 0;
}
