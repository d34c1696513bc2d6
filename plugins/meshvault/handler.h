// The model registry: models loaded by file name and drawn by the same name.
#pragma once

#include "plugins/meshvault/unit3ds.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One registry entry: the model and the exact text that loaded it.
struct TModel {
    std::unique_ptr<T3DModel> Model;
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
    // What went wrong is said in one "quorin:" line (missing, not a file, not a 3DS file,
    // damaged), and so is a path that leaves the demo folder. With the GL context current, the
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
    void WarnNotLoaded(const std::string& name) const;
    mutable std::set<std::string> warnedNames_; // names drawModel was given that no load made
};
