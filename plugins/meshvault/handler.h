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
    // Set by fit: drawn scaled by FitScale about FitCentre, which lands on the origin.
    bool Fitted = false;
    float FitScale = 1.0f;
    TVector3 FitCentre;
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
    // True when no entry had that name before.
    bool Load(const std::string& name);
    // Draws the first loaded entry whose name equals `name` byte for byte; nothing when none
    // does, and the first time for each such name one "quorin:" line says so (with the loaded
    // name meant, when one differs only in letter case or slash direction). No matrix or other
    // GL state is saved or set around the model's own drawing.
    void Draw(const std::string& name) const;
    // fit "NAME,SIZE": from now on Draw of NAME draws the model scaled evenly so that the
    // largest side of its box (T3DModel::Bounds) is SIZE units, with the box's centre at the
    // origin of the current modelview matrix; pushed and popped around the model's drawing. A
    // later fit replaces an earlier one. SIZE is a number above 0. A model of one point keeps
    // its size and is only centred. What cannot be done (no such name, no size, nothing drawn
    // to fit) is said in one line, once per argument. True when NAME is fitted now.
    bool Fit(const std::string& argument);
    // The box of the model drawn under `name`, as drawn (fit included). False when no model is
    // loaded under that name or it draws nothing.
    bool ModelBounds(const std::string& name, TVector3& min, TVector3& max) const;
    // "7 objects, 2032 faces; box x -1.2 to 1.3, y 0 to 1.4, z -2 to 2 (2.5 x 1.4 x 4), centre
    // (0.05, 0.7, 0)" for the model loaded under `name`; empty when there is none.
    std::string Describe(const std::string& name) const;
    // The line edit mode's HUD shows for the model loaded under `name`, its box as drawn, two
    // decimals in the model's units: "data\ship.3ds: 2.10 x 0.80 x 3.00, centre 0.00, 0.40,
    // 0.00", with " (fitted)" after a fit; "NAME: nothing to draw" for a model without faces.
    // Empty when no model with an object was read under that name (a load that failed).
    std::string HudNote(const std::string& name) const;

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
    const TModel* Entry(const std::string& name) const;

    std::vector<TLoadedFile> files_;
    std::unordered_map<std::string, int32_t> firstEntry_; // name -> index of its first entry
    std::set<std::string> toldLoads_;                     // names whose load problems were told
    std::set<std::string> toldFits_;                      // fit arguments that could not be done
    mutable std::set<std::string> warnedNames_; // names drawModel was given that no load made
};
