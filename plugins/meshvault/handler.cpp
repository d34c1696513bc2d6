#include "plugins/meshvault/handler.h"

#include "common/message.h"
#include "common/paths.h"
#include "plugins/meshvault/render.h"

#include <cerrno>
#include <sys/stat.h>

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

// The regular file a project path opens, found as the reader finds it (as written with slashes,
// else mapped case-insensitively), without opening it; `hostPath` becomes the path found. False
// for anything else.
bool StatModelFile(const std::string& name, struct stat& st, std::string& hostPath) {
    hostPath = SlashPath(name);
    if (::stat(hostPath.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        hostPath = HostPath(name);
        if (::stat(hostPath.c_str(), &st) != 0) {
            return false;
        }
    }
    return S_ISREG(st.st_mode);
}

} // namespace

TModelHandler::TModelHandler() : Models(1) {}

TModelHandler::~TModelHandler() {
    // Models go in load order, each with its objects and textures.
    for (TModel& entry : Models) {
        entry.Model.reset();
    }
}

const TModelHandler::TLoadedFile* TModelHandler::LoadedFrom(const TFileIdentity& identity) {
    for (auto file = files_.begin(); file != files_.end();) {
        if (file->model.expired()) {
            file = files_.erase(file); // every entry holding it has let it go
            continue;
        }
        const TFileIdentity& known = file->identity;
        if (known.device == identity.device && known.inode == identity.inode &&
            known.size == identity.size && known.modified.tv_sec == identity.modified.tv_sec &&
            known.modified.tv_nsec == identity.modified.tv_nsec) {
            return &*file;
        }
        ++file;
    }
    return nullptr;
}

void TModelHandler::Load(const std::string& name) {
    TModel& spare = Models[static_cast<size_t>(Count)];
    spare.Name = name;
    firstEntry_.emplace(name, Count);
    struct stat st {};
    std::string hostPath;
    const bool identified = StatModelFile(name, st, hostPath);
    const TFileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    const TLoadedFile* known = identified ? LoadedFrom(identity) : nullptr;
    std::string problem;
    bool read = true;
    if (known != nullptr) {
        spare.Model = known->model.lock();
        problem = known->problem;
    } else {
        spare.Model = std::make_shared<T3DModel>();
        // The entry stays whatever the outcome: a model that failed to load simply draws nothing.
        TModelLoadReport report;
        spare.Model->LoadFromFile(name, &report);
        problem = LoadProblem(report);
        read = report.file.status == TFileStatus::Ok;
        hostPath = report.hostPath;
        PrepareModel(*spare.Model);
        if (identified) {
            files_.push_back(TLoadedFile{identity, spare.Model, problem});
        }
    }
    if (toldLoads_.insert(name).second) {
        if (!problem.empty()) {
            Diagnostic("loadModel " + name + ": " + problem);
        }
        std::string leadsTo;
        if (read && PathLeavesWorkingFolder(hostPath, &leadsTo)) {
            Diagnostic("loadModel " + name + ": the path leaves the demo folder (it leads to " +
                       leadsTo + ")");
        }
    }
    ++Count;
    Models.resize(static_cast<size_t>(Count) + 1);
}

void TModelHandler::Draw(const std::string& name) const {
    const auto first = firstEntry_.find(name);
    if (first == firstEntry_.end()) {
        WarnNotLoaded(name);
        return;
    }
    const TModel& entry = Models[static_cast<size_t>(first->second)];
    if (entry.Model != nullptr) {
        entry.Model->Draw();
    }
}

void TModelHandler::WarnNotLoaded(const std::string& name) const {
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
