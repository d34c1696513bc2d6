// Edit mode: a shader saved again is rebuilt in place at the next frame; one saved with an
// error tells the error with its file and line and the last good version goes on drawing; a
// version that did not finish a frame when its run ended is not what the next run loads; and
// a load of the demo unloads the plug-in with everything it made in the GL context.
// The object queries, declared by glext.h, are what the test calls directly.
#define GL_GLEXT_PROTOTYPES 1

#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace shaderbox_test {
namespace {

using stage_test::SharedGL;

const char* kRed = "void mainImage(out vec4 f, in vec2 p) { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* kBroken = "void mainImage(out vec4 f, in vec2 p) {\n"
                      "    f = vec4(0.0, 1.0, 0.0, 1.0)\n" // no semicolon: line 3 is wrong
                      "}\n";
const char* kGreen = "void mainImage(out vec4 f, in vec2 p) {\n"
                     "    f = vec4(0.0, 1.0, 0.0, 1.0);\n"
                     "}\n";

TEST_F(ShaderboxTest, ASavedShaderIsRebuiltInEditMode) {
    HostState().RunKind = QUORIN_RUN_EDIT;
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    Frame(0, 0);
    Call("draw", "live");
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255);

    Write("data/live.frag", kBroken);
    const auto reports = Reports([&] { Frame(1, 40); });
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("data/live.frag:3:"), std::string::npos) << reports[0];
    Call("draw", "live");
    Save("reload-broken-keeps-old");
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255) << "the last good version draws";
    // The broken version is not built again every frame.
    EXPECT_TRUE(Reports([&] { Frame(2, 80); }).empty());

    Write("data/live.frag", kGreen);
    Frame(3, 120);
    Call("draw", "live");
    Save("reload-fixed");
    const auto pixel = SharedGL().PixelAt(5, 5);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

// Outside edit mode a saved file changes nothing: a demo plays as it was loaded.
TEST_F(ShaderboxTest, ASavedShaderIsNotReloadedWhilePlaying) {
    for (const int32_t kind : {QUORIN_RUN_PLAY, QUORIN_RUN_CAPTURE}) {
        HostState().RunKind = kind;
        Write("data/live.frag", kRed);
        Call("load", "live,data/live.frag");
        Frame(0, 0);
        Write("data/live.frag", kGreen);
        Frame(1, 40);
        Call("draw", "live");
        EXPECT_EQ(SharedGL().PixelAt(5, 5)[0], 255) << "run kind " << kind;
    }
}

// The names of the textures, framebuffers and programs the context holds (of the first 512).
std::set<std::string> GlObjects() {
    std::set<std::string> names;
    for (GLuint name = 1; name <= 512; ++name) {
        if (glIsTexture(name)) {
            names.insert("texture " + std::to_string(name));
        }
        if (glIsFramebuffer(name)) {
            names.insert("framebuffer " + std::to_string(name));
        }
        if (glIsProgram(name)) {
            names.insert("program " + std::to_string(name));
        }
    }
    return names;
}

// Edit mode loads every version of a demo with fresh copies of its plug-ins: the copy unloaded
// leaves nothing behind in the context, or a long session would pile up every load's buffers.
TEST_F(ShaderboxTest, UnloadingTheLibraryDeletesWhatItMadeInTheContext) {
    const std::set<std::string> before = GlObjects();
    // A 2 x 1 picture (TGA, true colour) for a channel.
    Write("data/pic.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) +
                              std::string("\xff\0\0\0\xff\0", 6));
    Write("data/acc.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                           "    f = texture(iChannel0, p / iResolution.xy) + vec4(0.05);\n}\n");
    Write("data/show.frag", "void mainImage(out vec4 f, in vec2 p) {\n"
                            "    f = texture(iChannel0, p / iResolution.xy) +\n"
                            "        texture(iChannel1, vec2(0.5)) + texture(iChannel2, vec2(0.5));\n}\n");
    Call("load", "acc,data/acc.frag");
    Call("target", "acc,sum,64,32,32");
    Call("channel", "acc,0,buffer:sum");
    Call("load", "show,data/show.frag");
    Call("channel", "show,0,buffer:sum");
    Call("channel", "show,1,data/pic.tga");
    Call("channel", "show,2,noise");
    for (int frame = 0; frame < 3; ++frame) {
        Frame(frame, frame * 40.0);
        Call("draw", "acc");
        Call("draw", "show");
    }
    ASSERT_GT(GlObjects().size(), before.size() + 4) << "the passes made their objects";
    box_.reset();
    EXPECT_EQ(GlObjects(), before);
}

// Edit mode's memory of shader versions between runs, in the fixture's cache folder.
class VersionMemoryTest : public ShaderboxTest {
protected:
    void SetUp() override {
        ShaderboxTest::SetUp();
        HostState().RunKind = QUORIN_RUN_EDIT;
    }
    // A fresh copy of the plug-in, as edit mode loads for the next run: the run before ended
    // where the test stands, without another frame. Its trying record then names another
    // process; a load of the demo again in the same run (`sameRun`) keeps this one.
    void NextRun(bool sameRun = false) {
        box_.reset();
        ASSERT_FALSE(stage_test::IsLoaded("shaderbox"));
        const std::filesystem::path trying = RecordFile("trying");
        if (!trying.empty() && !sameRun) {
            std::string text = testing_support::ReadFile(trying);
            const size_t run = text.find("\nrun ");
            ASSERT_NE(run, std::string::npos) << text;
            testing_support::WriteFile(trying, text.substr(0, run) + "\nrun 0 0\n");
        }
        box_ = std::make_unique<stage_test::TLibrary>("shaderbox", "box");
        ASSERT_TRUE(box_->Ok());
        box_->Init();
        ForgetHostReports(); // a new load of the demo tells its reports again
    }
    // The record of `kind` ("trying", "good") in the cache folder; empty when there is none.
    std::filesystem::path RecordFile(const std::string& kind) const {
        std::error_code code;
        for (const auto& entry :
             std::filesystem::directory_iterator(cache_->Path() / "quorin" / "shaderbox", code)) {
            if (entry.path().extension() == "." + kind) {
                return entry.path();
            }
        }
        return {};
    }
    // The records by kind: the text of each.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> records;
        for (const char* kind : {"trying", "good"}) {
            const std::filesystem::path file = RecordFile(kind);
            if (!file.empty()) {
                records[kind] = testing_support::ReadFile(file);
            }
        }
        return records;
    }
    // The red of the picture after frame `index` draws "live"; the GL has finished the pass.
    int RedOfFrame(int64_t index) const {
        Frame(index, index * 40.0);
        Call("draw", "live");
        glFinish();
        return SharedGL().PixelAt(5, 5)[0];
    }
};

const char* kHung = "data/live.frag: this version did not finish a frame in the last run";

TEST_F(VersionMemoryTest, AVersionThatNeverFinishedAFrameGivesWayToTheLastGoodOne) {
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    ASSERT_EQ(RedOfFrame(0), 255);
    EXPECT_EQ(Records().count("trying"), 1u) << "written before the first pass";
    EXPECT_EQ(RedOfFrame(1), 255);
    ASSERT_EQ(Records().count("trying"), 0u);
    ASSERT_EQ(Records().count("good"), 1u);
    EXPECT_NE(Records()["good"].find(kRed), std::string::npos);
    // Written once a version, not once a frame: a record taken away is not written again.
    const std::filesystem::path good = RecordFile("good");
    const std::string goodText = testing_support::ReadFile(good);
    std::filesystem::remove(good);
    for (int64_t frame = 2; frame < 5; ++frame) {
        RedOfFrame(frame);
    }
    EXPECT_TRUE(Records().empty());
    testing_support::WriteFile(good, goodText);

    // A new version is drawn, and the run ends before the next frame (the watchdog's exit).
    Write("data/live.frag", kGreen);
    EXPECT_EQ(RedOfFrame(5), 0);
    EXPECT_EQ(Records().count("trying"), 1u);
    NextRun();
    const auto said = Reports([&] { Call("load", "live,data/live.frag"); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(std::string(kHung) + "; its last good version draws until you save the "
                                                "file again"),
              std::string::npos)
        << said[0];
    EXPECT_TRUE(Reports([&] {
                    EXPECT_EQ(RedOfFrame(0), 255) << "the good version draws";
                    EXPECT_EQ(RedOfFrame(1), 255);
                }).empty())
        << "said once";
    Save("memory-last-good");

    // Saved again with new content: tried as saved, and good once a frame finishes.
    Write("data/live.frag", "void mainImage(out vec4 f, in vec2 p) { f = vec4(0, 0, 1, 1); }\n");
    EXPECT_EQ(RedOfFrame(2), 0);
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[2], 255);
    RedOfFrame(3);
    NextRun();
    EXPECT_TRUE(Reports([&] { Call("load", "live,data/live.frag"); }).empty());
    EXPECT_EQ(RedOfFrame(0), 0);
    EXPECT_EQ(SharedGL().PixelAt(5, 5)[2], 255);
}

TEST_F(VersionMemoryTest, AFirstVersionThatNeverFinishedDrawsNothingUntilSavedAgain) {
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    ASSERT_EQ(RedOfFrame(0), 255);
    NextRun();
    const auto said = Reports([&] { Call("load", "live,data/live.frag"); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(std::string(kHung) + "; nothing draws for it until you save the file "
                                                "again"),
              std::string::npos)
        << said[0];
    EXPECT_EQ(RedOfFrame(0), 0);
    EXPECT_EQ(RedOfFrame(1), 0);
    // Saved again as it was: tried again.
    const auto path = Path("data/live.frag");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(2));
    EXPECT_EQ(RedOfFrame(2), 255);
    EXPECT_EQ(Records().count("trying"), 1u);
    NextRun();
    EXPECT_EQ(Reports([&] { Call("load", "live,data/live.frag"); }).size(), 1u);
    EXPECT_EQ(RedOfFrame(0), 0);
}

// Edit mode loads the demo again, in the same process, with a fresh copy of the plug-in while
// the copy before may be trying a version: that is no run that ended.
TEST_F(VersionMemoryTest, ALoadAgainInTheSameRunTriesTheVersionAsSaved) {
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    ASSERT_EQ(RedOfFrame(0), 255);
    NextRun(true);
    EXPECT_TRUE(Reports([&] { Call("load", "live,data/live.frag"); }).empty());
    EXPECT_EQ(RedOfFrame(0), 255);
    NextRun();
    EXPECT_EQ(Reports([&] { Call("load", "live,data/live.frag"); }).size(), 1u);
    EXPECT_EQ(RedOfFrame(0), 0);
}

// A play, a capture and --check load the file as it is and leave the records alone.
TEST_F(VersionMemoryTest, OnlyEditModeReadsAndWritesTheRecords) {
    Write("data/live.frag", kRed);
    Call("load", "live,data/live.frag");
    ASSERT_EQ(RedOfFrame(0), 255);
    const auto records = Records();
    ASSERT_EQ(records.count("trying"), 1u);
    for (const int32_t kind : {QUORIN_RUN_PLAY, QUORIN_RUN_CAPTURE, QUORIN_RUN_CHECK}) {
        HostState().RunKind = kind;
        NextRun(true); // the records as they are
        EXPECT_TRUE(Reports([&] { Call("load", "live,data/live.frag"); }).empty()) << kind;
        EXPECT_EQ(RedOfFrame(0), 255) << kind;
        Write("data/live.frag", kGreen);
        Call("load", "live,data/live.frag");
        EXPECT_EQ(RedOfFrame(1), 0) << kind;
        RedOfFrame(2);
        EXPECT_EQ(Records(), records) << kind;
        Write("data/live.frag", kRed);
    }
}

// Records that cannot be written are said once; the demo draws all the same.
TEST_F(VersionMemoryTest, ACacheThatCannotBeWrittenIsSaidOnce) {
    Write("data/live.frag", kRed);
    Write("data/other.frag", kGreen);
    const std::optional<std::string> home = std::getenv("HOME") != nullptr
                                                ? std::optional<std::string>(std::getenv("HOME"))
                                                : std::nullopt;
    // A file where the folder should be; no absolute folder named at all.
    for (const bool named : {true, false}) {
        const std::string folder = named ? Path("data/live.frag").string() : "relative/folder";
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        if (!named) {
            ::unsetenv("HOME");
        }
        NextRun();
        const auto said = Reports([&] {
            Call("load", "live,data/live.frag");
            Call("load", "other,data/other.frag");
            EXPECT_EQ(RedOfFrame(0), 255) << folder;
            Call("draw", "other");
            RedOfFrame(1);
        });
        if (home) {
            ::setenv("HOME", home->c_str(), 1);
        }
        ASSERT_EQ(said.size(), 1u) << folder;
        EXPECT_NE(said[0].find("shader versions cannot be kept between runs"), std::string::npos)
            << said[0];
    }
}

} // namespace
} // namespace shaderbox_test
