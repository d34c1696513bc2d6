#include "plugins/meshvault/unit3ds.h"

#include "plugins/meshvault/unit3ds_chunk.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool NoTextureLoad(const std::string&, uint32_t&) {
    return false;
}
void NoTextureChange(uint32_t) {}

TTextureHooks currentHooks{NoTextureLoad, NoTextureChange, NoTextureChange};

} // namespace

void SetTextureHooks(const TTextureHooks& hooks) {
    currentHooks.load = hooks.load != nullptr ? hooks.load : NoTextureLoad;
    currentHooks.release = hooks.release != nullptr ? hooks.release : NoTextureChange;
    currentHooks.acquire = hooks.acquire != nullptr ? hooks.acquire : NoTextureChange;
}

const TTextureHooks& TextureHooks() {
    return currentHooks;
}

bool HasTextureLoader() {
    return currentHooks.load != NoTextureLoad;
}

TMaterial::~TMaterial() {
    // Texture name 0 means none; OpenGL would ignore it, so the hook never sees it.
    if (TextureID != 0) {
        TextureHooks().release(TextureID);
    }
}

TMaterial::TMaterial(TMaterial&& other) noexcept
    : Name(std::move(other.Name)), TextureFile(std::move(other.TextureFile)),
      Textured(other.Textured), TextureID(std::exchange(other.TextureID, 0)),
      TextureOff(other.TextureOff), SphereMapT(other.SphereMapT), SphereMapS(other.SphereMapS),
      Ambient(other.Ambient), Diffuse(other.Diffuse), Specular(other.Specular),
      Emission(other.Emission), Shininess(other.Shininess), Opacity(other.Opacity) {}

void TMaterial::CopyFrom(const TMaterial& source) {
    Name = source.Name;
    TextureFile = source.TextureFile;
    Ambient.Color = source.Ambient.Color;
    Diffuse.Color = source.Diffuse.Color;
    Specular.Color = source.Specular.Color;
    Shininess = source.Shininess;
    Textured = source.Textured;
    if (TextureID != source.TextureID) {
        // The new reference first: releasing the old one cannot then free a shared texture.
        if (source.TextureID != 0) {
            TextureHooks().acquire(source.TextureID);
        }
        if (TextureID != 0) {
            TextureHooks().release(TextureID);
        }
        TextureID = source.TextureID;
    }
}

TTransform& TTransformList::Add(const TTransform& transform) {
    Items.push_back(std::make_unique<TTransform>(transform));
    return *Items.back();
}

T3DObject::T3DObject() {
    SetRenderMode(0);
}

T3DObject::~T3DObject() = default;

void T3DObject::SetRenderMode(uint8_t mode) {
    RenderMode = mode;
    switch (mode) {
    case 0:
        Primitive = kGLTriangles;
        break;
    case 1:
        Primitive = kGLLines;
        break;
    case 2:
        Primitive = kGLPoints;
        break;
    default:
        break;
    }
}

void T3DObject::ComputeNormals() {
    // One pass over the faces in face order: every vertex receives its faces' normals in the
    // same order as a search over all faces per vertex would add them, so the sums agree.
    const size_t count = VertexCount > 0 ? static_cast<size_t>(VertexCount) : 0;
    Normals.assign(count, TVector3{});
    // How many faces name each vertex; on the stack for small objects.
    constexpr size_t kStackCounts = 256;
    int32_t stackCounts[kStackCounts];
    std::vector<int32_t> heapCounts;
    int32_t* faceCounts = stackCounts;
    if (count > kStackCounts) {
        heapCounts.assign(count, 0);
        faceCounts = heapCounts.data();
    } else {
        std::fill_n(stackCounts, count, 0);
    }
    // Indices are checked against VertexCount, which fits in 31 bits: a negative one turns into
    // a large unsigned value and fails too.
    auto inRange = [count](int32_t index) { return static_cast<uint32_t>(index) < count; };
    const TVector3* vertices = Vertices.data();
    TVector3* normals = Normals.data();
    for (const TFace& face : Faces) {
        if (!inRange(face.a) || !inRange(face.b) || !inRange(face.c)) {
            continue;
        }
        const TVector3& a = vertices[face.a];
        const TVector3& b = vertices[face.b];
        const TVector3& c = vertices[face.c];
        // Twice the face's area long, pointing away from the counter-clockwise side.
        const TVector3 normal = VectorCross(VectorSub(a, c), VectorSub(c, b));
        auto add = [&](int32_t index) {
            normals[index] = VectorAdd(normals[index], normal);
            ++faceCounts[index];
        };
        // A face counts once for a vertex even when it names the vertex twice.
        add(face.a);
        if (face.b != face.a) {
            add(face.b);
        }
        if (face.c != face.a && face.c != face.b) {
            add(face.c);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (faceCounts[i] == 0) {
            continue; // named by no face: stays (0, 0, 0)
        }
        normals[i] = VectorDivide(normals[i], -static_cast<float>(faceCounts[i]));
        VectorNormalize(normals[i]);
    }
}

T3DModel::T3DModel() = default;

T3DModel::~T3DModel() {
    Clear();
}

void T3DModel::Clear() {
    for (auto& object : Objects) {
        object.reset();
    }
    Objects.clear();
    Materials.clear();
}

T3DObject& T3DModel::AddObject() {
    if (Objects.empty()) {
        Objects.reserve(8); // as for materials
    }
    auto object = std::make_unique<T3DObject>();
    object->ObjectID = static_cast<int32_t>(Objects.size()) + 1;
    Objects.push_back(std::move(object));
    return *Objects.back();
}

TMaterial& T3DModel::AddMaterial() {
    if (Materials.empty()) {
        Materials.reserve(8); // files have a handful: one allocation rather than four
    }
    return Materials.emplace_back();
}
