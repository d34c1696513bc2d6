// The resource store: what stands for resources compiled into the plug-in's own library.

#include "texture_decode.h"

namespace {

struct TResource {
    std::string name;
    std::string type;
    std::vector<uint8_t> bytes;
};

// Empty in the product. Not guarded: the plug-in runs on the player's one thread.
std::vector<TResource>& Store() {
    static std::vector<TResource> store;
    return store;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

void RegisterTextureResource(const std::string& name, const std::string& type,
                             std::vector<uint8_t> bytes) {
    Store().push_back({name, type, std::move(bytes)});
}

void ClearTextureResources() {
    Store().clear();
}

const std::vector<uint8_t>* FindTextureResource(const std::string& name, const std::string& type) {
    for (const TResource& r : Store()) {
        if (r.type == type && EqualsNoCase(r.name, name)) {
            return &r.bytes;
        }
    }
    return nullptr;
}

std::string TextureResourceName(const std::string& name) {
    return name.substr(0, name.find('.'));
}
