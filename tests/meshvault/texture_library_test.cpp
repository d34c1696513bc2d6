// The plug-in's texture library, under the models that use it: one texture per picture file,
// shared and freed with its last user; a pixel budget per model load; problems reported with the
// model's name, the first few in full and the rest counted.
#include "plugins/meshvault/handler.h"
#include "plugins/meshvault/texture_library.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"
#include "tests/textures/picture_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace w = writer3ds;
using namespace meshvault_probe;
using testing_support::MessageCapture;
using testing_support::ShownMessage;

const std::vector<w::Vertex> kTriangle = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}};
const std::vector<w::Uv> kTriangleUv = {{0, 0}, {1, 0}, {0, 1}};

// A model of `objects` triangles, object i taking the material that maps pictures[i % size].
std::string ModelNaming(const std::vector<std::string>& pictures, size_t objects) {
    std::vector<w::Chunk> chunks;
    for (size_t m = 0; m < pictures.size(); ++m) {
        chunks.push_back(
            w::Material("m" + std::to_string(m), {w::Map(w::kTextureMap1, pictures[m])}));
    }
    for (size_t o = 0; o < objects; ++o) {
        chunks.push_back(w::MeshObject(
            "o" + std::to_string(o), kTriangle, {{0, 1, 2}},
            {w::FaceMaterial("m" + std::to_string(o % pictures.size()), {0})}, kTriangleUv));
    }
    return w::File(chunks).Bytes();
}

std::string Bmp(int side) {
    using namespace picture_fixtures;
    return MakeBmp(
        {.width = side, .height = side, .pixels = TrueColourRows(side, side, 24, false, Pattern)});
}

TTextureLibrary* current = nullptr;

class TextureLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        ResetState();
        dir_.Chdir();
        fs::create_directory("data");
        Use(std::make_unique<TTextureLibrary>());
    }
    void TearDown() override {
        handler_.reset();
        SetTextureHooks(TTextureHooks{});
        current = nullptr;
    }

    void Use(std::unique_ptr<TTextureLibrary> library) {
        handler_.reset();
        library_ = std::move(library);
        current = library_.get();
        SetTextureHooks(
            TTextureHooks{[](const std::string& path, const std::string& material,
                             uint32_t& texture) { return current->Load(path, material, texture); },
                          [](uint32_t texture) { current->Release(texture); },
                          [](uint32_t texture) { current->Acquire(texture); }});
        handler_ = std::make_unique<TModelHandler>();
    }

    // loadModel as the plug-in runs it; what it wrote to standard error.
    std::string LoadModel(const std::string& name) {
        testing::internal::CaptureStderr();
        library_->BeginModel(name);
        handler_->Load(name);
        library_->EndModel();
        return testing::internal::GetCapturedStderr();
    }
    const T3DObject& Object(int model, size_t object) const {
        return *handler_->Models[static_cast<size_t>(model)].Model->Objects[object];
    }

    testing_support::TempDir dir_;
    std::unique_ptr<TTextureLibrary> library_;
    std::unique_ptr<TModelHandler> handler_;
};

// One 1024 x 1024 picture named by 100 materials of one model and by 50 models, under several
// spellings and through a link: decoded and uploaded once, freed with the last model.
TEST_F(TextureLibraryTest, OnePictureIsOneTextureWhoeverNamesIt) {
    dir_.Write("data/big.bmp", Bmp(1024));
    fs::create_symlink("big.bmp", "data/alias.bmp");
    std::vector<std::string> names(100, "big.bmp");
    names[1] = "BIG.BMP";
    names[2] = "alias.bmp";
    names[3] = "C:\\maps\\Big.Bmp";
    dir_.Write("many.3ds", ModelNaming(names, 100));
    // Fifty model files: a file loaded again would share its model, and so its one reference.
    for (int m = 0; m < 50; ++m) {
        dir_.Write("one" + std::to_string(m) + ".3ds", ModelNaming({"big.bmp"}, 1));
    }

    EXPECT_EQ(LoadModel("many.3ds"), "");
    ASSERT_EQ(library_->Count(), 1u);
    const uint32_t texture = Object(0, 0).Material.TextureID;
    ASSERT_NE(texture, 0u);
    for (size_t o = 0; o < 100; ++o) {
        EXPECT_EQ(Object(0, o).Material.TextureID, texture) << o;
    }
    EXPECT_EQ(library_->References(texture), 100)
        << "one per object; the file's materials are gone";
    for (int m = 0; m < 50; ++m) {
        LoadModel("one" + std::to_string(m) + ".3ds");
    }
    EXPECT_EQ(library_->Count(), 1u);
    EXPECT_EQ(library_->References(texture), 150);

    // Models go one by one: the texture lives as long as one of them holds it.
    ASSERT_EQ(handler_->Count, 51);
    for (int m = 0; m < 50; ++m) {
        handler_->Models[static_cast<size_t>(m)].Model.reset();
        EXPECT_TRUE(glIsTexture(texture)) << m;
    }
    handler_->Models[50].Model.reset();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(library_->Count(), 0u);
}

// Taking a texture made before leaves GL as making it would have: bound, with GL_MODULATE.
TEST_F(TextureLibraryTest, ASharedTextureIsLeftBoundAsANewOneIs) {
    dir_.Write("data/a.bmp", Bmp(4));
    dir_.Write("data/b.bmp", Bmp(4));
    uint32_t a = 0, b = 0, again = 0;
    ASSERT_TRUE(library_->Load("data\\a.bmp", a));
    ASSERT_TRUE(library_->Load("data\\b.bmp", b));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ASSERT_TRUE(library_->Load("data\\a.bmp", again));
    EXPECT_EQ(again, a);
    GLint bound = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(static_cast<uint32_t>(bound), a);
    EXPECT_EQ(mode, GL_MODULATE);
    for (uint32_t t : {a, b, again}) {
        library_->Release(t);
    }
    EXPECT_EQ(library_->Count(), 0u);
}

// Each model load may decode a bounded number of pixels: here 100, so a second 8 x 8 picture
// does not fit, while the next model starts afresh.
TEST_F(TextureLibraryTest, EachModelLoadHasAPixelBudget) {
    Use(std::make_unique<TTextureLibrary>(100));
    dir_.Write("data/a.bmp", Bmp(8));
    dir_.Write("data/b.bmp", Bmp(8));
    dir_.Write("two.3ds", ModelNaming({"a.bmp", "b.bmp", "a.bmp"}, 3));
    dir_.Write("b.3ds", ModelNaming({"b.bmp"}, 1));
    MessageCapture boxes;
    EXPECT_EQ(LoadModel("two.3ds"),
              "quorin: two.3ds: material 'm1': texture data\\b.bmp: 8 x 8 pixels; the limit is "
              "36 pixels, what "
              "is left of the 100 pixels one model's textures may have\n");
    EXPECT_EQ(boxes.Messages(),
              (std::vector<ShownMessage>{{"Error reading bitmap data", "BMP Unit"}}));
    EXPECT_TRUE(Object(0, 0).Material.Textured);
    EXPECT_FALSE(Object(0, 1).Material.Textured);
    EXPECT_TRUE(Object(0, 2).Material.Textured) << "a shared texture costs nothing more";
    EXPECT_EQ(LoadModel("b.3ds"), "");
    EXPECT_TRUE(Object(1, 0).Material.Textured);
}

// A 291-byte kind of picture that claims 16384 x 16384 pixels, named by 8 materials: each is
// refused from its header; five are reported, the rest counted.
TEST_F(TextureLibraryTest, ABombNamedByEightMaterialsIsRefusedAndReportedFiveTimes) {
    using namespace picture_fixtures;
    dir_.Write("data/bomb.jpg", ClaimJpegSize(MakeJpeg(8, 8, 3, Pattern, true), 16384, 16384));
    dir_.Write("bombs.3ds", ModelNaming(std::vector<std::string>(8, "bomb.jpg"), 8));
    MessageCapture boxes;
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        expected += "quorin: bombs.3ds: material 'm" + std::to_string(i) +
                    "': texture data\\bomb.jpg: 16384 x 16384 pixels; the limit is 67108864 "
                    "pixels\n";
    }
    expected += "quorin: bombs.3ds: 3 more texture problems not shown\n";
    EXPECT_EQ(LoadModel("bombs.3ds"), expected);
    EXPECT_EQ(boxes.Messages().size(), 5u);
    EXPECT_EQ(boxes.Messages()[0],
              (ShownMessage{"Couldn't load JPG - \"data\\bomb.jpg\"", "BMP Unit"}));
    EXPECT_EQ(library_->Count(), 0u);
}

// 10,000 materials naming pictures that are not there: five lines, then one count, and no box
// (a missing picture is told once, in the line).
TEST_F(TextureLibraryTest, TenThousandMissingTexturesGiveFiveReportsAndACount) {
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        names.push_back("gone" + std::to_string(i) + ".bmp");
    }
    dir_.Write("gone.3ds", ModelNaming(names, 1));
    MessageCapture boxes;
    const std::string err = LoadModel("gone.3ds");
    EXPECT_EQ(boxes.Messages().size(), 0u);
    EXPECT_EQ(err.rfind("quorin: gone.3ds: material 'm0': texture gone0.bmp: found neither beside "
                        "the model nor in data\\\n",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("quorin: gone.3ds: material 'm4': texture gone4.bmp: found neither beside "
                       "the model nor in data\\\n"),
              std::string::npos);
    EXPECT_EQ(err.find("gone5.bmp"), std::string::npos);
    EXPECT_NE(err.find("quorin: gone.3ds: 9995 more texture problems not shown\n"),
              std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 6);
}

// Every texture problem names the model and the material that asked for it, with its reason;
// the boxes that existed before stay as they were, except for a picture that is not there at
// all, which the line alone tells; a name the loader does not take (GIF) gets a line only.
TEST_F(TextureLibraryTest, ProblemsNameTheModelAndTheReason) {
    ASSERT_EQ(::mkfifo("data/pipe.tga", 0600), 0);
    fs::create_symlink("/dev/zero", "data/zero.bmp");
    fs::create_directory("data/folder.bmp");
    dir_.Write(
        "scene.3ds",
        ModelNaming({"sky.gif", "stone.bmp", "pipe.tga", "zero.bmp", "folder.bmp", "ok.png"}, 6));
    MessageCapture boxes;
    EXPECT_EQ(LoadModel("scene.3ds"),
              "quorin: scene.3ds: material 'm0': texture data\\sky.gif: not loaded: only BMP, "
              "JPG, PNG and TGA pictures are read\n"
              "quorin: scene.3ds: material 'm1': texture stone.bmp: found neither beside the "
              "model nor in data\\\n"
              "quorin: scene.3ds: material 'm2': texture data\\pipe.tga: not a file (a FIFO)\n"
              "quorin: scene.3ds: material 'm3': texture data\\zero.bmp: not a file (a device)\n"
              "quorin: scene.3ds: material 'm4': texture data\\folder.bmp: not a file (a folder)\n"
              "quorin: scene.3ds: 1 more texture problems not shown\n");
    EXPECT_EQ(boxes.Messages(), (std::vector<ShownMessage>{
                                    {"Couldn't read file \"data\\pipe.tga\".", "TGA File Error"},
                                    {"Error opening data\\zero.bmp", "BMP Unit"},
                                    {"Error opening data\\folder.bmp", "BMP Unit"}}));
}

// Demos share folders: a texture reached through a link out of the demo folder loads, with one
// line saying where it leads.
TEST_F(TextureLibraryTest, ATextureOutsideTheDemoFolderLoadsWithALine) {
    testing_support::TempDir elsewhere;
    elsewhere.Write("shared.bmp", Bmp(4));
    fs::create_symlink(elsewhere / "shared.bmp", "data/shared.bmp");
    dir_.Write("s.3ds", ModelNaming({"shared.bmp"}, 2));
    const std::string err = LoadModel("s.3ds");
    EXPECT_EQ(err, "quorin: s.3ds: material 'm0': texture data\\shared.bmp: the path leaves the "
                   "demo folder (it "
                   "leads to " +
                       fs::canonical(elsewhere / "shared.bmp").string() + ")\n");
    EXPECT_TRUE(Object(0, 0).Material.Textured);
}

// A texture is looked for beside the model file first, then in data\ as ever; PNG pictures are
// read like the others. A picture found nowhere is told in one line, with no box.
TEST_F(TextureLibraryTest, TexturesBesideTheModelFirstThenInData) {
    using namespace picture_fixtures;
    fs::create_directories("models/cars");
    dir_.Write("models/cars/paint.png", MakePng(4, 4, 4, Pattern));
    dir_.Write("data/paint.png", MakePng(8, 8, 4, Pattern)); // not taken: the model's own wins
    dir_.Write("data/tyre.bmp", Bmp(2));
    dir_.Write("models/cars/jeep.3ds", ModelNaming({"paint.png", "tyre.bmp", "gone.png"}, 3));
    dir_.Write("data/ship.3ds", ModelNaming({"PAINT.PNG", "gone.png"}, 2));
    MessageCapture boxes;
    EXPECT_EQ(LoadModel("models\\cars\\jeep.3ds"),
              "quorin: models\\cars\\jeep.3ds: material 'm2': texture gone.png: found neither "
              "beside the model nor in data\\\n");
    EXPECT_EQ(LoadModel("data\\ship.3ds"),
              "quorin: data\\ship.3ds: material 'm1': texture data\\gone.png: not found\n")
        << "beside the model is data\\ itself: one place to look";
    EXPECT_TRUE(boxes.Messages().empty());

    const auto width = [](uint32_t texture) {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        return w;
    };
    ASSERT_TRUE(Object(0, 0).Material.Textured);
    EXPECT_EQ(width(Object(0, 0).Material.TextureID), 4) << "the picture beside the model";
    ASSERT_TRUE(Object(0, 1).Material.Textured);
    EXPECT_EQ(width(Object(0, 1).Material.TextureID), 2) << "from data\\";
    EXPECT_FALSE(Object(0, 2).Material.Textured);
    ASSERT_TRUE(Object(1, 0).Material.Textured);
    EXPECT_EQ(width(Object(1, 0).Material.TextureID), 8) << "data\\PAINT.PNG, letter case mapped";
}

// The corpus models whose textures are PNG files beside them (a name in another letter case
// included) load textured from their own folders, which lie outside the demo folder.
TEST_F(TextureLibraryTest, CorpusModelsWithPngTexturesAreTextured) {
    QUORIN_REQUIRE_CORPUS();
    for (const char* model : {"3ds/assimp-models/cube_with_diffuse_texture.3DS",
                              "3ds/online3dviewer/cube_with_materials.3ds"}) {
        SCOPED_TRACE(model);
        std::istringstream err(LoadModel((testing_support::CorpusDir() / model).string()));
        for (std::string line; std::getline(err, line);) {
            EXPECT_NE(line.find("the path leaves the demo folder"), std::string::npos) << line;
        }
        const T3DModel& loaded = *handler_->Models[static_cast<size_t>(handler_->Count - 1)].Model;
        ASSERT_GE(loaded.ObjectCount(), 1u);
        EXPECT_TRUE(loaded.Objects[0]->Material.Textured);
    }
}

} // namespace
