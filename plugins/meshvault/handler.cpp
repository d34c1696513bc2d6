/*
 * Loads 3DS models under names, then draws, fits, measures and describes them by name. Load fills
 * the spare entry at the end of Models and appends a new spare, so Models stays one longer than
 * Count; firstEntry_ leads from a name to the first entry loaded under it. The other public calls
 * look names up through Entry, so they need an earlier Load. Entries made from the same unchanged
 * file share one mesh through files_, while the fit belongs to the entry. Sets of names and
 * arguments already told keep repeated calls from repeating their reports.
 */
#include "plugins/meshvault/handler.h"

#include "common/paths.h"
#include "plugins/meshvault/render.h"
#include "plugins/meshvault/report.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Names that differ only in letter case or in the direction of their slashes.
std::string Folded(const std::string& name) {
    // Only ASCII letters are folded; other bytes must match exactly.
    std::string folded = SlashPath(name);
    for (char& c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

// The "quorin:" line for a load, or "" when there is nothing to say.
std::string LoadProblem(const TModelLoadReport& report) {
    // The first failure found is the one told: reading the file, then its kind, then its
    // completeness.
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
        // Only a missing file is worth a second try under the mapped name; any other error ends
        // the search.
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

// Starts with the spare entry that the first Load fills.
TModelHandler::TModelHandler() : Models(1) {}

TModelHandler::~TModelHandler() {
    // Models go in load order, each with its objects and textures.
    for (TModel& entry : Models) {
        // An entry that shares its mesh only lets go of it here; the mesh is destroyed with its
        // last holder.
        entry.Model.reset();
    }
}

// Finds a mesh still in use that was read from this very file, dropping expired records on the
// way. Size and modification time count as well as device and inode, so a file saved again in
// place is normally read anew. The pointer leads into files_ and holds only until that list
// changes.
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

bool TModelHandler::Load(const std::string& name) {
    TModel& spare = Models[static_cast<size_t>(Count)];
    spare.Name = name;
    // emplace leaves an existing name alone, so after a second Load of the same name Draw and Fit
    // still use the first entry.
    const bool first = firstEntry_.emplace(name, Count).second;
    struct stat st {};
    std::string hostPath;
    const bool identified = StatModelFile(name, st, hostPath);
    const TFileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    const TLoadedFile* known = identified ? LoadedFrom(identity) : nullptr;
    std::string problem;
    bool read = true;
    if (known != nullptr) {
        // LoadedFrom has just dropped the expired records, so lock() yields a mesh. Its old
        // problem is told again under the new name, without reading the file twice.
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
        // Needed only for a fresh mesh; a shared one went through this at its first load.
        PrepareModel(*spare.Model);
        if (identified) {
            files_.push_back(TLoadedFile{identity, spare.Model, problem});
        }
    }
    // A reload under the same name stays silent, even if its outcome differs.
    if (toldLoads_.insert(name).second) {
        if (!problem.empty()) {
            ReportProblem("loadModel " + name + ": " + problem);
        }
        std::string leadsTo;
        if (read && PathLeavesWorkingFolder(hostPath, &leadsTo)) {
            ReportProblem("loadModel " + name + ": the path leaves the demo folder (it leads to " +
                       leadsTo + ")");
        }
    }
    ++Count;
    // Growing the vector may move its entries, so `spare` and pointers got from Entry must not be
    // used after this.
    Models.resize(static_cast<size_t>(Count) + 1);
    return first;
}

const TModel* TModelHandler::Entry(const std::string& name) const {
    const auto first = firstEntry_.find(name);
    return first == firstEntry_.end() ? nullptr : &Models[static_cast<size_t>(first->second)];
}

void TModelHandler::Draw(const std::string& name) const {
    const TModel* entry = Entry(name);
    if (entry == nullptr) {
        WarnNotLoaded(name);
        return;
    }
    if (entry->Model == nullptr) {
        return;
    }
    if (!entry->Fitted) {
        entry->Model->Draw();
        return;
    }
    // OpenGL applies the last transform to the vertices first: the box's centre moves to the
    // origin, then the scale works around it. The push and pop keep the fit from reaching later
    // drawing.
    glPushMatrix();
    glScalef(entry->FitScale, entry->FitScale, entry->FitScale);
    glTranslatef(-entry->FitCentre.x, -entry->FitCentre.y, -entry->FitCentre.z);
    entry->Model->Draw();
    glPopMatrix();
}

// Scales the model so that its box's largest side gets the given size, centred on the origin.
// Bounds are taken from the mesh, not from the fitted result, so a second Fit replaces the first
// instead of adding to it. On failure the entry keeps its earlier placing.
bool TModelHandler::Fit(const std::string& argument) {
    const auto tell = [&](const std::string& problem) {
        if (toldFits_.insert(argument).second) {
            ReportProblem("fit " + argument + ": " + problem);
        }
    };
    // The last comma splits the argument, so a name may itself contain commas.
    const size_t comma = argument.rfind(',');
    if (comma == std::string::npos) {
        tell("give the model's name and the size of its box, as in fit data\\ship.3ds,2");
        return false;
    }
    const std::string name = argument.substr(0, comma);
    const std::string sizeText = argument.substr(comma + 1);
    char* end = nullptr;
    const double size = std::strtod(sizeText.c_str(), &end);
    // strtod stops at the first character it can't use, so `end` must reach the end of the text:
    // "2x" is refused.
    if (sizeText.empty() || end != sizeText.c_str() + sizeText.size() || !std::isfinite(size) ||
        size <= 0) {
        tell("the size '" + sizeText + "' is no number above 0; the model is drawn as it was");
        return false;
    }
    const TModel* found = Entry(name);
    if (found == nullptr) {
        tell("no model was loaded under the name '" + name + "'");
        return false;
    }
    // Entry gives a const pointer; its index leads back to the entry that can be changed.
    TModel& entry = Models[static_cast<size_t>(found - Models.data())];
    TVector3 low;
    TVector3 high;
    if (entry.Model == nullptr || !entry.Model->Bounds(low, high)) {
        tell("the model draws nothing, so there is nothing to fit");
        return false;
    }
    const float largest = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    entry.Fitted = true;
    // A box from 0 to 10 fitted to 2 gets scale 0.2 and centre 5, so x = 10 is drawn at (10 - 5) *
    // 0.2 = 1. A box with no extent keeps its size, which avoids a division by zero.
    entry.FitScale =
        largest > 0 && std::isfinite(largest) ? static_cast<float>(size / largest) : 1.0f;
    entry.FitCentre = TVector3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    return true;
}

bool TModelHandler::ModelBounds(const std::string& name, TVector3& min, TVector3& max) const {
    const TModel* entry = Entry(name);
    TVector3 low;
    TVector3 high;
    if (entry == nullptr || entry->Model == nullptr || !entry->Model->Bounds(low, high)) {
        return false;
    }
    // The same move and scale as in Draw, so the box is the one seen on screen. `min` and `max`
    // are written only on success.
    if (entry->Fitted) {
        const auto place = [entry](const TVector3& v) {
            return TVector3{(v.x - entry->FitCentre.x) * entry->FitScale,
                            (v.y - entry->FitCentre.y) * entry->FitScale,
                            (v.z - entry->FitCentre.z) * entry->FitScale};
        };
        low = place(low);
        high = place(high);
    }
    min = low;
    max = high;
    return true;
}

std::string TModelHandler::Describe(const std::string& name) const {
    const TModel* entry = Entry(name);
    if (entry == nullptr || entry->Model == nullptr) {
        return {};
    }
    size_t faces = 0;
    for (const auto& object : entry->Model->Objects) {
        faces += object->Faces.size();
    }
    const size_t objects = entry->Model->ObjectCount();
    std::string text = std::to_string(objects) + (objects == 1 ? " object, " : " objects, ") +
                       std::to_string(faces) + (faces == 1 ? " face" : " faces");
    TVector3 low;
    TVector3 high;
    // The sizes below are those after a fit, since ModelBounds applies it.
    if (!ModelBounds(name, low, high)) {
        return text + "; nothing is drawn";
    }
    const auto number = [](float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
        return std::string(buffer);
    };
    return text + "; box x " + number(low.x) + " to " + number(high.x) + ", y " + number(low.y) +
           " to " + number(high.y) + ", z " + number(low.z) + " to " + number(high.z) + " (" +
           number(high.x - low.x) + " x " + number(high.y - low.y) + " x " +
           number(high.z - low.z) + "), centre (" + number((low.x + high.x) / 2) + ", " +
           number((low.y + high.y) / 2) + ", " + number((low.z + high.z) / 2) + ")";
}

std::string TModelHandler::HudNote(const std::string& name) const {
    const TModel* entry = Entry(name);
    // A load that failed leaves a model of no objects; it has told why.
    if (entry == nullptr || entry->Model == nullptr || entry->Model->ObjectCount() == 0) {
        return {};
    }
    TVector3 low;
    TVector3 high;
    if (!ModelBounds(name, low, high)) {
        return name + ": nothing to draw";
    }
    const auto number = [](float v) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
        const std::string text(buffer);
        // A tiny negative such as -0.001 rounds to "-0.00"; the sign is dropped.
        return text == "-0.00" ? std::string("0.00") : text;
    };
    return name + ": " + number(high.x - low.x) + " x " + number(high.y - low.y) + " x " +
           number(high.z - low.z) + ", centre " + number((low.x + high.x) / 2) + ", " +
           number((low.y + high.y) / 2) + ", " + number((low.z + high.z) / 2) +
           (entry->Fitted ? " (fitted)" : "");
}

// Draw may ask for the same missing name again and again, so each name is told once.
void TModelHandler::WarnNotLoaded(const std::string& name) const {
    if (!warnedNames_.insert(name).second) {
        return;
    }
    std::string text = "drawModel " + name + ": no model was loaded under that name";
    const std::string folded = Folded(name);
    // Stops at Count, leaving out the nameless spare. With "data\ship.3ds" loaded, asking for
    // "data/Ship.3ds" gets it as the suggestion.
    for (int32_t i = 0; i < Count; ++i) {
        const std::string& loaded = Models[static_cast<size_t>(i)].Name;
        if (Folded(loaded) == folded) {
            text += "; did you mean \"" + loaded + "\"? (names must match exactly)";
            break;
        }
    }
    ReportProblem(text);
}
