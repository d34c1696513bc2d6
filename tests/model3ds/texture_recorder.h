// Stand-in texture hooks for the reader tests: a load succeeds when the file exists (looked up
// like the real loader does) and has a picture extension the plug-in reads; every texture made,
// acquired and released is recorded. The real hooks are put back when the recorder goes.
#pragma once

#include "common/paths.h"
#include "plugins/meshvault/unit3ds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class TextureRecorder {
public:
    TextureRecorder() {
        Current() = this;
        SetTextureHooks(TTextureHooks{Load, Release, Acquire});
    }
    ~TextureRecorder() {
        SetTextureHooks(TTextureHooks{});
        Current() = nullptr;
    }
    TextureRecorder(const TextureRecorder&) = delete;
    TextureRecorder& operator=(const TextureRecorder&) = delete;

    // Paths the reader asked for, in order.
    std::vector<std::string> requested;
    // Texture names made, by path.
    std::map<uint32_t, std::string> made;
    // Texture names released and acquired, in order (repeats included).
    std::vector<uint32_t> released;
    std::vector<uint32_t> acquired;
    // When false a load with a picture extension succeeds without looking for the file.
    bool requireFile = true;

    // References held now: one from the load that made it, one per acquire, less the releases.
    int References(uint32_t texture) const {
        const auto count = [texture](const std::vector<uint32_t>& names) {
            return static_cast<int>(std::count(names.begin(), names.end(), texture));
        };
        return (made.count(texture) != 0 ? 1 : 0) + count(acquired) - count(released);
    }
    // Every reference given back, and never one too many.
    bool AllGivenBack() const {
        return std::all_of(made.begin(), made.end(),
                           [this](const auto& entry) { return References(entry.first) == 0; });
    }

private:
    static TextureRecorder*& Current() {
        static TextureRecorder* current = nullptr;
        return current;
    }

    static bool Load(const std::string& path, const std::string& /*material*/, uint32_t& texture) {
        TextureRecorder& self = *Current();
        self.requested.push_back(path);
        std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
        for (char& c : extension) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (extension != ".BMP" && extension != ".JPG" && extension != ".TGA") {
            return false;
        }
        std::error_code ec;
        if (self.requireFile && !std::filesystem::is_regular_file(HostPath(path), ec)) {
            return false;
        }
        texture = static_cast<uint32_t>(self.made.size()) + 1;
        self.made[texture] = path;
        return true;
    }

    static void Release(uint32_t texture) { Current()->released.push_back(texture); }
    static void Acquire(uint32_t texture) { Current()->acquired.push_back(texture); }
};
