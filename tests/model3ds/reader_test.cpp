// Reading well-formed 3DS files built chunk by chunk.
#include "plugins/meshvault/unit3ds.h"
#include "plugins/meshvault/unit3ds_chunk.h"
#include "tests/model3ds/texture_recorder.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace writer3ds;
using testing_support::MessageCapture;
using testing_support::ShownMessage;
using testing_support::TempDir;

// Turns the chunk tree into bytes and loads them. The bytes live only until this function returns,
// so the model must not hold on to them after the load.
bool Load(T3DModel& model, const Chunk& file) {
    const std::string bytes = file.Bytes();
    return model.LoadFromMemory(bytes.data(), bytes.size());
}

// A unit square in the z = 0 plane, split along the diagonal from vertex 0 to vertex 2. Both faces
// run counter-clockwise seen from +z, so their normals agree at the two shared vertices.
const std::vector<Vertex> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Triangle> kSquareFaces = {{0, 1, 2}, {0, 2, 3}};

TEST(Reader3ds, VerticesTurnToYUpWithTheirBoundingBox) {
    T3DModel model;
    ASSERT_TRUE(
        Load(model, File({MeshObject("Box", {{1, 2, 3}, {-4, 5, -6}, {0, -1, 2}}, {{0, 1, 2}})})));
    ASSERT_EQ(model.ObjectCount(), 1u);
    const T3DObject& box = *model.Objects[0];
    EXPECT_EQ(box.Name, "Box");
    EXPECT_EQ(box.ObjectID, 1);
    ASSERT_EQ(box.VertexCount, 3);
    // The turn maps (x, y, z) to (x, z, -y): (1, 2, 3) becomes (1, 3, -2).
    EXPECT_EQ(box.Vertices[0], (TVector3{1, 3, -2}));
    EXPECT_EQ(box.Vertices[1], (TVector3{-4, -6, -5}));
    // The box is taken after the turn. The third vertex (0, -1, 2) becomes (0, 2, 1) and supplies
    // the largest z; the extent is the largest corner minus the smallest, for x 1 - (-4) = 5.
    EXPECT_EQ(box.MaxCorner, (TVector3{1, 3, 1}));
    EXPECT_EQ(box.MinCorner, (TVector3{-4, -6, -5}));
    EXPECT_EQ(box.Extent, (TVector3{5, 9, 6}));
    EXPECT_EQ(box.Normals.size(), 3u);
    EXPECT_TRUE(model.Materials.empty());
    // Both pointers serve the reading only and must be null again after a load, as the source they
    // lead to is gone by then.
    EXPECT_EQ(model.FileHandle, nullptr);
    EXPECT_EQ(model.RootChunk, nullptr);
}

TEST(Reader3ds, FacesTexCoordsAndNormalsOfAFlatSquare) {
    T3DModel model;
    ASSERT_TRUE(Load(model, File({MeshObject("Quad", kSquare, kSquareFaces, {},
                                             {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}})})));
    const T3DObject& quad = *model.Objects[0];
    ASSERT_EQ(quad.FaceCount, 2);
    EXPECT_EQ(quad.Faces[1], (TFace{0, 2, 3}));
    ASSERT_EQ(quad.TexCoordCount, 4);
    // Texture coordinates are not turned like the vertices: they arrive as stored.
    EXPECT_EQ(quad.TexCoords[3], (TTexCoord{0.25f, 0.75f}));
    // The square lies in the file's z = 0 plane, counter-clockwise seen from +z: after the turn
    // to y-up its normals point up.
    for (const TVector3& n : quad.Normals) {
        EXPECT_EQ(n, (TVector3{0, 1, 0}));
    }
}

TEST(Reader3ds, ObjectTakesOnlyEarlierMaterialsFirstOfANameAndLastGroup) {
    // Two materials share the name "Paint" but not the colour, so the colour an object ends up
    // with tells which of them was found.
    const Chunk red = Material("Paint", {Color24(kDiffuse, 255, 0, 0)});
    const Chunk green = Material("Paint", {Color24(kDiffuse, 0, 255, 0)});
    const Chunk blue = Material("Blue", {Color24(kDiffuse, 0, 0, 255)});
    const Chunk late = Material("Late", {Color24(kDiffuse, 9, 9, 9)});
    T3DModel model;
    ASSERT_TRUE(
        Load(model, File({red, green, blue,
                          MeshObject("Two", kSquare, kSquareFaces,
                                     {FaceMaterial("Blue", {0}), FaceMaterial("Paint", {1})}),
                          MeshObject("Unmatched", kSquare, kSquareFaces,
                                     {FaceMaterial("Paint", {0}), FaceMaterial("Late", {1})}),
                          MeshObject("Plain", kSquare, kSquareFaces), late})));
    ASSERT_EQ(model.ObjectCount(), 3u);
    const TMaterial& two = model.Objects[0]->Material;
    // The groups name faces 0 and 1 separately, yet the object has a single material: "Blue" is
    // taken first and then replaced by "Paint".
    EXPECT_EQ(two.Name, "Paint");
    EXPECT_EQ(two.Diffuse.Color, (TColor4f{1, 0, 0, 1})); // the first "Paint"
    // "Late" comes after the objects: the name is taken, the values stay those of "Paint".
    const TMaterial& unmatched = model.Objects[1]->Material;
    EXPECT_EQ(unmatched.Name, "Late");
    EXPECT_EQ(unmatched.Diffuse.Color, (TColor4f{1, 0, 0, 1}));
    // An object without a face group keeps the colour it was created with, whatever materials came
    // before it.
    EXPECT_EQ(model.Objects[2]->Material.Diffuse.Color, TColor4f{});
    EXPECT_EQ(model.Objects[2]->ObjectID, 3);
    // The list of the file's materials is emptied at the end of the load; the objects live on with
    // their own copies.
    EXPECT_TRUE(model.Materials.empty());
}

TEST(Reader3ds, LightAndCameraObjectsAreEmptyObjects) {
    T3DModel model;
    ASSERT_TRUE(
        Load(model, File({Chunk(kNamedObject).Name("Lamp").Add(Chunk(kLight).F32(1).F32(2).F32(3)),
                          MeshObject("Mesh", kSquare, kSquareFaces),
                          Chunk(kNamedObject).Name("Cam").Add(Chunk(kCamera).F32(0))})));
    // Lights and cameras take a place in the list and a number like any mesh, so the mesh between
    // them is object 2 and the camera object 3.
    ASSERT_EQ(model.ObjectCount(), 3u);
    EXPECT_EQ(model.Objects[0]->Name, "Lamp");
    EXPECT_EQ(model.Objects[0]->VertexCount, 0);
    EXPECT_EQ(model.Objects[0]->FaceCount, 0);
    EXPECT_TRUE(model.Objects[0]->Normals.empty());
    EXPECT_EQ(model.Objects[1]->FaceCount, 2);
    EXPECT_EQ(model.Objects[2]->Name, "Cam");
    EXPECT_EQ(model.Objects[2]->ObjectID, 3);
}

// A material entry read on its own with the material loop, as the main loop would.
std::unique_ptr<TMaterial> ReadMaterial(const std::vector<Chunk>& chunks) {
    // Wraps the chunks in a material named "M" and sets up by hand what a load would provide. The
    // source has to be in FileHandle before the header is read, and the header has to be read
    // before ReadChunks, which relies on the entry to know where the material ends.
    const std::string bytes = Material("M", chunks).Bytes();
    TByteSource source(bytes.data(), bytes.size());
    T3DModel model;
    model.FileHandle = &source;
    TChunk entry(model);
    entry.ReadHeader();
    auto material = std::make_unique<TMaterial>();
    material->ReadChunks(entry, model);
    // The loop must use up the entry exactly: a byte too few or too many would put the reader off
    // for the next chunk. These are EXPECTs because an ASSERT can't be used in a function that
    // returns a value.
    EXPECT_EQ(entry.BytesRead, bytes.size());
    EXPECT_EQ(source.Remaining(), 0u);
    // The source is a local of this function, so the model must not keep pointing to it.
    model.FileHandle = nullptr;
    return material;
}

TEST(Reader3ds, ColourChunksReadTheirFirstSubChunkByKind) {
    struct Case {
        const char* what;
        Chunk colour;
        TColor4f expected;
    };
    // The first sub-chunk decides the colour and a later one is passed over. Bytes are divided by
    // 255, so 51 gives 0.2; floats are clamped to 0 to 1, so 1.5 gives 1 and -2 gives 0. In the
    // last case a body of one byte supplies red only, and green and blue read as 0.
    const std::vector<Case> cases = {
        {"24-bit then a gamma copy",
         Chunk(kDiffuse).Add(ColorBytes(200, 100, 0)).Add(ColorBytes(1, 2, 3, 0x0012)),
         {200 / 255.0f, 100 / 255.0f, 0, 1}},
        {"gamma-corrected bytes alone",
         Chunk(kDiffuse).Add(ColorBytes(0, 51, 255, 0x0012)),
         {0, 0.2f, 1, 1}},
        {"floats, clamped", Chunk(kDiffuse).Add(ColorFloats(0.25f, 1.5f, -2.0f)), {0.25f, 1, 0, 1}},
        {"gamma floats then bytes",
         Chunk(kDiffuse).Add(ColorFloats(0.5f, 0.0f, 0.75f, 0x0013)).Add(ColorBytes(9, 9, 9)),
         {0.5f, 0, 0.75f, 1}},
        {"short body reads zeros", Chunk(kDiffuse).Add(Chunk(0x0011).U8(255)), {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The blue specular chunk follows each case as a marker: it only reads correctly if the
        // reader left the diffuse chunk at its end, whatever sub-chunks were passed over.
        const auto m = ReadMaterial({c.colour, Color24(kSpecular, 0, 0, 255)});
        EXPECT_FLOAT_EQ(m->Diffuse.Color.red, c.expected.red) << c.what;
        EXPECT_FLOAT_EQ(m->Diffuse.Color.green, c.expected.green) << c.what;
        EXPECT_FLOAT_EQ(m->Diffuse.Color.blue, c.expected.blue) << c.what;
        EXPECT_EQ(m->Diffuse.Color.alpha, 1.0f) << c.what;
        // The chunk after the colour is still found where it is.
        EXPECT_EQ(m->Specular.Color, (TColor4f{0, 0, 1, 1})) << c.what;
        // No case has an ambient chunk, so a change here would mean that a colour went to the
        // wrong property.
        EXPECT_EQ(m->Ambient.Color, TColor4f{}) << c.what;
        EXPECT_EQ(m->Name, "M");
    }
}

TEST(Reader3ds, ShininessAndTransparencyFromIntegerAndFloatPercentages) {
    struct Case {
        Chunk shininess;
        Chunk transparency;
        float expectedShininess;
        float expectedOpacity;
    };
    // Both percentages count downwards. Shininess is 128 x (1 - p / 100), so 25 gives 96 and 100
    // gives 0; opacity is 1 - p / 100, so a transparency of 17 gives 0.83. The last row stores its
    // percentages as floats and follows the same rule.
    const std::vector<Case> cases = {
        {PercentInt(kShininess, 0), PercentInt(kTransparency, 0), 128.0f, 1.0f},
        {PercentInt(kShininess, 50), PercentInt(kTransparency, 17), 64.0f, 0.83f},
        {PercentInt(kShininess, 100), PercentInt(kTransparency, 100), 0.0f, 0.0f},
        {PercentFloat(kShininess, 25.0f), PercentFloat(kTransparency, 50.0f), 96.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const auto m = ReadMaterial({c.shininess, c.transparency});
        EXPECT_FLOAT_EQ(m->Shininess, c.expectedShininess);
        EXPECT_FLOAT_EQ(m->Opacity, c.expectedOpacity);
    }
}

TEST(Reader3ds, ObjectCopiesColoursAndShininessOfItsMaterial) {
    T3DModel model;
    ASSERT_TRUE(
        Load(model,
             File({Material("Gold ", {Color24(kAmbient, 51, 51, 0), Color24(kDiffuse, 255, 204, 0),
                                      PercentInt(kShininess, 50)}),
                   MeshObject("O", kSquare, kSquareFaces, {FaceMaterial("Gold ", {0, 1})})})));
    const TMaterial& m = model.Objects[0]->Material;
    // The space at the end belongs to the name: it is neither trimmed when read nor in the way of
    // the match between group and material.
    EXPECT_EQ(m.Name, "Gold ");
    EXPECT_EQ(m.Ambient.Color, ColorFromRGB({51, 51, 0}));
    EXPECT_EQ(m.Diffuse.Color, ColorFromRGB({255, 204, 0}));
    EXPECT_EQ(m.Shininess, 64.0f);
    EXPECT_EQ(m.Emission.Color, TColor4f{});
}

TEST(Reader3ds, VersionAboveThreeWarnsOncePerChunkAndLoadsOn) {
    struct Case {
        std::vector<uint32_t> versions;
        size_t warnings;
    };
    // Versions 0 and 3 pass silently. The row 4, 3, 7 has two versions above three and so two
    // warnings, which shows that an accepted version in between neither stops nor resets anything.
    for (const Case& c : {Case{{3}, 0}, Case{{0}, 0}, Case{{4}, 1}, Case{{4, 3, 7}, 2}}) {
        // The main chunk is put together by hand so that each case can hold as many version chunks
        // as it lists, all ahead of the editor chunk.
        Chunk file(kMain);
        for (uint32_t v : c.versions) {
            file.Add(Version(v));
        }
        file.Add(Chunk(kEditor).Add(MeshVersion()).Add(MeshObject("O", kSquare, kSquareFaces)));
        MessageCapture messages;
        T3DModel model;
        // The warning does not fail the load: the object after the version chunks is still read.
        EXPECT_TRUE(Load(model, file));
        EXPECT_EQ(model.ObjectCount(), 1u);
        EXPECT_EQ(messages.Messages(),
                  std::vector<ShownMessage>(c.warnings,
                                            ShownMessage{"Unsupported file version.", "Warning"}));
    }
}

TEST(Reader3ds, EditorChildrenAreReadWithOrWithoutAMeshVersionFirst) {
    // Some exporters start the editor chunk with a material instead of the mesh version.
    for (bool meshVersion : {true, false}) {
        // Without the mesh version the material is the editor's first child. A reader that took
        // the first child for a version would lose it, and the object would not turn out red.
        Chunk editor(kEditor);
        if (meshVersion) {
            editor.Add(MeshVersion());
        }
        editor.Add(Material("First", {Color24(kDiffuse, 255, 0, 0)}))
            .Add(MeshObject("Seen", kSquare, kSquareFaces, {FaceMaterial("First", {0, 1})}));
        T3DModel model;
        EXPECT_TRUE(Load(model, Chunk(kMain).Add(editor)));
        ASSERT_EQ(model.ObjectCount(), 1u);
        EXPECT_EQ(model.Objects[0]->Material.Diffuse.Color, (TColor4f{1, 0, 0, 1}));
    }
}

TEST(Reader3ds, NotAThreeDsFileLeavesTheModelEmptyWithoutAMessage) {
    T3DModel model;
    // Fills the model first, so that the failing load below has something to clear away.
    ASSERT_TRUE(Load(model, File({MeshObject("O", kSquare, kSquareFaces)})));
    MessageCapture messages;
    // The children are the same as in a good file; only the ID of the outermost chunk is wrong,
    // and that alone must refuse it.
    Chunk other(0x3D3D);
    other.Add(MeshVersion()).Add(MeshObject("O", kSquare, kSquareFaces));
    EXPECT_FALSE(Load(model, other));
    EXPECT_EQ(model.ObjectCount(), 0u);
    // Input of zero length has no header to read and is refused in the same way, also without a
    // message.
    EXPECT_FALSE(model.LoadFromMemory("", 0));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(Reader3ds, MapFileNamesLoadTheBareNameFromData) {
    struct Case {
        std::string stored;
        std::string path;
    };
    // The bare name starts after the last backslash, slash or colon, so "D:wood.jpg" gives
    // "wood.jpg". Its case is kept, and folders such as "..\\..\\etc" never reach the path that is
    // loaded.
    const std::vector<Case> cases = {
        {"WOOD.JPG", "data\\WOOD.JPG"},
        {"C:\\3dsmax\\maps\\Wood.jpg", "data\\Wood.jpg"},
        {"..\\..\\etc\\wood.bmp", "data\\wood.bmp"},
        {"/home/author/wood.tga", "data\\wood.tga"},
        {"maps/sub\\x.jpg", "data\\x.jpg"},
        {"D:wood.jpg", "data\\wood.jpg"},
    };
    for (const Case& c : cases) {
        // A recorder of its own for each case starts with empty lists, so the texture made is
        // number 1 every time. It is declared before the material, which is therefore destroyed
        // first and can still release through it.
        TextureRecorder textures;
        textures.requireFile = false;
        const auto m = ReadMaterial({Map(kTextureMap1, c.stored)});
        EXPECT_EQ(textures.requested, std::vector<std::string>{c.path});
        // Only the path for the load is shortened; the material keeps the name as the file stored
        // it.
        EXPECT_EQ(m->TextureFile, c.stored);
        EXPECT_TRUE(m->Textured);
        EXPECT_EQ(m->TextureID, 1u);
    }
    // Other map kinds are never loaded; a failed load leaves the material untextured.
    TextureRecorder textures;
    textures.requireFile = false;
    const auto specular = ReadMaterial({Map(kSpecularMap, "SHINE.JPG")});
    EXPECT_TRUE(textures.requested.empty());
    EXPECT_EQ(specular->TextureFile, "");
    const auto gif = ReadMaterial({Map(kTextureMap1, "REFMAP.GIF")});
    // The request is made even for a GIF. It is the load hook that turns the extension down, and
    // the material then stays untextured with ID 0.
    EXPECT_EQ(textures.requested, std::vector<std::string>{"data\\REFMAP.GIF"});
    EXPECT_FALSE(gif->Textured);
    EXPECT_EQ(gif->TextureID, 0u);
}

TEST(Reader3ds, TexturesAreLookedUpCaseInsensitivelyUnderData) {
    TempDir dir;
    // The name on disk is in lower case and the map asks for upper case. The recorder's
    // requireFile is left on here, so the load succeeds only if the lookup finds the file
    // regardless of case.
    dir.Write("data/wood.jpg", "not decoded by the stand-in");
    dir.Chdir();
    TextureRecorder textures;
    const auto found = ReadMaterial({Map(kTextureMap1, "C:\\maps\\WOOD.JPG")});
    EXPECT_TRUE(found->Textured);
    const auto missing = ReadMaterial({Map(kTextureMap1, "STONE.JPG")});
    EXPECT_FALSE(missing->Textured);
}

// A material holds one reference to its texture: the file's materials give theirs back at the
// end of the load, each object keeps one for its copy, and the last holder frees the texture.
TEST(Reader3ds, EveryMaterialHoldsOneReferenceToItsTexture) {
    TextureRecorder textures;
    textures.requireFile = false;
    {
        T3DModel model;
        ASSERT_TRUE(
            Load(model,
                 File({Material("Used", {Map(kTextureMap1, "A.JPG")}),
                       Material("Unused", {Map(kTextureMap1, "B.JPG")}),
                       // A second map file name replaces the first texture of its material.
                       Material("Twice", {Map(kTextureMap1, "C.JPG"), Map(kTextureMap1, "D.JPG")}),
                       MeshObject("O1", kSquare, kSquareFaces, {FaceMaterial("Used", {0, 1})}),
                       MeshObject("O2", kSquare, kSquareFaces, {FaceMaterial("Twice", {0, 1})}),
                       // Two groups: the object ends with the second material and its texture.
                       MeshObject("O3", kSquare, kSquareFaces,
                                  {FaceMaterial("Unused", {0}), FaceMaterial("Used", {1})})})));
        // Textures are numbered in the order they are loaded: A is 1, B is 2, C is 3 and D is 4.
        ASSERT_EQ(textures.made.size(), 4u);
        EXPECT_TRUE(model.Objects[0]->Material.Textured);
        EXPECT_EQ(model.Objects[0]->Material.TextureID, 1u);
        EXPECT_EQ(model.Objects[1]->Material.TextureID, 4u);
        EXPECT_EQ(model.Objects[1]->Material.TextureFile, "D.JPG");
        EXPECT_EQ(model.Objects[2]->Material.TextureID, 1u);
        // Held by the objects alone now.
        EXPECT_EQ(textures.References(1), 2);
        EXPECT_EQ(textures.References(2), 0); // unused, and given back during the load
        EXPECT_EQ(textures.References(3), 0); // replaced
        EXPECT_EQ(textures.References(4), 1);
    }
    // Checked after the model is gone, when the objects have released what they still held.
    EXPECT_TRUE(textures.AllGivenBack());
}

TEST(Reader3ds, MaterialsKeepTheirValuesAndTexturesWhileTheListGrows) {
    // More materials than the list first makes room for: the early ones move when it grows.
    TextureRecorder textures;
    textures.requireFile = false;
    // Low enough for the red value 10 * i to fit a byte: the last material has 10 x 19 = 190.
    constexpr int kMaterials = 20;
    {
        std::vector<Chunk> chunks;
        for (int i = 0; i < kMaterials; ++i) {
            const std::string index = std::to_string(i);
            chunks.push_back(
                Material("M" + index, {Color24(kDiffuse, static_cast<uint8_t>(10 * i), 0, 255),
                                       Map(kTextureMap1, "T" + index + ".JPG")}));
        }
        chunks.push_back(MeshObject("First", kSquare, kSquareFaces, {FaceMaterial("M0", {0, 1})}));
        chunks.push_back(MeshObject("Last", kSquare, kSquareFaces, {FaceMaterial("M19", {0, 1})}));
        T3DModel model;
        ASSERT_TRUE(Load(model, File(chunks)));
        ASSERT_EQ(textures.made.size(), size_t{kMaterials});
        // The first material is there before any growth of the list and the last one comes at its
        // end, so the two objects cover both ends.
        const TMaterial& first = model.Objects.at(0)->Material;
        EXPECT_EQ(first.Name, "M0");
        EXPECT_EQ(first.TextureFile, "T0.JPG");
        EXPECT_EQ(first.TextureID, 1u);
        EXPECT_EQ(first.Diffuse.Color, ColorFromRGB({0, 0, 255}));
        const TMaterial& last = model.Objects.at(1)->Material;
        EXPECT_EQ(last.TextureID, 20u);
        EXPECT_EQ(last.Diffuse.Color, ColorFromRGB({190, 0, 255}));
        // The file's materials gave theirs back once each; the objects hold one each.
        for (uint32_t texture = 1; texture <= kMaterials; ++texture) {
            // Material i has texture i + 1, so M0 and M19, the two in use, hold 1 and 20. A move
            // that left the ID behind in the old material would release a texture too early and
            // lower its count.
            EXPECT_EQ(textures.References(texture), texture == 1 || texture == 20 ? 1 : 0)
                << texture;
        }
    }
    EXPECT_TRUE(textures.AllGivenBack());
}

TEST(Reader3ds, LoadFromFileMapsThePathAndASecondLoadReplacesTheModel) {
    TempDir dir;
    // Stored with a capital M and S, an upper-case extension and a slash, but loaded below as
    // "models\\ship.3ds": both the separator and the case have to be mapped.
    dir.Write("Models/Ship.3DS", File({MeshObject("Hull", kSquare, kSquareFaces)}).Bytes());
    dir.Write("two.3ds",
              File({MeshObject("A", kSquare, kSquareFaces), MeshObject("B", kSquare, kSquareFaces)})
                  .Bytes());
    dir.Chdir();
    T3DModel model;
    EXPECT_TRUE(model.LoadFromFile("two.3ds"));
    EXPECT_EQ(model.ObjectCount(), 2u);
    EXPECT_TRUE(model.LoadFromFile("models\\ship.3ds"));
    // One object instead of three: the second load clears the two from before, and the numbering
    // starts again at 1.
    ASSERT_EQ(model.ObjectCount(), 1u);
    EXPECT_EQ(model.Objects[0]->Name, "Hull");
    EXPECT_EQ(model.Objects[0]->ObjectID, 1);
    EXPECT_FALSE(model.LoadFromFile("missing.3ds"));
    // A failed load does not bring the previous model back; "Hull" is gone as well.
    EXPECT_EQ(model.ObjectCount(), 0u);
    EXPECT_FALSE(model.LoadFromFile("Models")); // a folder is no file
    EXPECT_EQ(model.ObjectCount(), 0u);
}

} // namespace
