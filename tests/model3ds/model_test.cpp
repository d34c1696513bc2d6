// The model data without a file: creation values, object numbering, material copies, normals
// and the release of textures by the objects that hold them.
#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/texture_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Compares a material with the values it has straight after creation. The numbering test runs it
// on the material inside a new object, so a changed creation value has to be changed here too.
void ExpectDefaultMaterial(const TMaterial& m) {
    EXPECT_EQ(m.Name, "");
    EXPECT_EQ(m.TextureFile, "");
    EXPECT_FALSE(m.Textured);
    EXPECT_EQ(m.TextureID, 0u);
    EXPECT_FALSE(m.TextureOff);
    EXPECT_FALSE(m.SphereMapT);
    EXPECT_FALSE(m.SphereMapS);
    // The four property sets start with the same colour and face, so one loop covers them;
    // Parameter tells them apart and is checked for each set below.
    for (const TMaterialProperties* p : {&m.Ambient, &m.Diffuse, &m.Specular, &m.Emission}) {
        EXPECT_EQ(p->Color, TColor4f{});
        EXPECT_EQ(p->Face, 0x0404u);
    }
    EXPECT_EQ(m.Ambient.Parameter, 0x1200u);
    EXPECT_EQ(m.Diffuse.Parameter, 0x1201u);
    EXPECT_EQ(m.Specular.Parameter, 0x1202u);
    EXPECT_EQ(m.Emission.Parameter, 0x1600u);
    EXPECT_EQ(m.Shininess, 0.0f);
    EXPECT_EQ(m.Opacity, 0.0f);
}

TEST(Model3dsData, NewObjectsAreNumberedAndHoldCreationValues) {
    T3DModel model;
    EXPECT_EQ(model.ObjectCount(), 0u);
    model.AddObject();
    model.AddObject();
    const T3DObject& third = model.AddObject();
    // IDs count from 1: the object at index 0 has ID 1, the one at index 2 has ID 3.
    EXPECT_EQ(third.ObjectID, 3);
    EXPECT_EQ(model.Objects[0]->ObjectID, 1);
    EXPECT_TRUE(third.Visible);
    EXPECT_FALSE(third.ShowBounds);
    EXPECT_EQ(third.Primitive, 4u);
    EXPECT_EQ(third.RenderMode, 0);
    EXPECT_TRUE(third.Transforms.Enabled);
    EXPECT_EQ(third.Transforms.Count(), 0u);
    EXPECT_EQ(third.VertexCount + third.FaceCount + third.TexCoordCount, 0);
    EXPECT_EQ(third.MaxCorner, TVector3{});
    ExpectDefaultMaterial(third.Material);

    model.Clear();
    EXPECT_EQ(model.ObjectCount(), 0u);
    // Clear also restarts the numbering; otherwise this object would get ID 4.
    EXPECT_EQ(model.AddObject().ObjectID, 1);
}

TEST(Model3dsData, RenderModeSetsPrimitiveForKnownModesOnly) {
    struct Case {
        uint8_t mode;
        uint32_t primitive;
    };
    for (const Case& c : {Case{1, 1u}, Case{2, 0u}, Case{0, 4u}, Case{7, 4u}}) {
        // A new object for each case, so no primitive carries over from the case before.
        T3DObject object;
        object.SetRenderMode(2); // points, so mode 7 shows it keeps whatever was there
        object.SetRenderMode(c.mode);
        // The mode is stored even when it is unknown; only the primitive is left alone.
        EXPECT_EQ(object.RenderMode, c.mode);
        // For mode 7 the table's 4 is passed over: the primitive expected is the 0 that the call
        // with mode 2 left.
        EXPECT_EQ(object.Primitive, c.mode == 7 ? 0u : c.primitive) << "mode " << int(c.mode);
    }
}

TEST(Model3dsData, CopyFromTakesColoursAndTextureButNotEmissionOpacityOrOptions) {
    TMaterial source;
    source.Name = "Brass";
    source.TextureFile = "BRASS.JPG";
    source.Textured = true;
    // No load returned this ID; the test only looks at whether the copy ends up with the same
    // number.
    source.TextureID = 9;
    source.Ambient.Color = {0.1f, 0.2f, 0.3f, 1.0f};
    source.Diffuse.Color = {0.4f, 0.5f, 0.6f, 1.0f};
    source.Specular.Color = {0.7f, 0.8f, 0.9f, 1.0f};
    source.Emission.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    source.Shininess = 64.0f;
    source.Opacity = 0.5f;
    // Set to true because they start as false: a flag copied by mistake would show in the copy.
    source.TextureOff = source.SphereMapS = source.SphereMapT = true;

    TMaterial copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Name, "Brass");
    EXPECT_EQ(copy.TextureFile, "BRASS.JPG");
    EXPECT_TRUE(copy.Textured);
    EXPECT_EQ(copy.TextureID, 9u);
    EXPECT_EQ(copy.Ambient.Color, source.Ambient.Color);
    EXPECT_EQ(copy.Diffuse.Color, source.Diffuse.Color);
    EXPECT_EQ(copy.Specular.Color, source.Specular.Color);
    EXPECT_EQ(copy.Shininess, 64.0f);
    EXPECT_EQ(copy.Emission.Color, TColor4f{});
    EXPECT_EQ(copy.Opacity, 0.0f);
    EXPECT_FALSE(copy.TextureOff || copy.SphereMapS || copy.SphereMapT);
    EXPECT_EQ(copy.Diffuse.Parameter, 0x1201u);
}

// Adds an object with the given mesh to the model and computes its normals. The counts are taken
// before the vectors are moved, since a moved vector no longer tells its size, and ComputeNormals
// comes last because it needs the whole mesh. The parameters are passed by value, so a caller's
// own vectors stay intact. The object belongs to the model, which must outlive the reference.
T3DObject& MeshObject(T3DModel& model, std::vector<TVector3> vertices, std::vector<TFace> faces) {
    T3DObject& object = model.AddObject();
    object.VertexCount = static_cast<int32_t>(vertices.size());
    object.Vertices = std::move(vertices);
    object.FaceCount = static_cast<int32_t>(faces.size());
    object.Faces = std::move(faces);
    object.ComputeNormals();
    return object;
}

TEST(Model3dsNormals, SingleTriangleFacesTheViewerItRunsCounterClockwiseFor) {
    T3DModel model;
    const T3DObject& object =
        MeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {TFace{0, 1, 2}});
    ASSERT_EQ(object.Normals.size(), 3u);
    for (const TVector3& n : object.Normals) {
        EXPECT_EQ(n, (TVector3{0, 0, 1}));
    }
    // The face normal itself, (A - C) x (C - B), points the other way and is twice the area.
    EXPECT_EQ(VectorCross(VectorSub({0, 0, 0}, {0, 1, 0}), VectorSub({0, 1, 0}, {1, 0, 0})),
              (TVector3{0, 0, -1}));
}

TEST(Model3dsNormals, SharedVertexIsWeightedByFaceArea) {
    // Vertex 0 is shared by a small triangle facing +z (area 0.5) and a large one facing +x
    // (area 2): their normals are added with those weights before normalising.
    T3DModel model;
    // The second face gives (0, 0, -2) x (0, -2, 2) = (-4, 0, 0), the first (0, 0, -1). The sum
    // (-4, 0, -1) divided by -2 is (2, 0, 0.5), which has the direction of (4, 0, 1).
    const T3DObject& object =
        MeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 2}},
                   {TFace{0, 1, 2}, TFace{0, 3, 4}});
    TVector3 expected{4.0f, 0.0f, 1.0f}; // 2 x area each
    VectorNormalize(expected);
    // The expected vector is normalised from another length than the computed one, so the last
    // bits may differ and the comparison allows for rounding.
    EXPECT_FLOAT_EQ(object.Normals[0].x, expected.x);
    EXPECT_FLOAT_EQ(object.Normals[0].y, expected.y);
    EXPECT_FLOAT_EQ(object.Normals[0].z, expected.z);
    EXPECT_EQ(object.Normals[1], (TVector3{0, 0, 1}));
    EXPECT_EQ(object.Normals[3], (TVector3{1, 0, 0}));
}

TEST(Model3dsNormals, FacesOutsideTheVerticesAndUnusedVerticesLeaveZero) {
    T3DModel model;
    // Index 4 is the first one past the four vertices and -1 lies before them. A face with one
    // such corner is dropped whole, so its valid corners get nothing from it either.
    const T3DObject& object = MeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}},
                                         {TFace{0, 1, 2}, TFace{0, 1, 4}, TFace{-1, 1, 2}});
    ASSERT_EQ(object.Normals.size(), 4u);
    EXPECT_EQ(object.Normals[0], (TVector3{0, 0, 1})); // only the valid face counts
    EXPECT_EQ(object.Normals[3], TVector3{});          // named by no face
}

TEST(Model3dsNormals, FaceNamingAVertexTwiceCountsOnceAndDegenerateGivesZero) {
    T3DModel model;
    const T3DObject& object =
        MeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {TFace{0, 1, 2}, TFace{0, 0, 1}});
    // The degenerate face adds a zero normal; counted once, vertex 0 averages over 2 faces,
    // which normalising hides, so the normal is still +z.
    EXPECT_EQ(object.Normals[0], (TVector3{0, 0, 1}));
    T3DModel flat;
    const T3DObject& line = MeshObject(flat, {{0, 0, 0}, {1, 0, 0}}, {TFace{0, 1, 1}});
    // Two equal corners make C - B zero, so the sum is zero although a face was counted.
    // Normalising must leave that zero alone: dividing by its length would give NaN, which equals
    // nothing.
    EXPECT_EQ(line.Normals[0], TVector3{});
    EXPECT_EQ(line.Normals[1], TVector3{});
}

// The normals by their definition: for every vertex, the faces that name it, searched in face
// order. The reader's single pass must give the same bits.
std::vector<TVector3> NormalsBySearch(const std::vector<TVector3>& vertices,
                                      const std::vector<TFace>& faces) {
    // Has to hold for all three corners before a face is used to index the vertices.
    const auto valid = [&](int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < vertices.size();
    };
    std::vector<TVector3> normals(vertices.size());
    for (size_t v = 0; v < vertices.size(); ++v) {
        const auto index = static_cast<int32_t>(v);
        TVector3 sum;
        int faceCount = 0;
        for (const TFace& f : faces) {
            // The three comparisons form one condition, so a face that names the vertex twice is
            // still added and counted once.
            if (!valid(f.a) || !valid(f.b) || !valid(f.c) ||
                (f.a != index && f.b != index && f.c != index)) {
                continue;
            }
            const TVector3 n = VectorCross(VectorSub(vertices[f.a], vertices[f.c]),
                                           VectorSub(vertices[f.c], vertices[f.b]));
            sum = VectorAdd(sum, n);
            ++faceCount;
        }
        if (faceCount > 0) {
            // One division averages the sum and turns it round to the outer side. The count does
            // not change the direction, but it does affect the rounding, and the result is
            // compared bit by bit. The test above keeps a vertex without faces at zero and avoids
            // dividing by zero.
            normals[v] = VectorDivide(sum, -static_cast<float>(faceCount));
            VectorNormalize(normals[v]);
        }
    }
    return normals;
}

TEST(Model3dsNormals, OnePassGivesTheBitsOfTheSearchOverAllFaces) {
    // Small and large objects (the per-vertex counts live in different places; vertices are
    // finished four at a time, then one by one), with faces that repeat a vertex and faces
    // outside the vertices.
    for (const size_t vertexCount : {size_t{43}, size_t{3001}}) {
        SCOPED_TRACE(vertexCount);
        uint32_t seed = 12345;
        // A small generator with a fixed seed, so each run builds the same mesh. The unsigned
        // product wraps by definition, and the low 8 bits are dropped because they repeat soonest
        // in such a generator.
        const auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        std::vector<TVector3> vertices(vertexCount);
        for (TVector3& v : vertices) {
            // Braces evaluate their values from left to right, so x, y and z take their numbers in
            // the same order with every compiler. The divisors give fractions that rarely fit a
            // float exactly, which lets a different order of additions show.
            v = TVector3{static_cast<float>(next(2001)) / 97.0f - 10.0f,
                         static_cast<float>(next(2001)) / 89.0f - 10.0f,
                         static_cast<float>(next(2001)) / 83.0f - 10.0f};
        }
        std::vector<TFace> faces(vertexCount * 3);
        // Runs from -2 to vertexCount + 1, two invalid indices at either end: for 43 vertices -2
        // to 44, of which 0 to 42 are valid.
        const auto corner = [&]() { return static_cast<int32_t>(next(vertexCount + 4)) - 2; };
        for (TFace& f : faces) {
            f = TFace{corner(), corner(), corner()};
            if (next(8) == 0) {
                // Makes A - C zero: the face adds nothing to the sum but still raises the count of
                // its vertices.
                f.c = f.a;
            }
        }
        T3DModel model;
        const T3DObject& object = MeshObject(model, vertices, faces);
        const std::vector<TVector3> expected = NormalsBySearch(vertices, faces);
        ASSERT_EQ(object.Normals.size(), expected.size());
        // Compares bytes, not values, so even 0 and -0 count as different.
        EXPECT_EQ(
            std::memcmp(object.Normals.data(), expected.data(), expected.size() * sizeof(TVector3)),
            0);
    }
}

TEST(Model3dsData, MovingAMaterialHandsItsTextureReferenceOver) {
    // Declared outside the inner block so that the hooks still point to it when the materials are
    // destroyed.
    TextureRecorder textures;
    textures.requireFile = false;
    uint32_t texture = 0;
    ASSERT_TRUE(TextureHooks().load("data\\WOOD.JPG", "wood", texture));
    {
        TMaterial source;
        source.Name = "Wood";
        source.TextureFile = "WOOD.JPG";
        source.Textured = true;
        source.TextureID = texture;
        source.Ambient.Color = {0.1f, 0.2f, 0.3f, 1.0f};
        source.Diffuse.Color = {0.4f, 0.5f, 0.6f, 1.0f};
        source.Specular.Color = {0.7f, 0.8f, 0.9f, 1.0f};
        source.Emission.Color = {0.5f, 0.5f, 0.5f, 1.0f};
        source.Shininess = 32.0f;
        source.Opacity = 0.25f;
        source.TextureOff = source.SphereMapT = true;

        const TMaterial moved(std::move(source));
        // With ID 0 the destructor of the source has nothing to release; a kept ID would be given
        // back twice.
        EXPECT_EQ(source.TextureID, 0u); // the material moved from holds no reference
        EXPECT_EQ(moved.Name, "Wood");
        EXPECT_EQ(moved.TextureFile, "WOOD.JPG");
        EXPECT_TRUE(moved.Textured);
        EXPECT_EQ(moved.TextureID, texture);
        EXPECT_EQ(moved.Ambient.Color, (TColor4f{0.1f, 0.2f, 0.3f, 1.0f}));
        EXPECT_EQ(moved.Diffuse.Color, (TColor4f{0.4f, 0.5f, 0.6f, 1.0f}));
        EXPECT_EQ(moved.Specular.Color, (TColor4f{0.7f, 0.8f, 0.9f, 1.0f}));
        EXPECT_EQ(moved.Emission.Color, (TColor4f{0.5f, 0.5f, 0.5f, 1.0f}));
        EXPECT_EQ(moved.Diffuse.Parameter, 0x1201u);
        EXPECT_EQ(moved.Shininess, 32.0f);
        EXPECT_EQ(moved.Opacity, 0.25f);
        EXPECT_TRUE(moved.TextureOff && moved.SphereMapT && !moved.SphereMapS);
        // One reference from the load, none acquired, none released: a move must not go through
        // the acquire hook.
        EXPECT_EQ(textures.References(texture), 1);
    }
    // Given back once, by the material that held it last.
    EXPECT_EQ(textures.released, (std::vector<uint32_t>{texture}));
}

TEST(Model3dsData, ObjectsReleaseTheTextureTheirMaterialNames) {
    TextureRecorder textures;
    {
        T3DModel model;
        model.AddObject().Material.TextureID = 5;
        model.AddObject(); // no texture: nothing to release
        model.AddObject().Material.TextureID = 5;
    }
    // Two objects with the same ID release it once each, and the object with ID 0 adds no entry.
    EXPECT_EQ(textures.released, (std::vector<uint32_t>{5, 5}));
}

} // namespace
