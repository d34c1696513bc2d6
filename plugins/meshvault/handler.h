// The model registry: models loaded by file name and drawn by the same name.
#pragma once

#include "plugins/meshvault/unit3ds.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// One registry entry: the model and the exact text that loaded it. Entries loaded from the same
// file share one model.
struct TModel {
    std::shared_ptr<T3DModel> Model;
    std::string Name;
};
using TModelArray = std::vector<TModel>;

// Models holds Count loaded entries in load order, followed by one spare entry (no model, empty
// name) that the next load fills. Destroying the registry destroys its models, which releases
// their textures: the GL context that made them must then be current.
class TModelHandler {
public:
    TModelHandler();
    ~TModelHandler();
    TModelHandler(const TModelHandler&) = delete;
    TModelHandler& operator=(const TModelHandler&) = delete;

    // Always adds an entry named `name`, whether or not the file at that path (a project path,
    // relative to the working directory) could be read: a failed load leaves an empty model.
    // A file this registry has read already (the same device, inode, size and modification
    // time, whatever the spelling or link that leads to it) is not read again: the new entry
    // shares that model, so a load run every frame costs a stat, not a copy. What went wrong is
    // said in one "quorin:" line (missing, not a file, not a 3DS file, damaged), and so is a
    // path that leaves the demo folder; each once per name. With the GL context current, a new
    // model's vertex buffers are made at once.
    void Load(const std::string& name);
    // Draws the first loaded entry whose name equals `name` byte for byte; nothing when none
    // does, and the first time for each such name one "quorin:" line says so (with the loaded
    // name meant, when one differs only in letter case or slash direction). No matrix or other
    // GL state is saved or set around the model's own drawing.
    void Draw(const std::string& name) const;

    int32_t Count = 0;
    TModelArray Models;

private:
    // What tells one model file from another: the file itself and its version.
    struct TFileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
    };
    struct TLoadedFile {
        TFileIdentity identity;
        std::weak_ptr<T3DModel> model; // the entries own it
        std::string problem;           // what its load found wrong, for every name it gets
    };
    // The file read before with this identity, while an entry still holds its model.
    const TLoadedFile* LoadedFrom(const TFileIdentity& identity);
    void WarnNotLoaded(const std::string& name) const;

    std::vector<TLoadedFile> files_;
    std::unordered_map<std::string, int32_t> firstEntry_; // name -> index of its first entry
    std::set<std::string> toldLoads_;                     // names whose load problems were told
    mutable std::set<std::string> warnedNames_; // names drawModel was given that no load made
};
