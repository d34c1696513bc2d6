// Stand-in texture hooks for the reader tests: a load succeeds when the file exists (looked up
// like the real loader does) and has a picture extension the plug-in reads; every texture made
// and released is recorded. The real hooks are put back when the recorder goes.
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
        SetTextureHooks(TTextureHooks{Load, Release});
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
    // Texture names released, in order (repeats included).
    std::vector<uint32_t> released;
    // When false a load with a picture extension succeeds without looking for the file.
    bool requireFile = true;

    bool IsReleased(uint32_t texture) const {
        return std::find(released.begin(), released.end(), texture) != released.end();
    }

private:
    static TextureRecorder*& Current() {
        static TextureRecorder* current = nullptr;
        return current;
    }

    static bool Load(const std::string& path, uint32_t& texture) {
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
};
