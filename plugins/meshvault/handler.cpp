/*
 * Keeps loaded models in an array and finds them again by the exact name they were loaded with. A
 * load fills the spare entry at the end, reports problems, prepares the model for drawing and then
 * appends a new spare. Drawing searches the loaded entries in order, and a name that is not found
 * goes to a warning given once per name. Count and the array's size must change together, the
 * array being one longer.
 */
#include "plugins/meshvault/handler.h"

#include "common/message.h"
#include "common/paths.h"
#include "plugins/meshvault/render.h"

namespace {

// Names that differ only in letter case or in the direction of their slashes.
std::string Folded(const std::string& name) {
    std::string folded = SlashPath(name);
    for (char& c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

// The "quorin:" line for a load, or "" when there is nothing to say.
std::string LoadProblem(const TModelLoadReport& report) {
    // The order matters: the later flags describe the content, which says something only once the
    // file was read.
    if (report.file.status != TFileStatus::Ok) {
        return report.file.status == TFileStatus::NotFound
                   ? "model file not found"
                   : FileReadProblem(report.file, kMaxModelFileBytes);
    }
    if (!report.is3ds) {
        return "not a 3DS file (it does not start with a 3DS main chunk); nothing is drawn";
    }
    if (!report.whole) {
        return "the 3DS file is damaged or cut short; what was read before the damage is kept";
    }
    return {};
}

} // namespace

TModelHandler::TModelHandler() : Models(1) {}

TModelHandler::~TModelHandler() {
    // Models go in load order, each with its objects and textures.
    for (TModel& entry : Models) {
        // Reset one by one because the vector itself does not promise an order of destruction for
        // its elements.
        entry.Model.reset();
    }
}

void TModelHandler::Load(const std::string& name) {
    TModel& spare = Models[static_cast<size_t>(Count)];
    spare.Model = std::make_unique<T3DModel>();
    spare.Name = name;
    // The entry stays whatever the outcome: a model that failed to load simply draws nothing.
    TModelLoadReport report;
    spare.Model->LoadFromFile(name, &report);
    const std::string problem = LoadProblem(report);
    if (!problem.empty()) {
        Diagnostic("loadModel " + name + ": " + problem);
    }
    std::string leadsTo;
    if (report.file.status == TFileStatus::Ok &&
        PathLeavesWorkingFolder(report.hostPath, &leadsTo)) {
        Diagnostic("loadModel " + name + ": the path leaves the demo folder (it leads to " +
                   leadsTo + ")");
    }
    // Must come before the resize below, which may move the entries and leave `spare` dangling.
    PrepareModel(*spare.Model);
    ++Count;
    Models.resize(static_cast<size_t>(Count) + 1);
}

void TModelHandler::Draw(const std::string& name) const {
    for (int32_t i = 0; i < Count; ++i) {
        const TModel& entry = Models[static_cast<size_t>(i)];
        // When a name was loaded twice, the earlier entry is drawn and the later one is never
        // reached.
        if (entry.Name == name) {
            if (entry.Model != nullptr) {
                entry.Model->Draw();
            }
            return;
        }
    }
    WarnNotLoaded(name);
}

void TModelHandler::WarnNotLoaded(const std::string& name) const {
    // The insertion reports whether the name is new, so a draw repeated every frame warns only
    // once.
    if (!warnedNames_.insert(name).second) {
        return;
    }
    std::string text = "drawModel " + name + ": no model was loaded under that name";
    const std::string folded = Folded(name);
    for (int32_t i = 0; i < Count; ++i) {
        const std::string& loaded = Models[static_cast<size_t>(i)].Name;
        if (Folded(loaded) == folded) {
            text += "; did you mean \"" + loaded + "\"? (names must match exactly)";
            break;
        }
    }
    Diagnostic(text);
}
