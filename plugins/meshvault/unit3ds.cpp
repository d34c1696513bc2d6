#include "plugins/meshvault/unit3ds.h"

#include "plugins/meshvault/unit3ds_chunk.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool NoTextureLoad(const std::string&, const std::string&, uint32_t&) {
    return false;
}
void NoTextureChange(uint32_t) {}

TTextureHooks currentHooks{NoTextureLoad, NoTextureChange, NoTextureChange};

#if defined(__SSE2__)
// The last step of the normals for four vertices at once: each sum divided by minus its face
// count, then by its length when that is not 0; a vertex named by no face becomes (0, 0, 0).
// Each lane makes the divisions, products, sums and square root of VectorDivide and
// VectorNormalize in the same order, each correctly rounded as there, so the bits are the same;
// the scalar steps are bound by the divider, which this keeps four times as busy.
// `xyz` holds the four sums one after the other (12 floats), `faceCounts` their four counts.
static_assert(sizeof(TVector3) == 3 * sizeof(float), "vectors lie packed, x y z");
void AverageAndNormalizeFour(float* xyz, const int32_t* faceCounts) {
    const __m128 a = _mm_loadu_ps(xyz);     // x0 y0 z0 x1
    const __m128 b = _mm_loadu_ps(xyz + 4); // y1 z1 x2 y2
    const __m128 c = _mm_loadu_ps(xyz + 8); // z2 x3 y3 z3
    // One register per component.
    __m128 x = _mm_shuffle_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 3, 0)), // x0 x1 . .
                              _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), // x2 . x3 .
                              _MM_SHUFFLE(2, 0, 1, 0));
    __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), // y0 . y1 .
                              _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)), // y2 . y3 .
                              _MM_SHUFFLE(2, 0, 2, 0));
    __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)), // z0 . z1 .
                              _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 0, 0)), // z2 . z3 .
                              _MM_SHUFFLE(2, 0, 2, 0));

    const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(faceCounts));
    const __m128 named = _mm_castsi128_ps(_mm_cmpgt_epi32(counts, _mm_setzero_si128()));
    const __m128 divisor = _mm_xor_ps(_mm_cvtepi32_ps(counts), _mm_set1_ps(-0.0f));
    x = _mm_div_ps(x, divisor);
    y = _mm_div_ps(y, divisor);
    z = _mm_div_ps(z, divisor);
    const __m128 length = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    // Not-equal is true for a NaN length, as the scalar test is.
    const __m128 nonZero = _mm_cmpneq_ps(length, _mm_setzero_ps());
    const auto normalized = [&](__m128 v) {
        const __m128 divided = _mm_or_ps(_mm_and_ps(nonZero, _mm_div_ps(v, length)),
                                         _mm_andnot_ps(nonZero, v));
        return _mm_and_ps(named, divided);
    };
    x = normalized(x);
    y = normalized(y);
    z = normalized(z);

    // Back to x y z per vertex.
    const __m128 xy01 = _mm_unpacklo_ps(x, y); // x0 y0 x1 y1
    const __m128 xy23 = _mm_unpackhi_ps(x, y); // x2 y2 x3 y3
    const __m128 zz01 = _mm_unpacklo_ps(z, z); // z0 z0 z1 z1
    const __m128 zz23 = _mm_unpackhi_ps(z, z); // z2 z2 z3 z3
    _mm_storeu_ps(xyz, _mm_shuffle_ps(xy01, _mm_shuffle_ps(zz01, xy01, _MM_SHUFFLE(2, 2, 0, 0)),
                                      _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(xyz + 4, _mm_shuffle_ps(_mm_shuffle_ps(xy01, zz01, _MM_SHUFFLE(3, 3, 3, 3)),
                                          xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(xyz + 8, _mm_shuffle_ps(_mm_shuffle_ps(zz23, xy23, _MM_SHUFFLE(2, 2, 0, 0)),
                                          _mm_shuffle_ps(xy23, zz23, _MM_SHUFFLE(3, 3, 3, 3)),
                                          _MM_SHUFFLE(2, 0, 2, 0)));
}
#endif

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
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        AverageAndNormalizeFour(reinterpret_cast<float*>(normals + i), faceCounts + i);
    }
#endif
    for (; i < count; ++i) {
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
    Keyframer = TKeyframer{};
}

std::vector<TMatrix4> T3DModel::NodeMatrices(float frame) const {
    std::vector<std::array<float, 12>> axes;
    axes.reserve(Objects.size());
    for (const auto& object : Objects) {
        axes.push_back(object->LocalAxes);
    }
    return Keyframer.Matrices(frame, axes);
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

bool T3DModel::Bounds(TVector3& min, TVector3& max) const {
    bool any = false;
    TVector3 low;
    TVector3 high;
    // Each object with the placements it is drawn at: none (as stored) or its nodes' matrices.
    const std::vector<TMatrix4> matrices =
        Keyframer.moving ? NodeMatrices(Keyframer.firstFrame) : std::vector<TMatrix4>{};
    for (size_t o = 0; o < Objects.size(); ++o) {
        const auto& object = Objects[o];
        if (!object->Visible) {
            continue;
        }
        std::vector<const TMatrix4*> placements;
        for (size_t n = 0; n < matrices.size(); ++n) {
            if (Keyframer.nodes[n].object == static_cast<int32_t>(o)) {
                placements.push_back(&matrices[n]);
            }
        }
        if (placements.empty()) {
            placements.push_back(nullptr);
        }
        const size_t limit = std::min({static_cast<size_t>(std::max(object->VertexCount, 0)),
                                       object->Vertices.size(), object->Normals.size()});
        const auto inRange = [limit](int32_t k) {
            return k >= 0 && static_cast<size_t>(k) < limit;
        };
        for (const TFace& face : object->Faces) {
            if (!inRange(face.a) || !inRange(face.b) || !inRange(face.c)) {
                continue;
            }
            for (const int32_t corner : {face.a, face.b, face.c})
                for (const TMatrix4* placement : placements) {
                    const TVector3& stored = object->Vertices[static_cast<size_t>(corner)];
                    const TVector3 v =
                        placement != nullptr ? Transformed(*placement, stored) : stored;
                    if (!any) {
                        low = v;
                        high = v;
                        any = true;
                    }
                    low =
                        TVector3{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
                    high = TVector3{std::max(high.x, v.x), std::max(high.y, v.y),
                                    std::max(high.z, v.z)};
                }
        }
    }
    if (any) {
        min = low;
        max = high;
    }
    return any;
}
