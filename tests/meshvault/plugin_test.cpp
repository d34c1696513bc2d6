// The built meshvault library as the player uses it: loaded by the plug-in host, its methods
// called with text, in an offscreen GL context, with model files in a scratch folder that is
// the working directory. Every test loads the library afresh and frees its registry at the end.
#include "player/core/plugin.h"
#include "plugins/meshvault/handler.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"
#include "tests/textures/picture_fixtures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace meshvault_probe;
using testing_support::BuildDir;
namespace w = writer3ds;

// The path has no extension: LoadLibraryFile() is given it as it is, while Free() adds ".so" for
// dlopen.
std::string PluginName() {
    return (BuildDir() / "plugins" / "meshvault").string();
}

// A one-triangle model at x offset `x`, coloured or mapped with data\tex.bmp.
std::string TriangleFile(float x, bool textured = false) {
    // The file is z-up, so the triangle stands upright in the plane y = 0 and faces the view once
    // drawn. With ResetState()'s matrices, x = -0.5 covers window x 120 to 280 and x = 0.5 covers
    // 520 to 680.
    const std::vector<w::Vertex> corners = {
        {x - 0.2f, 0, -0.2f}, {x + 0.2f, 0, -0.2f}, {x, 0, 0.2f}};
    std::vector<w::Chunk> chunks;
    if (textured) {
        chunks.push_back(w::Material("m", {w::Map(w::kTextureMap1, "tex.bmp")}));
    } else {
        chunks.push_back(w::Material("m", {w::Color24(w::kDiffuse, 200, 100, 50)}));
    }
    chunks.push_back(w::MeshObject("tri", corners, {{0, 1, 2}}, {w::FaceMaterial("m", {0})},
                                   {{0, 0}, {1, 0}, {0.5f, 1}}));
    return w::File(chunks).Bytes();
}

// Holds a loaded and initialised plug-in and the scratch folder its relative model names are
// looked up in. The state is reset before the library is loaded, so what a test finds in GL was
// set by the plug-in or by the test itself.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(SharedGL());
        ResetState();
        dir_ = std::make_unique<testing_support::TempDir>();
        dir_->Chdir();
        plugin_ = std::make_unique<TPlugin>();
        plugin_->LoadLibraryFile(PluginName());
        ASSERT_TRUE(plugin_->Loaded()) << "cannot load " << PluginName();
        plugin_->Init("0");
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and plugin_ is then still null. The
        // registry has to be freed while plugin_ is alive, because Free() finds the library only
        // as long as it is loaded.
        if (plugin_ != nullptr) {
            Free();
        }
        plugin_.reset();
        dir_.reset();
    }

    // The player never calls FreeDLL; look it up the way it is exported.
    void Free() {
        // RTLD_NOLOAD gives a handle only if the library is already in memory, so FreeDLL acts on
        // the instance that plugin_ uses and not on a new one. The handle counts as one more
        // reference, which the dlclose below gives back.
        void* handle = dlopen((PluginName() + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto freeDll = reinterpret_cast<QuorinEntryPoint>(dlsym(handle, "FreeDLL"));
        ASSERT_NE(freeDll, nullptr);
        freeDll("");
        dlclose(handle);
    }
    void Call(const std::string& method, const std::string& argument) {
        plugin_->Execute(method.c_str());
        plugin_->CallMethod(method, argument.c_str());
    }
    // Primitives drawModel(name) sends.
    std::vector<FeedbackPrimitive> Drawn(const std::string& name) {
        // Feedback mode reports only what survives clipping and culling, so an empty result means
        // that nothing visible was sent. The triangles in these tests therefore stay inside the
        // view volume.
        return Feedback([&] { Call("drawModel", name); });
    }

    std::unique_ptr<testing_support::TempDir> dir_;
    std::unique_ptr<TPlugin> plugin_;
};

TEST_F(PluginTest, ListsItsMethodsAndExportsNoBlockInfo) {
    // The index checks pin the order of the methods as well as their names: a method added in
    // front of these would fail here.
    EXPECT_EQ(plugin_->IndexOfMethod("loadModel"), 0);
    EXPECT_EQ(plugin_->IndexOfMethod("drawModel"), 1);
    EXPECT_EQ(plugin_->IndexOfMethod("fit"), 2);
    EXPECT_TRUE(plugin_->HasInit());
    EXPECT_TRUE(plugin_->HasFree());
    EXPECT_TRUE(plugin_->HasExecute());
    EXPECT_TRUE(plugin_->HasSetTime());
    EXPECT_FALSE(plugin_->HasBlockInfo());
}

TEST_F(PluginTest, LoadingTheSameTextTwiceDrawsTheFirstModel) {
    dir_->Write("m.3ds", TriangleFile(-0.5f));
    Call("loadModel", "m.3ds");
    dir_->Write("m.3ds", TriangleFile(0.5f)); // the second load reads another model
    Call("loadModel", "m.3ds");
    plugin_->SetTime("1000");

    const auto drawn = Drawn("m.3ds");
    ASSERT_EQ(drawn.size(), 1u);
    // 400 is the middle of the window: the first model lies wholly to the left of it and the
    // second wholly to the right, so one corner is enough to tell them apart.
    EXPECT_LT(drawn[0].vertices[0].window[0], 400.0f) << "the second load was drawn";
    // Names are compared whole and case-sensitively.
    EXPECT_TRUE(Drawn("M.3ds").empty());
    EXPECT_TRUE(Drawn("m.3d").empty());
}

TEST_F(PluginTest, NamesNeverLoadedOrEmptyDrawNothing) {
    // The registry's spare entry has an empty name and no model (see ModelHandlerTest), so an
    // empty name must draw nothing even before any load.
    EXPECT_TRUE(Drawn("").empty());
    EXPECT_TRUE(Drawn("never.3ds").empty());
    Call("loadModel", "");
    Call("loadModel", "missing.3ds");
    // A load that fails still makes an entry under its name, so these draws now meet entries whose
    // models have no objects.
    EXPECT_TRUE(Drawn("").empty());
    EXPECT_TRUE(Drawn("missing.3ds").empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PluginTest, ASecondInitEmptiesTheRegistryAndReleasesItsTextures) {
    std::filesystem::create_directory(dir_->Path() / "data");
    dir_->Write("data/tex.bmp",
                picture_fixtures::MakeBmp({.width = 2,
                                           .height = 2,
                                           .pixels = picture_fixtures::TrueColourRows(
                                               2, 2, 24, false, picture_fixtures::Pattern)}));
    dir_->Write("t.3ds", TriangleFile(0.0f, true));
    Call("loadModel", "t.3ds");
    ASSERT_EQ(Drawn("t.3ds").size(), 1u);
    GLint texture = 0;
    // ResetState() bound texture 0, and drawing leaves the model's texture bound, so the binding
    // gives the name that the plug-in made.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    ASSERT_NE(texture, 0) << "the model's texture was not made";
    ASSERT_TRUE(glIsTexture(static_cast<GLuint>(texture)));

    plugin_->Init("0");
    // glIsTexture turns false once a name is deleted, which shows that the old registry released
    // its texture and did not merely forget it.
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(texture)));
    EXPECT_TRUE(Drawn("t.3ds").empty());
    // The new registry works as a fresh one.
    Call("loadModel", "t.3ds");
    EXPECT_EQ(Drawn("t.3ds").size(), 1u);
}

// A mistyped drawing setting is told once per InitDLL, and the models still load and draw.
TEST_F(PluginTest, AMistypedDrawingSettingIsToldAtInit) {
    // SetUp has already run Init without the variable, so the test calls Init again with it set.
    // The message is expected from Init itself, and the variable is unset right after that call so
    // that it does not reach other tests.
    dir_->Write("t.3ds", TriangleFile(0.0f));
    ::setenv("QUORIN_MESHVAULT_DRAW", "Immediate", 1);
    testing::internal::CaptureStderr();
    plugin_->Init("0");
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("QUORIN_MESHVAULT_DRAW");
    EXPECT_EQ(said, "quorin: QUORIN_MESHVAULT_DRAW is 'Immediate', neither immediate nor "
                    "buffered: models are drawn from vertex buffers, as without the setting\n");
    Call("loadModel", "t.3ds");
    EXPECT_EQ(Drawn("t.3ds").size(), 1u);

    ::setenv("QUORIN_MESHVAULT_DRAW", "immediate", 1);
    testing::internal::CaptureStderr();
    plugin_->Init("0");
    // The setting is case-sensitive: "immediate" is accepted in silence, while "Immediate" above
    // was reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ::unsetenv("QUORIN_MESHVAULT_DRAW");
    Call("loadModel", "t.3ds");
    EXPECT_EQ(Drawn("t.3ds").size(), 1u);
}

TEST_F(PluginTest, AfterFreeNothingLoadsOrDraws) {
    dir_->Write("m.3ds", TriangleFile(0.0f));
    Call("loadModel", "m.3ds");
    // Only the registry goes; plugin_ keeps the library loaded, so the calls below still reach it.
    // TearDown calls FreeDLL a third time.
    Free();
    Free(); // no registry: does nothing
    Call("loadModel", "m.3ds");
    EXPECT_TRUE(Drawn("m.3ds").empty());
}

// One frame of the showcase example with the player's view: the models where they belong.
TEST_F(PluginTest, ShowcaseFrameShowsItsModels) {
    const auto example = BuildDir() / "examples" / "showcase";
    // This is checked before the working directory changes, so a failure here leaves the test in
    // its scratch folder.
    ASSERT_TRUE(std::filesystem::exists(example / "data" / "crate.3ds")) << "example not staged";
    std::filesystem::current_path(example);
    const char* models[] = {"data\\floor.3ds", "data\\crate.3ds", "data\\orb.3ds", "data\\gem.3ds"};
    for (const char* model : models) {
        Call("loadModel", model);
    }
    // The perspective view replaces the identity projection from ResetState(). With an identity
    // modelview the eye sits at the origin and looks down -z, so the models appear where their own
    // coordinates put them.
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without the depth test, a model drawn later would cover a nearer one drawn before it.
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const char* model : models) {
        Call("drawModel", model);
    }
    glFinish();
    // The picture is saved before the checks, so it is there to look at when one of them fails.
    SharedGL().SavePpm(BuildDir() / "tests" / "meshvault_showcase.ppm");
    dir_->Chdir();

    struct Spot {
        const char* what;
        int x, y; // pixels from the top left
        bool (*looks)(int r, int g, int b);
    };
    // The checks compare channels instead of exact values, which leaves room for small differences
    // in shading. For the gem, (200, 150, 60) passes, but a grey (150, 150, 150) fails because 150
    // is not above 150 + 60.
    const Spot spots[] = {
        {"background", 10, 10, [](int r, int g, int b) { return r + g + b == 0; }},
        {"crate (wood)", 203, 346, [](int r, int g, int b) { return r > g && g > b && r > 60; }},
        {"gem (gold)", 597, 279,
         [](int r, int g, int b) { return r > 120 && r > b + 60 && g > b; }},
        {"orb (texture)", 400, 258, [](int r, int g, int b) { return r + g + b > 150; }},
        {"floor (tiles)", 400, 503, [](int r, int g, int b) { return b > r && g + b > 80; }},
    };
    for (const Spot& spot : spots) {
        const auto p = SharedGL().PixelAt(spot.x, spot.y);
        EXPECT_TRUE(spot.looks(p[0], p[1], p[2]))
            << spot.what << " at " << spot.x << "," << spot.y << " is " << int(p[0]) << ","
            << int(p[1]) << "," << int(p[2]);
    }
    // The context is shared by the whole program, so the depth test must not stay on after this
    // test.
    glDisable(GL_DEPTH_TEST);
}

// The registry itself, without the library.
TEST(ModelHandlerTest, EveryLoadAddsAnEntryBeforeTheSpare) {
    testing_support::TempDir dir;
    dir.Chdir();
    dir.Write("a.3ds", TriangleFile(0.0f));
    TModelHandler handler;
    EXPECT_EQ(handler.Count, 0);
    // Models holds one entry more than Count, from construction on: the empty spare at the end.
    ASSERT_EQ(handler.Models.size(), 1u);
    // The list has a missing file and a repeated name, and each still adds an entry: three loads
    // give Count 3 and four entries, with the spare now at index 3.
    for (const char* name : {"a.3ds", "nothing-here.3ds", "a.3ds"}) {
        handler.Load(name);
    }
    EXPECT_EQ(handler.Count, 3);
    ASSERT_EQ(handler.Models.size(), 4u);
    EXPECT_EQ(handler.Models[0].Name, "a.3ds");
    EXPECT_EQ(handler.Models[1].Name, "nothing-here.3ds");
    EXPECT_EQ(handler.Models[0].Model->ObjectCount(), 1u);
    // A failed load leaves a model with no objects, whereas the spare has no model at all.
    EXPECT_EQ(handler.Models[1].Model->ObjectCount(), 0u);
    EXPECT_EQ(handler.Models[3].Model, nullptr);
    EXPECT_EQ(handler.Models[3].Name, "");
}

} // namespace
