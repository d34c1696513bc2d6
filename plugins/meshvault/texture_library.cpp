/*
 * Turns the picture files that models name into GL textures and shares them by reference count,
 * one texture for each regular file however its path is spelled. BeginModel sets the model name
 * and pixel allowance that Load then uses to search, limit and word its messages; EndModel sums up
 * the problems left unshown. Load hands its caller one reference, Acquire adds one and Release
 * gives one back, deleting the texture with the last. Entries outlive EndModel, so a later model
 * can reuse them. Loading, releasing and destroying call GL and need its context current.
 */
#include "plugins/meshvault/texture_library.h"

#include "common/message.h"
#include "common/paths.h"
#include "plugins/meshvault/report.h"
#include "plugins/meshvault/textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Folds ASCII letters only, so the result does not depend on the locale; it serves for comparing
// paths, not for opening them.
std::string Folded(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// "models\\cars\\jeep.3ds" -> "models\\cars\\"; "jeep.3ds" -> "".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BareName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether something is at the project path `path` (as written with slashes, else mapped
// case-insensitively), found without opening it; `hostPath` and `st` say what and where. A
// failure other than "not there" counts as there: reading it tells why.
bool Look(const std::string& path, std::string& hostPath, struct stat& st) {
    // The spelling as written is tried first; the mapped one is looked up only when that finds
    // nothing.
    hostPath = SlashPath(path);
    if (::stat(hostPath.c_str(), &st) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        hostPath = HostPath(path);
        if (::stat(hostPath.c_str(), &st) == 0) {
            return true;
        }
    }
    // errno is from whichever stat failed last. Clearing `st` keeps a failed lookup from passing
    // as a regular file, so Load goes on to read it without an identity.
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    st = {};
    return !absent;
}

void DeleteTexture(uint32_t texture) {
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace

// Deletes every texture still held, whatever its reference count.
TTextureLibrary::~TTextureLibrary() {
    for (const TEntry& entry : entries_) {
        DeleteTexture(entry.name);
    }
}

// Refills the pixel allowance and restarts the problem count; textures already made stay.
void TTextureLibrary::BeginModel(const std::string& model) {
    model_ = model;
    pixelsLeft_ = pixelsPerModel_;
    failures_ = 0;
}

void TTextureLibrary::EndModel() {
    if (failures_ > kShownFailures) {
        ReportProblem((model_.empty() ? "" : model_ + ": ") +
                   std::to_string(failures_ - kShownFailures) + " more texture problems not shown");
    }
    model_.clear();
    failures_ = 0;
}

bool TTextureLibrary::Load(const std::string& path, const std::string& material,
                           uint32_t& texture) {
    if (PictureFormatOf(path) == TPictureFormat::None) {
        Report(material, path, "", "", "not loaded: only BMP, JPG, PNG and TGA pictures are read");
        return false;
    }

    // Beside the model first, then where the model's file says.
    std::vector<std::string> candidates;
    const std::string beside = FolderOf(model_) + BareName(path);
    // For model "models\cars\jeep.3ds" and path "maps\wheel.bmp", "models\cars\wheel.bmp" is tried
    // first. When both spell the same place, one candidate remains and the message is a plain "not
    // found".
    if (Folded(SlashPath(beside)) != Folded(SlashPath(path))) {
        candidates.push_back(beside);
    }
    candidates.push_back(path);
    std::string chosen;
    std::string hostPath;
    struct stat st {};
    for (const std::string& candidate : candidates) {
        if (Look(candidate, hostPath, st)) {
            chosen = candidate;
            break;
        }
    }
    if (chosen.empty()) {
        if (candidates.size() == 1) {
            Report(material, path, "", "", "not found");
        } else {
            Report(material, BareName(path), "", "",
                   "found neither beside the model nor in " + FolderOf(path));
        }
        return false;
    }

    // The file's identity decides whether it has been made into a texture already: the same
    // file under another spelling, or through a link, is still one texture.
    const bool identified = S_ISREG(st.st_mode);
    // Anything but a regular file has no identity here: it is never matched against an entry, nor
    // do later loads match the one made from it.
    if (identified) {
        for (TEntry& entry : entries_) {
            if (entry.identified && entry.device == st.st_dev && entry.inode == st.st_ino) {
                ++entry.references;
                // What making it would have left behind.
                glBindTexture(GL_TEXTURE_2D, entry.name);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                texture = entry.name;
                return true;
            }
        }
    }
    std::string leadsTo;
    if (identified && PathLeavesWorkingFolder(hostPath, &leadsTo)) {
        ReportProblem(Subject(material) + "texture " + chosen +
                   ": the path leaves the demo folder (it leads to " + leadsTo + ")");
    }

    // A texture found above costs nothing; only newly made ones draw on the model's allowance.
    const uint64_t limit = std::min(kMaxPicturePixels, pixelsLeft_);
    TPicture picture;
    TPictureFailure failure;
    if (!ReadPicture(chosen, false, picture, limit, failure)) {
        // The addition appears only when the model's remaining allowance, not the general limit,
        // was the bound.
        if (failure.tooLarge && limit < kMaxPicturePixels) {
            failure.reason += ", what is left of the " + std::to_string(pixelsPerModel_) +
                              " pixels one model's textures may have";
        }
        Report(material, chosen, failure.text, failure.caption, failure.reason);
        return false;
    }
    const uint32_t made = MakeTexture(picture);
    if (made == 0) {
        Report(material, chosen, "", "", "could not be uploaded");
        return false;
    }
    // Cannot wrap below zero, because ReadPicture was held to at most `pixelsLeft_` pixels.
    pixelsLeft_ -= uint64_t(picture.width) * uint64_t(picture.height);
    entries_.push_back(TEntry{made, 1, identified, st.st_dev, st.st_ino});
    texture = made;
    return true;
}

void TTextureLibrary::Acquire(uint32_t texture) {
    if (TEntry* entry = Find(texture)) {
        ++entry->references;
    }
}

// A name without an entry is deleted at once, as no count exists for it; GL ignores 0.
void TTextureLibrary::Release(uint32_t texture) {
    TEntry* entry = Find(texture);
    if (entry == nullptr) {
        DeleteTexture(texture);
        return;
    }
    if (--entry->references > 0) {
        return;
    }
    DeleteTexture(entry->name);
    // The pointer's distance from the start of the vector is the entry's index; `entry` must not
    // be used after the erase.
    entries_.erase(entries_.begin() + (entry - entries_.data()));
}

int TTextureLibrary::References(uint32_t texture) const {
    for (const TEntry& entry : entries_) {
        if (entry.name == texture) {
            return entry.references;
        }
    }
    return 0;
}

TTextureLibrary::TEntry* TTextureLibrary::Find(uint32_t texture) {
    for (TEntry& entry : entries_) {
        if (entry.name == texture) {
            return &entry;
        }
    }
    return nullptr;
}

std::string TTextureLibrary::Subject(const std::string& material) const {
    return (model_.empty() ? "" : model_ + ": ") +
           (material.empty() ? "" : "material '" + material + "': ");
}

void TTextureLibrary::Report(const std::string& material, const std::string& path,
                             const std::string& text, const std::string& caption,
                             const std::string& reason) {
    // Counting goes on past the limit so that EndModel can tell how many were held back: three
    // over gives "3 more".
    if (++failures_ > kShownFailures) {
        return;
    }
    ReportProblem(Subject(material) + "texture " + path + ": " + reason);
    if (!text.empty()) {
        ShowMessage(text, caption);
    }
}
