// The model data without a file: creation values, object numbering, material copies, normals
// and the release of textures by the objects that hold them.
#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/texture_recorder.h"

#include <gtest/gtest.h>

namespace {

void ExpectDefaultMaterial(const TMaterial& m) {
    EXPECT_EQ(m.Name, "");
    EXPECT_EQ(m.TextureFile, "");
    EXPECT_FALSE(m.Textured);
    EXPECT_EQ(m.TextureID, 0u);
    EXPECT_FALSE(m.TextureOff);
    EXPECT_FALSE(m.SphereMapT);
    EXPECT_FALSE(m.SphereMapS);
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
    EXPECT_EQ(model.AddObject().ObjectID, 1);
}

TEST(Model3dsData, RenderModeSetsPrimitiveForKnownModesOnly) {
    struct Case {
        uint8_t mode;
        uint32_t primitive;
    };
    for (const Case& c : {Case{1, 1u}, Case{2, 0u}, Case{0, 4u}, Case{7, 4u}}) {
        T3DObject object;
        object.SetRenderMode(2); // points, so mode 7 shows it keeps whatever was there
        object.SetRenderMode(c.mode);
        EXPECT_EQ(object.RenderMode, c.mode);
        EXPECT_EQ(object.Primitive, c.mode == 7 ? 0u : c.primitive) << "mode " << int(c.mode);
    }
}

TEST(Model3dsData, CopyFromTakesColoursAndTextureButNotEmissionOpacityOrOptions) {
    TMaterial source;
    source.Name = "Brass";
    source.TextureFile = "BRASS.JPG";
    source.Textured = true;
    source.TextureID = 9;
    source.Ambient.Color = {0.1f, 0.2f, 0.3f, 1.0f};
    source.Diffuse.Color = {0.4f, 0.5f, 0.6f, 1.0f};
    source.Specular.Color = {0.7f, 0.8f, 0.9f, 1.0f};
    source.Emission.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    source.Shininess = 64.0f;
    source.Opacity = 0.5f;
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
    const T3DObject& object =
        MeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 2}},
                   {TFace{0, 1, 2}, TFace{0, 3, 4}});
    TVector3 expected{4.0f, 0.0f, 1.0f}; // 2 x area each
    VectorNormalize(expected);
    EXPECT_FLOAT_EQ(object.Normals[0].x, expected.x);
    EXPECT_FLOAT_EQ(object.Normals[0].y, expected.y);
    EXPECT_FLOAT_EQ(object.Normals[0].z, expected.z);
    EXPECT_EQ(object.Normals[1], (TVector3{0, 0, 1}));
    EXPECT_EQ(object.Normals[3], (TVector3{1, 0, 0}));
}

TEST(Model3dsNormals, FacesOutsideTheVerticesAndUnusedVerticesLeaveZero) {
    T3DModel model;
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
    EXPECT_EQ(line.Normals[0], TVector3{});
    EXPECT_EQ(line.Normals[1], TVector3{});
}

TEST(Model3dsData, ObjectsReleaseTheTextureTheirMaterialNames) {
    TextureRecorder textures;
    {
        T3DModel model;
        model.AddObject().Material.TextureID = 5;
        model.AddObject(); // no texture: nothing to release
        model.AddObject().Material.TextureID = 5;
    }
    EXPECT_EQ(textures.released, (std::vector<uint32_t>{5, 5}));
}

} // namespace
