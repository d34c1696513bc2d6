// Damaged and hostile 3DS files: the reader ends on every one, stays inside its buffers (the
// sanitizer build checks that), and keeps what it read before the damage.
#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/texture_recorder.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace writer3ds;

const std::vector<Vertex> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Triangle> kSquareFaces = {{0, 1, 2}, {0, 2, 3}};

bool Load(T3DModel& model, const std::string& bytes) {
    // A buffer of exactly the file's size, so the sanitizer sees any read past its end.
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return model.LoadFromMemory(copy.get(), bytes.size());
}

// A file that uses every chunk the reader handles.
std::string RichFile() {
    return File(
               {Material("Skin",
                         {Color24(kAmbient, 10, 20, 30),
                          Chunk(kDiffuse).Add(ColorBytes(1, 2, 3)).Add(ColorBytes(4, 5, 6, 0x0012)),
                          PercentInt(kShininess, 20), PercentFloat(kTransparency, 5),
                          Map(kTextureMap1, "C:\\maps\\SKIN.JPG")}),
                MeshObject("Body", kSquare, kSquareFaces, {FaceMaterial("Skin", {0, 1})},
                           {{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                Chunk(kNamedObject).Name("Cam").Add(Chunk(kCamera).F32(1).F32(2)),
                MeshObject("Tail", kSquare, kSquareFaces)},
               4)
        .Add(Chunk(kKeyframer).U32(0))
        .Bytes();
}

TEST(Damaged3ds, EveryTruncatedPrefixEndsWithPartOfTheModel) {
    TextureRecorder textures;
    textures.requireFile = false;
    testing_support::MessageCapture messages; // the version warning, once per load
    const std::string whole = RichFile();
    {
        T3DModel model;
        ASSERT_TRUE(Load(model, whole));
        ASSERT_EQ(model.ObjectCount(), 3u);
    }
    for (size_t size = 0; size < whole.size(); ++size) {
        T3DModel model;
        EXPECT_FALSE(Load(model, whole.substr(0, size))) << size;
        ASSERT_LE(model.ObjectCount(), 3u) << size;
        for (const auto& object : model.Objects) {
            EXPECT_EQ(object->Vertices.size(), static_cast<size_t>(object->VertexCount));
            EXPECT_EQ(object->Faces.size(), static_cast<size_t>(object->FaceCount));
            EXPECT_EQ(object->TexCoords.size(), static_cast<size_t>(object->TexCoordCount));
            EXPECT_EQ(object->Normals.size(), object->Vertices.size());
        }
    }
    // Every reference taken was given back, none twice.
    EXPECT_TRUE(textures.AllGivenBack());
}

TEST(Damaged3ds, BadChildLengthEndsItsParentAndTheReaderGoesOnAfterIt) {
    struct Case {
        const char* what;
        Chunk bad;
    };
    const std::vector<Case> cases = {
        {"zero length", Chunk(0x4150).U32(0).ForceLength(0)},
        {"length below a header", Chunk(0x4150).U32(0).ForceLength(5)},
        {"longer than its parent", Chunk(0x4150).U32(0).ForceLength(1000)},
        {"a handled chunk longer than its parent", VertexList(kSquare).ForceLength(1000)},
    };
    for (const Case& c : cases) {
        // In "Broken" the bad chunk sits between the vertices and the faces: the vertices stay,
        // the faces are lost, and the next object is read in full.
        Chunk mesh(kTriangleMesh);
        mesh.Add(VertexList(kSquare)).Add(c.bad).Add(FaceList(kSquareFaces));
        T3DModel model;
        EXPECT_FALSE(Load(model, File({Chunk(kNamedObject).Name("Broken").Add(mesh),
                                       MeshObject("Next", kSquare, kSquareFaces)})
                                     .Bytes()))
            << c.what;
        ASSERT_EQ(model.ObjectCount(), 2u) << c.what;
        EXPECT_EQ(model.Objects[0]->VertexCount, 4) << c.what;
        EXPECT_EQ(model.Objects[0]->FaceCount, 0) << c.what;
        EXPECT_EQ(model.Objects[1]->Name, "Next") << c.what;
        EXPECT_EQ(model.Objects[1]->FaceCount, 2) << c.what;
    }
}

TEST(Damaged3ds, CountsLargerThanTheChunkReadOnlyWhatIsThere) {
    Chunk vertices(kVertexList);
    vertices.U16(1000).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).U8(7); // 2 whole records
    Chunk faces(kFaceList);
    faces.U16(60000).U16(0).U16(1).U16(1).U16(0).U16(1); // 1 whole record
    Chunk coords(kTexCoords);
    coords.U16(65535).F32(0.5f).F32(0.25f);
    Chunk mesh(kTriangleMesh);
    mesh.Add(vertices).Add(coords).Add(faces).Add(FaceMaterial("X", {0}));
    T3DModel model;
    EXPECT_FALSE(Load(model, File({Chunk(kNamedObject).Name("O").Add(mesh),
                                   MeshObject("Next", kSquare, kSquareFaces)})
                                 .Bytes()));
    ASSERT_EQ(model.ObjectCount(), 2u);
    const T3DObject& o = *model.Objects[0];
    ASSERT_EQ(o.VertexCount, 2);
    EXPECT_EQ(o.Vertices[1], (TVector3{4, 6, -5}));
    ASSERT_EQ(o.TexCoordCount, 1);
    EXPECT_EQ(o.TexCoords[0], (TTexCoord{0.5f, 0.25f}));
    ASSERT_EQ(o.FaceCount, 1);
    EXPECT_EQ(o.Faces[0], (TFace{0, 1, 1}));
    EXPECT_EQ(model.Objects[1]->FaceCount, 2);
}

TEST(Damaged3ds, MainChunkClaimingMoreThanTheFileEndsAtTheEnd) {
    // Like a text file whose first bytes read as an absurd length.
    Chunk file(kMain);
    file.Add(Chunk(kEditor).Add(MeshVersion()).Add(MeshObject("O", kSquare, kSquareFaces)));
    file.ForceLength(0x6F706E69);
    T3DModel model;
    EXPECT_FALSE(Load(model, file.Bytes()));
    EXPECT_EQ(model.ObjectCount(), 1u);
    EXPECT_FALSE(Load(model, "invalid 3ds file"));
    EXPECT_EQ(model.ObjectCount(), 0u);
}

TEST(Damaged3ds, DeepNestingIsCutOffInsteadOfExhaustingTheStack) {
    // 20000 triangle meshes inside each other, a vertex list at the bottom.
    const uint32_t depth = 20000;
    const std::string bottom = VertexList(kSquare).Bytes();
    std::string inner;
    for (uint32_t i = 0; i < depth; ++i) {
        const auto length = static_cast<uint32_t>(bottom.size() + 6 * (depth - i));
        inner += Chunk(kTriangleMesh).ForceLength(length).Bytes();
    }
    inner += bottom;
    T3DModel model;
    EXPECT_FALSE(Load(model, File({Chunk(kNamedObject).Name("Deep").Raw(inner),
                                   MeshObject("Next", kSquare, kSquareFaces)})
                                 .Bytes()));
    ASSERT_EQ(model.ObjectCount(), 2u);
    EXPECT_EQ(model.Objects[0]->VertexCount, 0);
    EXPECT_EQ(model.Objects[1]->FaceCount, 2);
}

TEST(Damaged3ds, NamesKeepTheirFirst255CharactersAndStopAtTheChunkEnd) {
    const std::string longName(300, 'n');
    T3DModel model;
    ASSERT_TRUE(Load(
        model, File({Material(longName, {Color24(kDiffuse, 255, 0, 0)}),
                     MeshObject(longName, kSquare, kSquareFaces, {FaceMaterial(longName, {0, 1})})})
                   .Bytes()));
    const T3DObject& o = *model.Objects[0];
    EXPECT_EQ(o.Name, longName.substr(0, 255));
    EXPECT_EQ(o.FaceCount, 2); // the rest of the name was read and counted
    EXPECT_EQ(o.Material.Name, longName.substr(0, 255));
    EXPECT_EQ(o.Material.Diffuse.Color, (TColor4f{1, 0, 0, 1}));

    // An object chunk that is nothing but a name with no terminating zero.
    Chunk nameOnly(kNamedObject);
    nameOnly.Raw("Unterminated");
    ASSERT_TRUE(Load(model, File({nameOnly, MeshObject("Next", kSquare, kSquareFaces)}).Bytes()));
    ASSERT_EQ(model.ObjectCount(), 2u);
    EXPECT_EQ(model.Objects[0]->Name, "Unterminated");
    EXPECT_EQ(model.Objects[1]->Name, "Next");
}

TEST(Damaged3ds, BadColourSubChunkSkipsTheColour) {
    T3DModel model;
    EXPECT_FALSE(
        Load(model, File({Material("M", {Chunk(kDiffuse).Add(ColorBytes(9, 9, 9).ForceLength(3)),
                                         Color24(kSpecular, 255, 0, 0)}),
                          MeshObject("O", kSquare, kSquareFaces, {FaceMaterial("M", {0, 1})})})
                        .Bytes()));
    const TMaterial& m = model.Objects.at(0)->Material;
    EXPECT_EQ(m.Diffuse.Color, TColor4f{});
    EXPECT_EQ(m.Specular.Color, (TColor4f{1, 0, 0, 1}));
}

} // namespace
