// The 3DS reader on damaged input: every prefix of real files, and chunk lengths that would
// keep a naive reader in place (0, or less than the 6 header bytes) at every level of nesting.
// Each load must end, stay inside its buffer (the sanitizer build checks that) and leave model
// data that agrees with its counts.
#include "common/message.h"
#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace writer3ds;

// Textures made during a load, by a stand-in that needs no GL, with the references held.
std::map<uint32_t, int> liveTextures;
uint32_t nextTexture = 1;

class Robustness3ds : public ::testing::Test {
protected:
    Robustness3ds() {
        SetTextureHooks(TTextureHooks{
            [](const std::string&, const std::string&, uint32_t& texture) {
                texture = nextTexture++;
                liveTextures[texture] = 1;
                return true;
            },
            [](uint32_t texture) {
                EXPECT_GT(liveTextures[texture], 0) << "released more often than taken";
                if (--liveTextures[texture] <= 0) {
                    liveTextures.erase(texture);
                }
            },
            [](uint32_t texture) {
                EXPECT_GT(liveTextures[texture], 0) << "taken after its last release";
                ++liveTextures[texture];
            }});
        liveTextures.clear();
    }
    ~Robustness3ds() override { SetTextureHooks(TTextureHooks{}); }

    // Loads `bytes` from a buffer of exactly their size, so the sanitizer sees a read past the
    // end, checks the model's invariants and returns the load's result and object count.
    static bool Load(const std::string& bytes, size_t* objects = nullptr) {
        auto copy = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        bool whole = false;
        {
            T3DModel model;
            whole = model.LoadFromMemory(copy.get(), bytes.size());
            EXPECT_EQ(model.MaterialCount(), 0u);
            for (const auto& object : model.Objects) {
                EXPECT_EQ(object->Vertices.size(), static_cast<size_t>(object->VertexCount));
                EXPECT_EQ(object->Normals.size(), object->Vertices.size());
                EXPECT_EQ(object->Faces.size(), static_cast<size_t>(object->FaceCount));
                EXPECT_EQ(object->TexCoords.size(), static_cast<size_t>(object->TexCoordCount));
            }
            if (objects != nullptr) {
                *objects = model.ObjectCount();
            }
        }
        EXPECT_TRUE(liveTextures.empty()) << "a texture was never released";
        return whole;
    }

    testing_support::MessageCapture messages; // version warnings stay off the screen
};

TEST_F(Robustness3ds, EveryPrefixOfRealFilesIsACleanFailure) {
    QUORIN_REQUIRE_CORPUS();
    // Small real files from different exporters: textures, several materials, a keyframer.
    const char* const files[] = {
        "3ds/assimp-models/cube_with_diffuse_texture.3DS",
        "3ds/assimp-models/cubes_with_alpha.3DS",
        "3ds/assimp-models/CameraRollAnim.3ds",
        "3ds/online3dviewer/cube_with_materials.3ds",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string whole = testing_support::ReadFile(testing_support::CorpusDir() / name);
        ASSERT_FALSE(whole.empty());
        size_t wholeObjects = 0;
        Load(whole, &wholeObjects);
        for (size_t size = 0; size < whole.size(); ++size) {
            size_t objects = 0;
            // The main chunk claims the whole file, so a prefix always counts as cut short.
            EXPECT_FALSE(Load(whole.substr(0, size), &objects)) << size;
            EXPECT_LE(objects, wholeObjects) << size;
            if (HasFailure()) {
                FAIL() << "first failure at prefix " << size;
            }
        }
    }
}

// A chunk whose length is 0, 1 or 5 cannot hold even its header; one of 6 holds nothing else.
// Each is put in turn into every loop the reader runs; the reader must end, report damage for
// the impossible lengths and still have read the object that comes before.
TEST_F(Robustness3ds, ChunkLengthsBelowAHeaderEndEveryLoop) {
    const std::vector<Vertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Triangle> faces = {{0, 1, 2}, {0, 2, 3}};
    struct Place {
        const char* where;
        // Builds a file with `bad` placed at that point.
        std::string (*build)(const Chunk& bad, const std::vector<Vertex>&,
                             const std::vector<Triangle>&);
    };
    const std::vector<Place> places = {
        {"main chunk",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return Chunk(kMain)
                 .Add(Chunk(kEditor).Add(MeshVersion()).Add(MeshObject("First", v, f)))
                 .Add(bad)
                 .Bytes();
         }},
        {"3D editor",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f), bad}).Bytes();
         }},
        {"named object",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f), Chunk(kNamedObject).Name("Second").Add(bad)})
                 .Bytes();
         }},
        {"triangle mesh",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f),
                          Chunk(kNamedObject)
                              .Name("Second")
                              .Add(Chunk(kTriangleMesh).Add(VertexList(v)).Add(bad))})
                 .Bytes();
         }},
        {"after the face records",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f),
                          Chunk(kNamedObject)
                              .Name("Second")
                              .Add(Chunk(kTriangleMesh).Add(FaceList(f, {bad})))})
                 .Bytes();
         }},
        {"material entry",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f), Chunk(kMaterialEntry).Add(bad)}).Bytes();
         }},
        {"texture map",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f),
                          Material("Skin", {Chunk(kTextureMap1).Add(bad)})})
                 .Bytes();
         }},
        {"colour sub-chunk",
         [](const Chunk& bad, const auto& v, const auto& f) {
             return File({MeshObject("First", v, f), Material("Skin", {Chunk(kDiffuse).Add(bad)})})
                 .Bytes();
         }},
    };
    for (const Place& place : places) {
        for (uint32_t length : {0u, 1u, 5u, 6u}) {
            SCOPED_TRACE(std::string(place.where) + ", length " + std::to_string(length));
            // Known ids and unknown ones take different paths through the loops.
            for (uint16_t id : {uint16_t{kVertexList}, uint16_t{kNamedObject},
                                uint16_t{kMapFileName}, uint16_t{0x0011}, uint16_t{0x7777}}) {
                const Chunk bad = Chunk(id).U32(0x01020304).ForceLength(length);
                size_t objects = 0;
                const bool whole = Load(place.build(bad, square, faces), &objects);
                if (length < 6) {
                    EXPECT_FALSE(whole) << "id " << id;
                }
                EXPECT_GE(objects, 1u) << "id " << id;
            }
        }
    }
}

TEST_F(Robustness3ds, MainChunkWithAnImpossibleLengthIsNoModel) {
    for (uint32_t length : {0u, 1u, 5u}) {
        const std::string bytes =
            Chunk(kMain).Add(Chunk(kEditor).Add(MeshVersion())).ForceLength(length).Bytes();
        size_t objects = 99;
        EXPECT_FALSE(Load(bytes, &objects)) << length;
        EXPECT_EQ(objects, 0u) << length;
    }
}

// A file made of nothing but the smallest chunks, one after another and nested as deep as
// they go: the reader passes each once.
TEST_F(Robustness3ds, ThousandsOfEmptyChunksAreReadOnce) {
    Chunk editor(kEditor);
    for (int i = 0; i < 20000; ++i) {
        editor.Add(Chunk(static_cast<uint16_t>(i % 2 == 0 ? kNamedObject : 0x7777)));
    }
    size_t objects = 0;
    EXPECT_TRUE(Load(Chunk(kMain).Add(editor).Bytes(), &objects));
    EXPECT_EQ(objects, 10000u);
}

} // namespace
