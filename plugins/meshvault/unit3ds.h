// The in-memory 3DS model: a model owns its objects, an object owns its material, its transform
// list and its arrays, a material owns its four colour properties. The 3DS reader fills a model
// (unit3ds_chunk.h, unit3ds_reader.cpp); drawing lives apart, in the plug-in's render code, so
// this module needs neither GL nor SDL. The GL values the data carries are plain constants here.
//
// Textures are made, shared and released through TTextureHooks, which the plug-in points at
// its GL texture library; until then a load fails silently and the others do nothing. A material
// holding a texture name holds one reference to it: it takes one when a load or a copy gives it
// the name and gives it back when the name is replaced or the material goes.
#pragma once

#include "common/file_read.h"
#include "plugins/meshvault/unit3ds_keyframer.h"
#include "plugins/meshvault/vectors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// OpenGL enumerants stored in the model data (values as in GL/gl.h).
constexpr uint32_t kGLPoints = 0x0000;
constexpr uint32_t kGLLines = 0x0001;
constexpr uint32_t kGLTriangles = 0x0004;
constexpr uint32_t kGLFront = 0x0404;
constexpr uint32_t kGLAmbient = 0x1200;
constexpr uint32_t kGLDiffuse = 0x1201;
constexpr uint32_t kGLSpecular = 0x1202;
constexpr uint32_t kGLEmission = 0x1600;

struct TTexCoord {
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const TTexCoord&) const = default;
};

// Indices into the object's vertex array, in drawing order. They come from the file unchecked:
// users check them against VertexCount.
struct TFace {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    bool operator==(const TFace&) const = default;
};

// How textures are made, shared and released. `load` gets the path "data\" + bare file name and
// the name of the material asking (for its messages), and writes the texture name, with one
// reference, only when it returns true; `acquire` adds a reference to a name, `release` drops
// one. All are called on the loading thread.
struct TTextureHooks {
    bool (*load)(const std::string& path, const std::string& material, uint32_t& texture) = nullptr;
    void (*release)(uint32_t texture) = nullptr;
    void (*acquire)(uint32_t texture) = nullptr;
};
// Null members fall back to the defaults (load fails silently, the others do nothing).
void SetTextureHooks(const TTextureHooks& hooks);
const TTextureHooks& TextureHooks();
// False while the load hook is the default: a load would then fail whatever the path, so the
// reader builds none.
bool HasTextureLoader();

class TChunk;
class T3DModel;

// One colour parameter of the front face.
class TMaterialProperties {
public:
    TMaterialProperties(uint32_t face, uint32_t parameter) : Face(face), Parameter(parameter) {}
    void Apply() const;

    TColor4f Color;     // all zero at creation
    uint32_t Face;      // always GL_FRONT
    uint32_t Parameter; // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR or GL_EMISSION
};

class TMaterial {
public:
    TMaterial() = default;
    // Gives back its reference to TextureID.
    ~TMaterial();
    TMaterial(const TMaterial&) = delete;
    TMaterial& operator=(const TMaterial&) = delete;
    // Hands the texture reference over: `other` holds none afterwards. The model's material
    // list moves its materials when it grows.
    TMaterial(TMaterial&& other) noexcept;
    TMaterial& operator=(TMaterial&&) = delete;

    // Takes the name, texture file, ambient/diffuse/specular colours, shininess and texture of
    // `source`; the emission, opacity and option flags stay as they are. The texture name is
    // then shared, not duplicated: this material takes a reference to it and gives back the one
    // it held before.
    void CopyFrom(const TMaterial& source);
    void Apply() const;

    // The material loop over a material entry (and, nested, its texture map 1).
    void ReadChunks(TChunk& parent, T3DModel& model);
    // The colour or percentage chunk `chunk`, whose header has been read: reads its first
    // sub-chunk only and leaves the file position after it.
    void ReadSubChunk(TChunk& chunk, TChunk& sub);

    std::string Name;
    std::string TextureFile; // as stored in the file, directory part included
    bool Textured = false;   // the texture loader made TextureID
    uint32_t TextureID = 0;  // 0: none; otherwise one reference held
    bool TextureOff = false;
    bool SphereMapT = false;
    bool SphereMapS = false;
    TMaterialProperties Ambient{kGLFront, kGLAmbient};
    TMaterialProperties Diffuse{kGLFront, kGLDiffuse};
    TMaterialProperties Specular{kGLFront, kGLSpecular};
    TMaterialProperties Emission{kGLFront, kGLEmission};
    float Shininess = 0.0f; // GL_SHININESS, 0 to 128 for sane files
    float Opacity = 0.0f;   // 1 - transparency / 100; not used for drawing
};

enum class TTransformKind : uint8_t { Rotate = 0, Translate = 1, Scale = 2 };

struct TTransform {
    float X = 0.0f;
    float Y = 0.0f;
    float Angle = 0.0f; // degrees, for Rotate about (X, Y, Z)
    float Z = 0.0f;
    uint8_t Kind = 0; // a TTransformKind value; others do nothing
    bool Enabled = true;
};

// Transforms applied around an object's drawing, in list order. Owns its items. Loading a
// file never adds one.
class TTransformList {
public:
    TTransform& Add(const TTransform& transform);
    size_t Count() const { return Items.size(); }
    void Push() const;
    void Pop() const;

    bool Enabled = true;
    std::vector<std::unique_ptr<TTransform>> Items;
};

// What the drawing code keeps for an object between draws (a compiled display list): made and
// used by the plug-in's render code, destroyed with the object, so its GL names go with it.
class TDrawCache {
public:
    virtual ~TDrawCache() = default;
};

class T3DObject {
public:
    T3DObject();
    // Its material gives back its texture reference; its draw cache goes with it.
    ~T3DObject();
    T3DObject(const T3DObject&) = delete;
    T3DObject& operator=(const T3DObject&) = delete;

    // 0 solid (GL_TRIANGLES), 1 lines (GL_LINES), 2 points (GL_POINTS); other values change
    // RenderMode only.
    void SetRenderMode(uint8_t mode);
    // One unit normal per vertex: the area-weighted mean of the normals of the faces that name
    // it, on the side from which a, b, c run counter-clockwise. Faces with an index outside
    // 0..VertexCount-1 take no part; a vertex no face names gets (0, 0, 0).
    void ComputeNormals();
    void Draw() const;
    void DrawBounds() const;

    // The object loop over a named object (and, nested, its triangle mesh).
    void ReadChunks(TChunk& parent, T3DModel& model);
    void ReadVertices(TChunk& chunk);
    void ReadFaces(TChunk& chunk);
    void ReadFaceMaterial(TChunk& chunk, const T3DModel& model);
    void ReadTexCoords(TChunk& chunk);
    void ReadLocalAxes(TChunk& chunk);

    bool Visible = true;
    std::string Name;
    TMaterial Material;
    int32_t VertexCount = 0;
    int32_t TexCoordCount = 0;
    int32_t FaceCount = 0;
    int32_t ObjectID = 0; // 1 for a model's first object; the selection name when drawn
    TVector3 MaxCorner;
    TVector3 MinCorner;
    TVector3 Extent; // MaxCorner - MinCorner
    bool ShowBounds = false;
    uint32_t Primitive = kGLTriangles;
    uint8_t RenderMode = 0;
    TTransformList Transforms;
    std::vector<TVector3> Vertices;   // VertexCount positions, y-up
    std::vector<TVector3> Normals;    // VertexCount unit normals after a load
    std::vector<TTexCoord> TexCoords; // TexCoordCount, indexed like Vertices
    std::vector<TFace> Faces;         // FaceCount triangles
    // The mesh's local axes (chunk 0x4160): x, y and z axis and origin, file coordinates.
    std::array<float, 12> LocalAxes{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The drawing code's compiled copy of the faces; none until it makes one.
    mutable std::unique_ptr<TDrawCache> DrawCache;
};

class TByteSource;

// The largest model file read. Real models are a few megabytes; a 3DS object holds at most
// 65,535 vertices and faces.
constexpr uint64_t kMaxModelFileBytes = uint64_t{256} << 20;

// How a load from a file went, for the caller's messages.
struct TModelLoadReport {
    TFileRead file;       // reading the file (common/file_read.h)
    std::string hostPath; // the path opened, after mapping
    bool is3ds = false;   // the file starts with the main chunk
    bool whole = false;   // and was read to its end without damage
};

class T3DModel {
public:
    T3DModel();
    ~T3DModel();
    T3DModel(const T3DModel&) = delete;
    T3DModel& operator=(const T3DModel&) = delete;

    // Frees every object, in order, and empties Objects and Materials.
    void Clear();
    // A new object with ObjectID = its position + 1, appended.
    T3DObject& AddObject();
    // Valid until the next AddMaterial.
    TMaterial& AddMaterial();
    size_t ObjectCount() const { return Objects.size(); }
    size_t MaterialCount() const { return Materials.size(); }

    // Replaces the model with the 3DS file at `path` (a project path: backslashes and letter
    // case are mapped to the host's). Returns true when the file was read to its end without
    // damage. False when it cannot be read (only regular files of at most kMaxModelFileBytes
    // are) or is no 3DS file (the model is then empty), or when it is damaged or cut short: the
    // model then keeps what was read before the damage. `report`, when given, says which.
    bool LoadFromFile(const std::string& path, TModelLoadReport* report = nullptr);
    // The same for a file already in memory. `is3ds`, when given, tells whether it starts with
    // the main chunk.
    bool LoadFromMemory(const void* data, size_t size, bool* is3ds = nullptr);
    // Ends a load: frees the material list (giving back the materials' texture references) and
    // the main chunk reader, and forgets the byte source.
    void FinishLoad();
    // Draws every visible object; in a model whose keyframer moves (see TKeyframer::moving),
    // each object once for every node that names it, placed by the node at the model time
    // (render.h), and as stored when no node names it.
    void Draw() const;
    // The matrix of every keyframer node at `frame` (TKeyframer::Matrices).
    std::vector<TMatrix4> NodeMatrices(float frame) const;
    // The box around what Draw sends: every corner of every face whose corners are all within
    // the object's arrays, over the visible objects, in the model's y-up coordinates; for a
    // keyframer that moves, as its nodes place the objects at the first frame of its segment.
    // False, with `min` and `max` left alone, when there is no such face.
    bool Bounds(TVector3& min, TVector3& max) const;

    std::vector<TMaterial> Materials;                // only during a load
    TByteSource* FileHandle = nullptr;               // only during a load
    TChunk* RootChunk = nullptr;                     // only during a load, which owns it
    std::vector<std::unique_ptr<T3DObject>> Objects; // in file order
    TKeyframer Keyframer;                            // the object nodes, none without 0xB000
};
