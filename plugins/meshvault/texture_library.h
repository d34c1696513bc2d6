// The model plug-in's textures: one GL texture per picture file, shared by every material that
// names the file, in any model, and reference-counted: a material holding a texture name holds
// one reference, and the texture is deleted with its last reference.
//
// Loads happen inside a model's load, which the plug-in brackets with BeginModel and EndModel.
// Per model load the library keeps a pixel budget (a model cannot make the plug-in decode
// without bound, however many pictures it names) and reports its problems: every failing texture
// gets a "quorin:" line naming the model, the material and the reason beside the loader's
// message box; after
// the first few failures both stop and EndModel says in one line how many were not shown. A
// picture that is not there at all gets the line alone.
#pragma once

#include "plugins/meshvault/texture_decode.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class TTextureLibrary {
public:
    // Failures reported in full per model load; later ones are only counted.
    static constexpr int kShownFailures = 5;
    // Pixels decoded per model load: four pictures of the largest size a picture may have.
    static constexpr uint64_t kPixelsPerModel = 4 * kMaxPicturePixels;

    explicit TTextureLibrary(uint64_t pixelsPerModel = kPixelsPerModel)
        : pixelsPerModel_(pixelsPerModel), pixelsLeft_(pixelsPerModel) {}
    // Deletes the textures still held (the GL context that made them must be current).
    ~TTextureLibrary();
    TTextureLibrary(const TTextureLibrary&) = delete;
    TTextureLibrary& operator=(const TTextureLibrary&) = delete;

    // Starts the texture loads of the model loaded from `model` (named so in the messages):
    // a fresh pixel budget and failure count.
    void BeginModel(const std::string& model);
    // Ends them: one line with the number of failures not shown, when there were any.
    void EndModel();

    // The texture for the picture file `path` (a project path, "data\NAME"), asked for by
    // `material` (named in the messages; may be empty): the one already made from the same
    // file, with one more reference, or a new one with one reference. Either way the texture is
    // left bound to GL_TEXTURE_2D with GL_MODULATE, as a new one is. The picture is looked for
    // beside the model being loaded first (NAME in the model file's folder), then at `path`;
    // the first that exists is used. False, with the failure reported, when none can be made;
    // `texture` is then unchanged. A picture found nowhere gets one line and no box.
    bool Load(const std::string& path, const std::string& material, uint32_t& texture);
    bool Load(const std::string& path, uint32_t& texture) { return Load(path, "", texture); }
    // One more reference to a texture this library made; other names are ignored.
    void Acquire(uint32_t texture);
    // One reference less; the texture is deleted with its last one. A name this library did not
    // make is deleted at once, as GL does with any name (deleting an unused name does nothing).
    void Release(uint32_t texture);

    // Textures alive, and the references to one of them (0 when unknown).
    size_t Count() const { return entries_.size(); }
    int References(uint32_t texture) const;

private:
    struct TEntry {
        uint32_t name = 0;
        int references = 0;
        bool identified = false; // device and inode name the file it was made from
        dev_t device = 0;
        ino_t inode = 0;
    };
    TEntry* Find(uint32_t texture);
    // "MODEL: material 'NAME': ", without the parts that are empty.
    std::string Subject(const std::string& material) const;
    void Report(const std::string& material, const std::string& path, const std::string& text,
                const std::string& caption, const std::string& reason);

    std::vector<TEntry> entries_; // a demo has a few dozen textures: a linear search is enough
    std::string model_;
    uint64_t pixelsPerModel_;
    uint64_t pixelsLeft_;
    int failures_ = 0;
};
