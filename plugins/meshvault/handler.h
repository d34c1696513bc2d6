// The model registry: models loaded by file name and drawn by the same name.
#pragma once

#include "plugins/meshvault/unit3ds.h"

#include <cstdint>
#include <memory>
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
    void Load(const std::string& name);
    // Draws the first loaded entry whose name equals `name` byte for byte; nothing when none
    // does. No matrix or other GL state is saved or set around the model's own drawing.
    void Draw(const std::string& name) const;

    int32_t Count = 0;
    TModelArray Models;
};
