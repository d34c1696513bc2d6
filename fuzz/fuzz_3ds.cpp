// Fuzz target: the 3DS reader, T3DModel::LoadFromMemory, on an exactly sized buffer.
//
// Texture loading is replaced by a stand-in that needs no GL: it makes a texture name for every
// map file name with a picture extension, as the real loader would try to, and counts the
// references taken and given back. No texture may be given back more often than it was taken,
// or taken after its last release; after the model is gone none may be held; and the model data
// must agree with its counts.
#include "common/message.h"
#include "plugins/meshvault/unit3ds.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::map<uint32_t, int> live; // textures made and the references held to them
uint32_t nextTexture = 1;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool StandInLoad(const std::string& path, const std::string& /*material*/, uint32_t& texture) {
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : ending) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (ending != ".BMP" && ending != ".JPG" && ending != ".TGA") {
        return false;
    }
    texture = nextTexture++;
    live[texture] = 1;
    return true;
}

void StandInRelease(uint32_t texture) {
    const auto held = live.find(texture);
    Check(held != live.end());
    if (--held->second == 0) {
        live.erase(held);
    }
}

void StandInAcquire(uint32_t texture) {
    const auto held = live.find(texture);
    Check(held != live.end());
    ++held->second;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetTextureHooks(TTextureHooks{StandInLoad, StandInRelease, StandInAcquire});
    SetMessageSink([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        T3DModel model;
        model.LoadFromMemory(data, size);
        Check(model.MaterialCount() == 0 && model.FileHandle == nullptr);
        for (const auto& object : model.Objects) {
            Check(object->Vertices.size() == static_cast<size_t>(object->VertexCount));
            Check(object->Normals.size() == object->Vertices.size());
            Check(object->Faces.size() == static_cast<size_t>(object->FaceCount));
            Check(object->TexCoords.size() == static_cast<size_t>(object->TexCoordCount));
        }
    }
    Check(live.empty());
    return 0;
}
