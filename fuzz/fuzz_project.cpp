// Fuzz target: the demo project file as TDemo::LoadProject reads it (version line, header with
// its data stack, layer section, instance section), from memory, and the demo built from it;
// then the look over it for mistakes (CheckDemo, SummarizeDemo), the data stack, and the layers of
// a frame at two positions: the interpreter and the scheduler on whatever names, blocks and chains
// of Call and DoStack the input makes, with the layers' name index, the recursion guard and the
// depth limit.
//
// Plug-in loading is pointed at a folder that does not exist, so the instance section and every
// Create run their whole course (AddInstance, the library path mapping, the failed load) without
// ever opening a library.
//
// A fatal reading error throws TIOError; the only one reading from memory can give is 106, a
// malformed integer.
#include "common/message.h"
#include "player/core/check.h"
#include "player/core/demo.h"
#include "player/core/project.h"
#include "player/core/text_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kInvalidNumber = 106;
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
    TDemo demo;
    try {
        TProject project = ReadProjectText(std::string(reinterpret_cast<const char*>(data), size));
        project.PluginPath = kNoPlugins;
        demo.Build(project);
    } catch (const TIOError& fatal) {
        Check(fatal.Code() == kInvalidNumber);
        return 0;
    }
    // What the rest of the player relies on.
    Check(demo.DataStack.size() == static_cast<size_t>(demo.StackLast) + 1);
    Check(demo.Layers->Count() >= 0);
    for (int32_t i = 0; i <= demo.Layers->Count(); ++i) {
        const TDemoLayer& layer = demo.Layers->Items(i);
        Check(layer.ContentCount() >= 0 && layer.BlockCount() >= 0 &&
              layer.BlockContentCount() >= 0);
    }
    for (int32_t i = 0; i <= demo.Instances->Count(); ++i) {
        Check(!demo.Instances->Items(i).Plugin.Loaded());
    }

    const std::vector<TDemoWarning> warnings = CheckDemo(demo);
    Check(warnings.size() <= kMaxDemoWarnings + 1);
    for (const TDemoWarning& warning : warnings) {
        Check(!warning.Text.empty() && warning.Line >= 0);
    }
    const TDemoSummary summary = SummarizeDemo(demo);
    Check(summary.Layers == demo.Layers->Count() + 1);
    demo.RunDataStack();
    for (const int32_t position : {40, 1600}) {
        demo.SetPosition(position);
        demo.RunAllLayers();
    }
    return 0;
}
