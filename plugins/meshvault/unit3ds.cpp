#include "plugins/meshvault/unit3ds.h"

#include "plugins/meshvault/unit3ds_chunk.h"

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

TMaterial::~TMaterial() {
    // Texture name 0 means none; OpenGL would ignore it, so the hook never sees it.
    if (TextureID != 0) {
        TextureHooks().release(TextureID);
    }
}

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
    std::vector<int32_t> faceCounts(count, 0);
    auto inRange = [count](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < count;
    };
    for (const TFace& face : Faces) {
        if (!inRange(face.a) || !inRange(face.b) || !inRange(face.c)) {
            continue;
        }
        const TVector3& a = Vertices[static_cast<size_t>(face.a)];
        const TVector3& b = Vertices[static_cast<size_t>(face.b)];
        const TVector3& c = Vertices[static_cast<size_t>(face.c)];
        // Twice the face's area long, pointing away from the counter-clockwise side.
        const TVector3 normal = VectorCross(VectorSub(a, c), VectorSub(c, b));
        // A face counts once for a vertex even when it names the vertex twice.
        const int32_t corners[3] = {face.a, face.b, face.c};
        for (int i = 0; i < 3; ++i) {
            if ((i > 0 && corners[i] == corners[0]) || (i > 1 && corners[i] == corners[1])) {
                continue;
            }
            const auto index = static_cast<size_t>(corners[i]);
            Normals[index] = VectorAdd(Normals[index], normal);
            ++faceCounts[index];
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (faceCounts[i] == 0) {
            continue; // named by no face: stays (0, 0, 0)
        }
        Normals[i] = VectorDivide(Normals[i], -static_cast<float>(faceCounts[i]));
        VectorNormalize(Normals[i]);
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
    auto object = std::make_unique<T3DObject>();
    object->ObjectID = static_cast<int32_t>(Objects.size()) + 1;
    Objects.push_back(std::move(object));
    return *Objects.back();
}

TMaterial& T3DModel::AddMaterial() {
    Materials.push_back(std::make_unique<TMaterial>());
    return *Materials.back();
}
