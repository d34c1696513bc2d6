// Real 3DS files from other projects (../shared/corpus/3ds), each loaded in a working folder
// whose data/ holds the textures that sit beside it, as a demo would keep them.
#include "plugins/meshvault/unit3ds.h"
#include "tests/model3ds/texture_recorder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::CorpusDir;
using testing_support::MessageCapture;
using testing_support::TempDir;

struct CorpusModel {
    const char* file;
    int meshObjects;
    int otherObjects; // cameras and lights: objects without a mesh
    int faces;
    int vertices;
    std::vector<std::string> texturesMade; // bare names, in load order
};

// Mesh objects, faces and vertices as the corpus README lists them.
const std::vector<CorpusModel> kModels = {
    {"assimp-models-nonbsd/Granate.3DS", 2, 0, 376, 192, {}},
    {"assimp-models-nonbsd/cart_wheel.3DS", 13, 0, 1400, 720, {}},
    {"assimp-models-nonbsd/jeep1.3ds", 7, 0, 2032, 1948, {"jeep1.jpg"}},
    {"assimp-models-nonbsd/mar_rifle.3ds", 1, 0, 572, 421, {"m_rifl.bmp"}},
    {"assimp-models-nonbsd/mp5_sil.3ds", 1, 0, 366, 256, {"MP5SIL.BMP"}},
    {"assimp-models-nonbsd/pyramob.3DS", 1, 4, 31460, 18876, {}},
    {"assimp-models/CameraRollAnim.3ds", 1, 1, 12, 26, {}},
    {"assimp-models/CameraRollAnimWithChildObject.3ds", 2, 1, 24, 52, {}},
    {"assimp-models/RotatingCube.3DS", 1, 0, 12, 26, {}},
    {"assimp-models/TargetCameraAnim.3ds", 1, 1, 12, 26, {}},
    {"assimp-models/cube_with_diffuse_texture.3DS", 1, 0, 12, 32, {}},
    {"assimp-models/cube_with_specular_texture.3DS", 1, 0, 12, 32, {}},
    {"assimp-models/cubes_with_alpha.3DS", 5, 0, 60, 130, {}},
    {"assimp-models/fels.3ds", 1, 0, 768, 386, {}},
    {"assimp-models/test1.3ds", 9, 0, 108, 288, {"IMAGE1.JPG", "CWALL02.JPG", "IMAGE2.JPG"}},
    {"assimp-models/testFormatDetection", 1, 0, 1368, 762, {}},
    {"castle-demo-models/p47d.3ds", 21, 0, 3500, 1931, {}},
    {"online3dviewer/cube_four_instances.3ds", 1, 0, 12, 8, {}},
    {"online3dviewer/cube_hierarchy.3ds", 1, 0, 12, 8, {}},
    {"online3dviewer/cube_instance_scale_rotation.3ds", 1, 0, 12, 8, {}},
    {"online3dviewer/cube_two_instances.3ds", 1, 0, 12, 8, {}},
    {"online3dviewer/cube_with_materials.3ds", 1, 0, 12, 8, {}},
    {"online3dviewer/cube_with_texture_transformations.3ds", 1, 0, 12, 8, {}},
    {"vtk-data/iflamigm.3ds", 33, 0, 12862, 6497, {}},
};

// A working folder with data/ holding copies of the pictures beside `model`.
void StageTextures(const TempDir& dir, const fs::path& model) {
    fs::create_directories(dir / "data");
    for (const auto& entry : fs::directory_iterator(model.parent_path())) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".3ds" && extension != ".3DS" &&
            extension != ".txt" && extension != "") {
            fs::copy_file(entry.path(), dir / "data" / entry.path().filename());
        }
    }
}

std::string BareName(const std::string& path) {
    return path.substr(path.find('\\') + 1);
}

TEST(Corpus3ds, EveryModelLoadsWithTheCountsOfTheCorpusTable) {
    QUORIN_REQUIRE_CORPUS();
    for (const CorpusModel& c : kModels) {
        SCOPED_TRACE(c.file);
        const fs::path file = CorpusDir() / "3ds" / c.file;
        TempDir dir;
        StageTextures(dir, file);
        dir.Chdir();
        TextureRecorder textures;
        MessageCapture messages;
        {
            T3DModel model;
            EXPECT_TRUE(model.LoadFromFile(file.string()));
            int meshes = 0, faces = 0, vertices = 0;
            for (const auto& object : model.Objects) {
                meshes += object->VertexCount > 0 ? 1 : 0;
                faces += object->FaceCount;
                vertices += object->VertexCount;
                EXPECT_EQ(object->Normals.size(), object->Vertices.size());
                EXPECT_TRUE(object->TexCoords.empty() ||
                            object->TexCoords.size() == object->Vertices.size());
                const TMaterial& m = object->Material;
                EXPECT_GE(m.Shininess, 0.0f) << object->Name;
                EXPECT_LE(m.Shininess, 128.0f) << object->Name;
            }
            EXPECT_EQ(meshes, c.meshObjects);
            EXPECT_EQ(static_cast<int>(model.ObjectCount()), c.meshObjects + c.otherObjects);
            EXPECT_EQ(faces, c.faces);
            EXPECT_EQ(vertices, c.vertices);
            std::vector<std::string> made;
            for (const auto& [texture, path] : textures.made) {
                made.push_back(BareName(path));
            }
            EXPECT_EQ(made, c.texturesMade) << ::testing::PrintToString(textures.requested);
        }
        EXPECT_TRUE(messages.Messages().empty()); // every file is version 3
        EXPECT_TRUE(textures.AllGivenBack());
    }
}

TEST(Corpus3ds, BrokenFilesEndWithAnEmptyModel) {
    QUORIN_REQUIRE_CORPUS();
    for (const char* name : {"assimp-models/invalid/empty.3ds", "online3dviewer/wrong.3ds"}) {
        T3DModel model;
        EXPECT_FALSE(model.LoadFromFile((CorpusDir() / "3ds" / name).string())) << name;
        EXPECT_EQ(model.ObjectCount(), 0u) << name;
    }
}

TEST(Corpus3ds, UnusualChunksOfRealFiles) {
    QUORIN_REQUIRE_CORPUS();
    const fs::path dir = CorpusDir() / "3ds";
    T3DModel model;

    // Float percentages (0x0031) for shininess: a sane value for every object that took a
    // material (the integer reading of a float's bytes gives a large negative number).
    ASSERT_TRUE(model.LoadFromFile((dir / "castle-demo-models/p47d.3ds").string()));
    int withMaterial = 0;
    for (const auto& object : model.Objects) {
        if (!object->Material.Name.empty()) {
            ++withMaterial;
            EXPECT_GT(object->Material.Diffuse.Color.alpha, 0.0f) << object->Name;
        }
    }
    EXPECT_GT(withMaterial, 0);

    // Two colour sub-chunks (0x0011 then 0x0012): the first gives the colour, and the material
    // chunks after them are still read.
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models/fels.3ds").string()));
    const TMaterial& rock = model.Objects.at(0)->Material;
    EXPECT_FALSE(rock.Name.empty());
    EXPECT_EQ(rock.Diffuse.Color.alpha, 1.0f);
    EXPECT_EQ(rock.Ambient.Color.alpha, 1.0f);

    // A material named with a trailing space, used by an object with a camera and three
    // lights around it; its only map is a reflection map, which is not loaded.
    TextureRecorder textures;
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models-nonbsd/pyramob.3DS").string()));
    const auto mesh = std::find_if(model.Objects.begin(), model.Objects.end(),
                                   [](const auto& o) { return o->VertexCount > 0; });
    ASSERT_NE(mesh, model.Objects.end());
    EXPECT_EQ((*mesh)->Material.Name, "Gold ");
    EXPECT_EQ((*mesh)->Material.Diffuse.Color.alpha, 1.0f); // the material matched
    EXPECT_TRUE(textures.requested.empty());

    // The editor chunk opens with the material, not the mesh version: the material is read.
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models-nonbsd/mp5_sil.3ds").string()));
    EXPECT_EQ(model.Objects.at(0)->Material.TextureFile, "MP5SIL.BMP");
    EXPECT_EQ(model.Objects.at(0)->Material.Ambient.Color, ColorFromRGB({224, 224, 224}));
    textures.requested.clear();

    // A repeated map parameter (0xA358) inside texture map 1 does not disturb the file name.
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models-nonbsd/mar_rifle.3ds").string()));
    EXPECT_EQ(model.Objects.at(0)->Material.TextureFile, "m_rifl.bmp");
    ASSERT_EQ(textures.requested.size(), 1u);
    EXPECT_EQ(textures.requested[0], "data\\m_rifl.bmp");

    // One object over four material groups ends with the last group's material.
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models/testFormatDetection").string()));
    EXPECT_FALSE(model.Objects.at(0)->Material.Name.empty());
    EXPECT_EQ(model.Objects.at(0)->Material.Diffuse.Color.alpha, 1.0f);

    // No material block at all: the default material.
    ASSERT_TRUE(model.LoadFromFile((dir / "assimp-models-nonbsd/Granate.3DS").string()));
    for (const auto& object : model.Objects) {
        EXPECT_EQ(object->Material.Name, "");
        EXPECT_EQ(object->Material.Diffuse.Color, TColor4f{});
    }
}

} // namespace
