/*
 * Turns picture paths into GL textures and keeps one counted entry per texture made. Load first
 * compares the file's device and inode with the entries, and only on a miss decodes the picture
 * and uploads it through MakeTexture. BeginModel must come before a model's loads, since it resets
 * the pixel budget and failure count that Load and Report draw on; EndModel sums up what Report
 * held back. Acquire and Release then move an entry's count until the texture goes.
 */
#include "plugins/meshvault/texture_library.h"

#include "common/message.h"
#include "common/paths.h"
#include "plugins/meshvault/textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Returns the extension with its dot, as "pic.png" gives ".PNG", or an empty string. A dot before
// the last slash belongs to a folder: in "a.b/file" the dot is at 1 and the slash at 3, so there
// is no extension. Only ASCII letters change, whatever the locale.
std::string UpperExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return extension;
}

void DeleteTexture(uint32_t texture) {
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace

// Each entry is deleted once, however many references it still has.
TTextureLibrary::~TTextureLibrary() {
    for (const TEntry& entry : entries_) {
        DeleteTexture(entry.name);
    }
}

void TTextureLibrary::BeginModel(const std::string& model) {
    model_ = model;
    pixelsLeft_ = pixelsPerModel_;
    failures_ = 0;
}

void TTextureLibrary::EndModel() {
    // With 7 failures Report shows 5, and this line says 2 more.
    if (failures_ > kShownFailures) {
        Diagnostic((model_.empty() ? "" : model_ + ": ") +
                   std::to_string(failures_ - kShownFailures) + " more texture problems not shown");
    }
    model_.clear();
    failures_ = 0;
}

bool TTextureLibrary::Load(const std::string& path, uint32_t& texture) {
    if (PictureFormatOf(path) == TPictureFormat::None) {
        const std::string extension = UpperExtension(path);
        Report(path, "", "",
               extension == ".PNG" ? "PNG pictures are not read; save it as BMP, JPG or TGA"
                                   : "not loaded: only BMP, JPG and TGA pictures are read");
        return false;
    }

    // The file's identity decides whether it has been made into a texture already: the same
    // file under another spelling, or through a link, is still one texture.
    std::string hostPath = SlashPath(path);
    struct stat st {};
    bool found = ::stat(hostPath.c_str(), &st) == 0;
    // Only a missing name is tried again through HostPath; after any other error the first
    // spelling stands.
    if (!found && errno == ENOENT) {
        hostPath = HostPath(path);
        found = ::stat(hostPath.c_str(), &st) == 0;
    }
    const bool identified = found && S_ISREG(st.st_mode);
    if (identified) {
        for (TEntry& entry : entries_) {
            if (entry.identified && entry.device == st.st_dev && entry.inode == st.st_ino) {
                ++entry.references;
                // What making it would have left behind.
                glBindTexture(GL_TEXTURE_2D, entry.name);
                // The environment mode belongs to the context, not the texture, so binding alone
                // would not bring it back.
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                texture = entry.name;
                return true;
            }
        }
    }
    std::string leadsTo;
    // A notice only: loading goes on. It comes after the search above, so a reused texture does
    // not repeat it.
    if (identified && PathLeavesWorkingFolder(hostPath, &leadsTo)) {
        Diagnostic((model_.empty() ? "" : model_ + ": ") + "texture " + path +
                   ": the path leaves the demo folder (it leads to " + leadsTo + ")");
    }

    const uint64_t limit = std::min(kMaxPicturePixels, pixelsLeft_);
    TPicture picture;
    TPictureFailure failure;
    if (!ReadPicture(path, false, picture, limit, failure)) {
        // The budget is named only when it was the tighter bound; otherwise the reader's own
        // reason is enough.
        if (failure.tooLarge && limit < kMaxPicturePixels) {
            failure.reason += ", what is left of the " + std::to_string(pixelsPerModel_) +
                              " pixels one model's textures may have";
        }
        Report(path, failure.text, failure.caption, failure.reason);
        return false;
    }
    const uint32_t made = MakeTexture(picture);
    if (made == 0) {
        Report(path, "", "", "could not be uploaded");
        return false;
    }
    // Unsigned, so this relies on ReadPicture refusing pictures above `limit`; a larger one would
    // wrap the budget round to a huge value. Reused textures return earlier and cost nothing.
    pixelsLeft_ -= uint64_t(picture.width) * uint64_t(picture.height);
    // Without `identified` the device and inode are never compared, so such a texture is not
    // shared by later loads.
    entries_.push_back(TEntry{made, 1, identified, st.st_dev, st.st_ino});
    texture = made;
    return true;
}

void TTextureLibrary::Acquire(uint32_t texture) {
    if (TEntry* entry = Find(texture)) {
        ++entry->references;
    }
}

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
    // The pointer from Find points into the vector, so subtracting its start gives the index.
    // Erasing moves later entries, so `entry` must not be used afterwards.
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

void TTextureLibrary::Report(const std::string& path, const std::string& text,
                             const std::string& caption, const std::string& reason) {
    // Counts before testing, so hidden failures still reach EndModel's total.
    if (++failures_ > kShownFailures) {
        return;
    }
    Diagnostic((model_.empty() ? "" : model_ + ": ") + "texture " + path + ": " + reason);
    if (!text.empty()) {
        ShowMessage(text, caption);
    }
}
