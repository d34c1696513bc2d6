// The built meshvault library's notes for edit mode's HUD, through a test host that records
// them: a model loaded gives one with its size and centre, a fit gives the fitted box, a new
// registry takes its notes back, and a host without the service gets no call.
#include "quorin_plugin.h"
#include "tests/meshvault/gl_probe.h"
#include "tests/model3ds/writer3ds.h"
#include "tests/support/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace {

using testing_support::BuildDir;
namespace w = writer3ds;

// The notes the plug-in gave, by key, and how many calls it made.
std::map<std::string, std::string> notes;
int calls = 0;

void Note(const char* key, const char* text) {
    ++calls;
    if (text == nullptr || *text == '\0') {
        notes.erase(key);
    } else {
        notes[key] = text;
    }
}

QuorinHost MakeHost() {
    QuorinHost host{};
    host.size = sizeof(QuorinHost);
    host.version = QUORIN_API_VERSION;
    host.hud_note = Note;
    return host;
}
QuorinHost host = MakeHost();

class NotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_REQUIRE_GL(meshvault_probe::SharedGL());
        host = MakeHost();
        notes.clear();
        calls = 0;
        dir_.Chdir();
        const std::string path = (BuildDir() / "plugins" / "meshvault.so").string();
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        Call("InitDLL", "0");
    }
    void TearDown() override {
        if (library_ != nullptr) {
            Call("FreeDLL", "");
            dlclose(library_);
        }
    }
    void Call(const char* entry, const std::string& argument) {
        auto function = reinterpret_cast<QuorinEntryPoint>(dlsym(library_, entry));
        ASSERT_NE(function, nullptr) << entry;
        function(argument.c_str());
    }

    testing_support::TempDir dir_;
    void* library_ = nullptr;
};

// File coordinates are z-up: (x, y, z) is drawn at (x, z, -y).
std::string Triangle() {
    return w::File({w::MeshObject("a", {{1, -2, 3}, {5, -2, 3}, {1, -4, 4}}, {{0, 1, 2}})}).Bytes();
}

TEST_F(NotesTest, ALoadedModelTellsItsBoxAndAFitTheFittedOne) {
    dir_.Write("m.3ds", Triangle());
    Call("loadModel", "m.3ds");
    EXPECT_EQ(notes, (std::map<std::string, std::string>{
                         {"m.3ds", "m.3ds: 4.00 x 1.00 x 2.00, centre 3.00, 3.50, 3.00"}}));
    Call("fit", "m.3ds,2");
    EXPECT_EQ(notes["m.3ds"], "m.3ds: 2.00 x 0.50 x 1.00, centre 0.00, 0.00, 0.00 (fitted)");
    const int before = calls;
    Call("fit", "m.3ds,nothing");
    Call("fit", "other.3ds,2");
    EXPECT_EQ(calls, before) << "a fit that is not done changes no note";
    Call("loadModel", "m.3ds");
    EXPECT_EQ(calls, before) << "a name loaded again gives no new note";
}

TEST_F(NotesTest, AModelNotReadHasNoNoteAndOneWithoutFacesSaysSo) {
    dir_.Write("empty.3ds", w::File({w::MeshObject("a", {{0, 0, 0}}, {})}).Bytes());
    testing::internal::CaptureStderr();
    Call("loadModel", "missing.3ds");
    Call("loadModel", "empty.3ds");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(notes,
              (std::map<std::string, std::string>{{"empty.3ds", "empty.3ds: nothing to draw"}}));
}

// InitDLL makes a new registry: the models of the old one are gone, and so are their notes.
TEST_F(NotesTest, ANewRegistryTakesTheNotesOfTheOldBack) {
    dir_.Write("a.3ds", Triangle());
    dir_.Write("b.3ds", Triangle());
    Call("loadModel", "a.3ds");
    Call("loadModel", "b.3ds");
    ASSERT_EQ(notes.size(), 2u);
    Call("InitDLL", "0");
    EXPECT_TRUE(notes.empty());
    Call("loadModel", "a.3ds");
    Call("FreeDLL", "");
    EXPECT_TRUE(notes.empty());
}

TEST_F(NotesTest, APlayerWithoutTheServiceGetsNoCall) {
    host.size = offsetof(QuorinHost, hud_note);
    dir_.Write("m.3ds", Triangle());
    Call("loadModel", "m.3ds");
    Call("fit", "m.3ds,1");
    EXPECT_EQ(calls, 0);
}

// A real model: the note's box is the one --check tells, rounded to two decimals.
TEST_F(NotesTest, ACorpusModelTellsItsBox) {
    QUORIN_REQUIRE_CORPUS();
    // --check: box x -2.22191 to 1.28288, y -2.56474 to 2.11686, z -0.121266 to 3.08429.
    const std::string name = (testing_support::CorpusDir() / "3ds/assimp-models/fels.3ds").string();
    Call("loadModel", name);
    EXPECT_EQ(notes[name], name + ": 3.50 x 4.68 x 3.21, centre -0.47, -0.22, 1.48");
}

} // namespace

// The player's one export for plug-ins, as this test host has it.
extern "C" __attribute__((visibility("default"))) const QuorinHost* QuorinGetHost(uint32_t) {
    return &host;
}
