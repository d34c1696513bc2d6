// Edit mode's memory of shader versions between runs.
#include "version_memory.h"

#include <utility>

namespace shaderbox {

namespace {

// The records' folder; empty when there is none (then said once).
const std::string& Folder() {
    if (!state.recordFolder) {
        std::string why;
        state.recordFolder = RecordFolder(why);
        if (state.recordFolder->empty()) {
            state.recordsOff = true;
            Report("shader versions cannot be kept between runs (" + why +
                   "); edit mode goes on without them");
        }
    }
    return *state.recordFolder;
}

void RecordsFailed(const std::string& error) {
    if (!state.recordsOff) {
        state.recordsOff = true;
        Report("shader versions cannot be kept between runs (" + error +
               "); edit mode goes on without them");
    }
}

} // namespace

bool Recall(TShader& shader, std::string& source) {
    shader.recordPath = RecordPath(shader.hostPath);
    if (shader.recordPath.empty() || Folder().empty()) {
        shader.recordPath.clear();
        return true;
    }
    const auto [found, first] = state.memories.try_emplace(shader.recordPath);
    TFileMemory& memory = found->second;
    if (first) {
        TVersionRecords records = ReadRecords(Folder(), shader.recordPath);
        memory.good = records.good;
        memory.goodSource = std::move(records.goodSource);
        if (!records.tryingHere) {
            memory.hung = records.trying; // the run that tried it ended before it finished
        }
    }
    if (!memory.hung || *memory.hung != VersionOf(source)) {
        return true;
    }
    const std::string what = shader.file + ": this version did not finish a frame in the last run";
    if (!memory.good || *memory.good == *memory.hung) {
        Report(what + "; nothing draws for it until you save the file again");
        return false;
    }
    Report(what + "; its last good version draws until you save the file again");
    source = memory.goodSource;
    return true;
}

void BeforePass(const TShader& shader) {
    if (shader.recordPath.empty()) {
        return;
    }
    TFileMemory& memory = state.memories[shader.recordPath];
    if (memory.good == shader.version || memory.trying == shader.version) {
        return;
    }
    if (memory.fence != nullptr) {
        // Another version of the same file (loaded under a second name) was being tried.
        glDeleteSync(memory.fence);
        memory.fence = nullptr;
    }
    memory.trying = shader.version;
    memory.tryingSource = shader.source;
    memory.tryingWhat = shader.file + " (draw " + shader.name + ")";
    if (memory.hung == shader.version) {
        memory.hung.reset(); // saved again: tried again
    }
    std::string error;
    if (!state.recordsOff && !WriteTrying(Folder(), shader.recordPath, shader.version, error)) {
        RecordsFailed(error);
    }
}

void AfterPass(const TShader& shader) {
    if (shader.recordPath.empty()) {
        return;
    }
    TFileMemory& memory = state.memories[shader.recordPath];
    if (memory.trying == shader.version && memory.fence == nullptr) {
        memory.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
}

void SettleTried() {
    for (auto& [path, memory] : state.memories) {
        if (memory.fence == nullptr) {
            continue;
        }
        // Not waited for: a pass that never ends must leave the frame to the passes that name
        // themselves busy (with their lines) when the GL holds them up.
        if (glClientWaitSync(memory.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
            continue; // still running: asked again at the next frame
        }
        glDeleteSync(memory.fence);
        memory.fence = nullptr;
        if (!memory.trying) {
            continue;
        }
        memory.good = memory.trying;
        memory.goodSource = std::move(memory.tryingSource);
        memory.trying.reset();
        memory.tryingSource.clear();
        std::string error;
        if (!state.recordsOff &&
            !WriteGood(Folder(), path, *memory.good, memory.goodSource, error)) {
            RecordsFailed(error);
        }
    }
}

} // namespace shaderbox
