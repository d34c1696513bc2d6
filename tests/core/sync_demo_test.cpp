// Sync tracks in a demo: the Tempo line, the files of the demo folder, `$NAME` in command lines
// with the values at the frame's time, the host services' tracks, and what the load tells.
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/sync_files.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::CorpusDir;

// Loads small demo projects from a temporary folder and checks how `$NAME` in their command lines
// turns into track values. Load writes the project, builds a new demo and returns the warnings;
// DrawnAt then runs one frame at a given time and returns the plug-in calls that frame logged. The
// tests put sync.rocket or .track files in place before calling Load, because tracks and tempo are
// read during the load. The last demo stays in `demo`, so its Sync object and the host table can
// be examined afterwards.
class SyncDemoTest : public EditTest {
protected:
    // The run kind is shared state outside the fixture. Without this reset, a test that switched
    // to edit mode would leave it on for the next test in the same process.
    ~SyncDemoTest() override { HostState().RunKind = QUORIN_RUN_PLAY; }

    // The copy gets the name sync.rocket whatever the source is called, since that is the name the
    // load looks for. copy_file fails if the target exists, so this works once per folder.
    void CopyCorpusRocket(const std::string& path) {
        std::filesystem::copy_file(CorpusDir() / "rocket" / path, dir / "sync.rocket");
    }

    // Loads a project of the layer lines `content` (from line 16 on with one start-up line) and
    // the start-up lines `stack`; returns what the load said on stderr.
    std::string Load(const std::vector<std::string>& content,
                     const std::vector<std::string>& stack = {""}) {
        dir.Write(
            "demo.dmo",
            TestProject("Sync", {{"main", content}, {"end", {"Exit"}, 100000, 100020}}, stack));
        demo = NewDemo();
        testing::internal::CaptureStderr();
        demo->LoadProject("demo.dmo");
        // Throws away what the load itself logged, so that the first DrawnAt sees only its own
        // frame.
        TakeLog();
        return testing::internal::GetCapturedStderr();
    }

    // The draw(...) arguments the layer gave at `ms`.
    std::vector<std::string> DrawnAt(int32_t ms) {
        // The position is the same in each call; the time alone makes the drawn values differ.
        demo->SetPosition(40);
        demo->SetCurrentTime(ms);
        demo->RunSampledFrame();
        std::vector<std::string> drawn;
        std::istringstream log(TakeLog());
        for (std::string line; std::getline(log, line);) {
            // Other calls in the log are dropped, so a line such as "rec beta $b" plays but does
            // not show up in the result.
            if (line.rfind("draw(", 0) == 0 || line.rfind("alpha(", 0) == 0) {
                drawn.push_back(line);
            }
        }
        return drawn;
    }

    std::unique_ptr<TDemo> demo;
};

TEST_F(SyncDemoTest, TrackValuesReachThePluginAtTheFramesTime) {
    QUORIN_REQUIRE_CORPUS();
    CopyCorpusRocket("rocket-rocket/example_bass.rocket");
    // In the alpha line two names touch: the second `$` ends the first name, and the values join
    // without a gap, as 0.5 and 0.5 give "0.50.5". The space at the end does not reach the
    // plug-in.
    EXPECT_EQ(Load({"rec draw $clear.r,$clear.g,$camera:rot.y", "rec alpha $clear.r$clear.r "},
                   {"Tempo 150,8"}),
              "");
    // At 150 BPM and 8 rows a beat there are 1200 rows a minute, so a row lasts 50 ms and row = ms
    // / 50: 25 ms is row 0.5 and 900 ms is row 18.
    struct Case {
        int32_t ms;
        const char* draw;
        const char* alpha;
    } cases[] = {
        {0, "draw(0.5,0,0)", "alpha(0.50.5)"},           // row 0
        {50, "draw(0.375,0,2)", "alpha(0.3750.375)"},    // row 1
        {25, "draw(0.4375,0,1)", "alpha(0.43750.4375)"}, // row 0.5
        {900, "draw(0.25,0.25,4.3)", "alpha(0.250.25)"}, // row 18
        {60000, "draw(0,0,3)", "alpha(00)"},             // after the last keys
    };
    // The times go back as well as forward, 50 and then 25, so a value must not depend on the
    // frame before.
    for (const Case& c : cases) {
        EXPECT_EQ(DrawnAt(c.ms), (std::vector<std::string>{c.draw, c.alpha})) << c.ms;
    }
}

TEST_F(SyncDemoTest, WithoutTracksEveryLinePlaysAsWrittenAndEachNameIsToldOnce) {
    // A `$` with no name behind it, alone or at the end of "5$", is plain text and gives no
    // warning. In "$$x" the second `$` starts the name x.
    const std::string said = Load({"rec draw a$b,$,$$x,5$", "rec alpha $b", "rec beta $b"});
    // Lines 16 to 18 of the project; one warning per line and name.
    EXPECT_EQ(said, "quorin: demo.dmo:16: '$b' names no track (there is no sync.rocket and no "
                    "sync_b.track): the text is passed on as written\n"
                    "quorin: demo.dmo:16: '$x' names no track (there is no sync.rocket and no "
                    "sync_x.track): the text is passed on as written\n"
                    "quorin: demo.dmo:17: '$b' names no track (there is no sync.rocket and no "
                    "sync_b.track): the text is passed on as written\n"
                    "quorin: demo.dmo:18: '$b' names no track (there is no sync.rocket and no "
                    "sync_b.track): the text is passed on as written\n");
    // One capture spans both frames, so a warning from either would show.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DrawnAt(500), (std::vector<std::string>{"draw(a$b,$,$$x,5$)", "alpha($b)"}));
    EXPECT_EQ(DrawnAt(1000), (std::vector<std::string>{"draw(a$b,$,$$x,5$)", "alpha($b)"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // frames tell nothing again
}

// Goes through SetKeys and the player's own writer, so the bytes have the layout the load expects
// and the keys are sorted whatever order they come in.
std::string TrackFileBytes(const std::string& name, std::vector<TSyncKey> keys) {
    TSyncTrack track(name);
    track.SetKeys(std::move(keys));
    return TrackBytes(track);
}

TEST_F(SyncDemoTest, WithoutAProjectFileEachTrackComesFromItsTrackFile) {
    dir.Write("sync_clear.r.track",
              TrackFileBytes("clear.r", {{0, 0.5f, kSyncLinear}, {4, 0.0f, kSyncStep}}));
    dir.Write("sync_camera-3arot.y.track", TrackFileBytes("camera:rot.y", {{0, 2.0f, kSyncStep}}));
    EXPECT_EQ(Load({"rec draw $clear.r,$camera:rot.y"}), "");
    // Without a Tempo line, 62 ms is 62 * 0.016 = 0.992 rows. The linear key falls from 0.5 to 0
    // over 4 rows, so the value is 0.5 * (1 - 0.992 / 4) = 0.376.
    EXPECT_EQ(DrawnAt(62), (std::vector<std::string>{"draw(0.376,2)"})); // 120 BPM: row 0.992
    EXPECT_EQ(demo->Sync->Source, "sync_NAME.track files");

    // With a sync.rocket, the track files are not read.
    dir.Write("sync.rocket", "<tracks><track name=\"clear.r\"><key row=\"0\" value=\"9\"/></track>"
                             "</tracks>");
    // The camera track's own file is still in the folder, yet the name is now unknown: a
    // sync.rocket replaces the track files as a whole and not name by name.
    EXPECT_NE(Load({"rec draw $clear.r,$camera:rot.y"}).find("'$camera:rot.y' names no track"),
              std::string::npos);
    EXPECT_EQ(DrawnAt(62), (std::vector<std::string>{"draw(9,$camera:rot.y)"}));
}

TEST_F(SyncDemoTest, ADamagedFileIsToldAndLeavesTheTracksOfTheLastGoodRead) {
    // Track 'a' has the value 3 here and 4 in the damaged text, so the drawn number tells which of
    // the two was read. The keys give no interpolation, which the reader accepts.
    const std::string good =
        "<tracks>\n<track name=\"a\"><key row=\"0\" value=\"3\"/></track>\n</tracks>\n";
    const std::string damaged =
        "<tracks>\n<track name=\"a\"><key row=\"0\" value=\"4\"/></track>\n<track name=\"b\">"
        "<key row=\"zero\" value=\"1\"/></track></tracks>\n";
    dir.Write("sync.rocket", damaged);
    // The fault is in track 'b', but the sound track 'a' before it is not taken either: a file
    // counts whole or not at all. With no earlier good read, `$a` then names nothing and is told
    // as well.
    EXPECT_EQ(Load({"rec draw $a"}),
              "quorin: sync.rocket:3: a key of track 'b' has no row that is a whole number from 0 "
              "(row=\"zero\"); nothing is read from it\n"
              "quorin: demo.dmo:16: '$a' names no track (sync.rocket has no such track): the text "
              "is passed on as written\n");
    dir.Write("sync.rocket", good);
    EXPECT_EQ(Load({"rec draw $a"}), "");
    EXPECT_EQ(DrawnAt(100), (std::vector<std::string>{"draw(3)"}));
    dir.Write("sync.rocket", damaged);
    // Load builds a new demo, so the tracks of the good read have to pass from one load to the
    // next. `$a` still names a track, so there is no second warning.
    EXPECT_EQ(Load({"rec draw $a"}),
              "quorin: sync.rocket:3: a key of track 'b' has no row that is a whole number from 0 "
              "(row=\"zero\"); the tracks of its last good read stay\n");
    EXPECT_EQ(DrawnAt(100), (std::vector<std::string>{"draw(3)"}));

    dir.Write("sync_t.track", "\x05");
    // As long as sync.rocket exists, sync_t.track would not be looked at.
    std::filesystem::remove(dir / "sync.rocket");
    // Unlike a name with no file, a name whose track file is broken still counts as a track. It
    // has no keys, so it draws 0 and the line gets no warning of its own.
    EXPECT_EQ(Load({"rec draw $t"}),
              "quorin: sync_t.track: shorter (1 byte) than its key count; nothing is read from "
              "it\n");
    EXPECT_EQ(DrawnAt(100), (std::vector<std::string>{"draw(0)"}));
}

TEST_F(SyncDemoTest, TheTempoComesFromTheTempoLineOrTheFile) {
    struct Case {
        std::vector<std::string> stack;
        std::vector<std::string> content;
        double bpm;
        int32_t rows;
        const char* said; // what the load tells, in part
    } cases[] = {
        {{""}, {}, 120, 8, ""},
        {{"Tempo 150,8"}, {}, 150, 8, ""},
        {{"Tempo 128.5"}, {}, 128.5, 8, ""},
        {{"Tempo 150, 4"}, {}, 150, 4, ""},
        {{"Tempo fast"},
         {},
         120,
         8,
         "demo.dmo:5: \"Tempo fast\" is no tempo: write Tempo BPM,ROWS"},
        {{"Tempo 0,8"}, {}, 120, 8, "demo.dmo:5: \"Tempo 0,8\" is no tempo"},
        {{"Tempo 150,2.5"}, {}, 120, 8, "demo.dmo:5: \"Tempo 150,2.5\" is no tempo"},
        {{"Tempo 90,4", "Tempo 100,4"},
         {},
         100,
         4,
         "demo.dmo:6: a second Tempo line: it "
         "replaces the one of line 5"},
        {{""}, {"Tempo 150,8"}, 120, 8, "demo.dmo:16: Tempo in a layer changes nothing"},
    };
    for (const Case& c : cases) {
        const std::string said = Load(c.content, c.stack);
        EXPECT_EQ(demo->Sync->Tracks.Tempo, (TSyncTempo{c.bpm, c.rows})) << c.stack[0];
        // An empty text asks for silence. Searching for it would succeed in any output, so it
        // needs its own check.
        if (*c.said == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }

    // The other editor's file names a tempo; a Tempo line goes before it.
    dir.Write("sync.rocket", "<rootElement><tracks beatsPerMin=\"125\" rowsPerBeat=\"4\"/>"
                             "</rootElement>");
    Load({});
    EXPECT_EQ(demo->Sync->Tracks.Tempo, (TSyncTempo{125, 4}));
    // The summary names where the tempo came from, here the file and not a Tempo line.
    EXPECT_EQ(demo->Sync->Summary(), "tempo 125 BPM, 4 rows a beat (sync.rocket); no sync tracks");
    Load({}, {"Tempo 150,8"});
    EXPECT_EQ(demo->Sync->Tracks.Tempo, (TSyncTempo{150, 8}));
}

TEST_F(SyncDemoTest, PluginsReadTheTracksThroughTheHostServices) {
    QUORIN_REQUIRE_CORPUS();
    CopyCorpusRocket("rocket-rocket/example_bass.rocket");
    Load({"rec draw $clear.g"}, {"Tempo 150,8"});
    const QuorinHost& host = HostTable();
    // No line of the project uses clear.r; asking for it here is what makes it count as used
    // below.
    const int32_t red = host.track_find("clear.r");
    ASSERT_GE(red, 0);
    EXPECT_EQ(host.track_find("clear.r"), red);
    EXPECT_DOUBLE_EQ(host.track_value_at(red, 50), 0.375);
    EXPECT_DOUBLE_EQ(host.track_value_at(red, 900), 0.25);
    // The result is not needed. The call runs a frame at 50 ms, which sets the time that
    // track_value, without a time argument, reads at.
    DrawnAt(50);
    EXPECT_DOUBLE_EQ(host.track_value(red), 0.375); // the frame's time
    // Handles outside the table read 0. A plug-in that passes on the -1 of a failed find therefore
    // gets 0 as well.
    EXPECT_EQ(host.track_value_at(-1, 50), 0);
    EXPECT_EQ(host.track_value_at(99, 50), 0);
    EXPECT_EQ(host.track_find("no spaces allowed"), -1);
    EXPECT_EQ(host.track_find(""), -1);
    // A name no file gives is a track all the same, reading 0.
    const int32_t fresh = host.track_find("fresh:one");
    ASSERT_GE(fresh, 0);
    // The name is valid, so the find adds a track without keys. Names that break the rules, like
    // the two above, add nothing.
    EXPECT_EQ(host.track_value_at(fresh, 50), 0);
    double bpm = 0;
    int32_t rows = 0;
    host.tempo(&bpm, &rows);
    EXPECT_EQ(bpm, 150);
    EXPECT_EQ(rows, 8);
    EXPECT_DOUBLE_EQ(host.row_at(900), 18);

    // Used: the lines' names first, then what plug-ins asked for.
    std::vector<std::string> used;
    for (const int32_t handle : demo->Sync->Used()) {
        used.push_back(demo->Sync->Tracks.Track(handle).Name());
    }
    // clear.g comes first although clear.r stands before it in the file: the order is that of use
    // and not of the handles.
    EXPECT_EQ(used, (std::vector<std::string>{"clear.g", "clear.r", "fresh:one"}));
    EXPECT_EQ(demo->Sync->Summary(),
              "tempo 150 BPM, 8 rows a beat (Tempo, line 5); 6 tracks from sync.rocket: clear.r "
              "(4 keys), clear.g (5 keys), clear.b (3 keys), camera:rot.y (8 keys), camera:dist (2 "
              "keys), fresh:one (0 keys); used by no line or plug-in: clear.b, camera:rot.y, "
              "camera:dist");

    // A demo that goes takes its tracks out of the table.
    demo.reset();
    // The name that was found before now gives -1, so the table holds nothing of the destroyed
    // demo.
    EXPECT_EQ(host.track_find("clear.r"), -1);
}

TEST_F(SyncDemoTest, InEditModeEveryNameIsATrackForTheEditor) {
    // Has to come before Load, which decides there whether an unknown name is a warning or a new
    // track.
    HostState().RunKind = QUORIN_RUN_EDIT;
    EXPECT_EQ(Load({"rec draw $clear.r,$new.track,$clear.r"}), "");
    EXPECT_EQ(DrawnAt(100), (std::vector<std::string>{"draw(0,0,0)"}));
    // `$clear.r` stands in the line twice but counts once. The assertion also guards the index 1
    // used next.
    ASSERT_EQ(demo->Sync->Used().size(), 2u);
    // Used keeps the order of first appearance, so entry 1 is new.track. The key set in memory
    // shows in the next frame without another load.
    demo->Sync->Tracks.Track(demo->Sync->Used()[1]).SetKey({0, 1.5f, kSyncStep});
    EXPECT_EQ(DrawnAt(100), (std::vector<std::string>{"draw(0,1.5,0)"}));
}

TEST(SyncText, ValuesAreWrittenSoThatTheyReadBackTheSame) {
    for (const float value : {0.0f, 0.375f, 4.3f, -2.5f, 1e-7f, 123456792.0f, 0.1f, 1.0f / 3}) {
        const std::string text = FloatText(value);
        EXPECT_EQ(std::stof(text), value) << text;
    }
    EXPECT_EQ(FloatText(4.3f), "4.3");
    // -0 compares equal to 0, so the loop's check would miss a lost sign; the text has to be
    // compared.
    EXPECT_EQ(FloatText(-0.0f), "-0");
    // A name may hold dots, colons, hyphens and underscores, while a comma or another `$` ends it.
    // The lone `$` adds no empty name.
    EXPECT_EQ(TrackNamesIn("$a,$b.c:d-e_f,$,x$$y"),
              (std::vector<std::string>{"a", "b.c:d-e_f", "y"}));
}

} // namespace
