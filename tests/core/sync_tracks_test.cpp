// Sync tracks: values between keys, the tempo's rows, and the files they come from (the GNU
// Rocket editors' .rocket dialects and the .track release files), real ones and damaged ones.
#include "player/core/sync_files.h"
#include "player/core/sync_tracks.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testing_support::CorpusDir;
using testing_support::ReadFile;

// Tests the sync tracks without a demo: the curve between keys, the conversion between time and
// rows, and the readers for .rocket text and .track bytes. The file tests parse a text or byte
// string into a TSyncFile, look a track up by name and compare its value at chosen rows with
// numbers worked out by hand. The lookup returns a pointer into the file's track list, so the file
// must outlive it, or null if no track has the name. Damaged input must give Ok false and an error
// that names the place; U32 and Key build the binary input for such cases.
const TSyncTrack* Named(const TSyncFile& file, const std::string& name) {
    for (const TSyncTrack& track : file.Tracks) {
        if (track.Name() == name) {
            return &track;
        }
    }
    return nullptr;
}

struct ValueCase {
    const char* track;
    double row;
    double value;
};

// Every case worked out by hand from the file's keys.
void ExpectValues(const TSyncFile& file, const std::vector<ValueCase>& cases) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(file.Ok) << file.Error;
    for (const ValueCase& c : cases) {
        const TSyncTrack* track = Named(file, c.track);
        ASSERT_NE(track, nullptr) << c.track;
        // Keys hold floats while the expected values are doubles, so a value such as 4.3 matches
        // only within a tolerance.
        EXPECT_NEAR(track->ValueAt(c.row), c.value, 1e-6) << c.track << " at row " << c.row;
    }
}

// The path also serves as the name that parse errors begin with. The corpus has to be there, so a
// caller checks that with QUORIN_REQUIRE_CORPUS first.
TSyncFile CorpusFile(const std::string& path) {
    return ParseRocketText(ReadFile(CorpusDir() / "rocket" / path), path);
}

TEST(SyncTrack, EachInterpolationGoesItsWayToTheNextKey) {
    // The keys are 10 at row 10 and 20 at row 14, so row 11 is t = 0.25 and row 12 is t = 0.5.
    // Smooth is t * t * (3 - 2t), which gives 0.15625 at row 11; ramp is t * t, which gives 0.0625
    // and the value 10.625.
    struct Case {
        uint8_t interpolation;
        double row;
        double value;
    } cases[] = {
        {kSyncStep, 12, 10},     {kSyncLinear, 12, 15},
        {kSyncLinear, 11, 12.5}, {kSyncSmooth, 11, 10 + 10 * 0.15625},
        {kSyncSmooth, 12, 15},   {kSyncRamp, 11, 10.625},
        {kSyncRamp, 12, 12.5},   {7, 12, 10}, // an unknown kind holds, as a step does
    };
    for (const Case& c : cases) {
        TSyncTrack track("x");
        // The kind of the left key shapes the span. The last key has no span after it, so its kind
        // plays no part.
        track.SetKeys({{10, 10.0f, c.interpolation}, {14, 20.0f, kSyncStep}});
        EXPECT_DOUBLE_EQ(track.ValueAt(c.row), c.value) << int(c.interpolation) << " " << c.row;
        // Before the first key its value, from the last key on the last one's.
        EXPECT_EQ(track.ValueAt(-3), 10);
        EXPECT_EQ(track.ValueAt(14), 20);
        EXPECT_EQ(track.ValueAt(1e9), 20);
    }
    // A track without keys reads 0 at any row asked, which is what lets an unknown name become a
    // track.
    EXPECT_EQ(TSyncTrack("empty").ValueAt(5), 0);
}

TEST(SyncTrack, KeysSetDeletedAndOutOfOrderReadAsSorted) {
    TSyncTrack track("x");
    // Out of order, and with two keys at row 4. The one given later stays, so three keys are left.
    track.SetKeys({{8, 3.0f, kSyncStep},
                   {0, 1.0f, kSyncLinear},
                   {4, 2.0f, kSyncLinear},
                   {4, 5.0f, kSyncLinear}});
    ASSERT_EQ(track.Keys().size(), 3u);
    EXPECT_EQ(track.Keys()[1], (TSyncKey{4, 5.0f, kSyncLinear})); // the later of one row's keys
    // Halfway between 1 at row 0 and 5 at row 4. Had the other key at row 4 won, this would be
    // 1.5.
    EXPECT_DOUBLE_EQ(track.ValueAt(2), 3);
    // Jumps back and forth over the spans read the same as a fresh track would.
    for (const double row : {6.0, 1.0, 7.0, 0.5, 6.0, 100.0, 2.0}) {
        TSyncTrack fresh("y");
        fresh.SetKeys(track.Keys());
        EXPECT_DOUBLE_EQ(track.ValueAt(row), fresh.ValueAt(row)) << row;
    }
    track.SetKey({6, 9.0f, kSyncStep});
    // As a step this key holds 4 up to row 6, where the new key's 9 takes over.
    track.SetKey({4, 4.0f, kSyncStep}); // replaces the key at row 4
    EXPECT_EQ(track.ValueAt(5), 4);
    EXPECT_EQ(track.ValueAt(7), 9);
    track.DeleteKey(6);
    track.DeleteKey(5); // no key there
    // With row 6 gone, the step at row 4 reaches on to row 8. Deleting at row 5, where there is no
    // key, changed nothing, so rows 0, 4 and 8 remain.
    EXPECT_EQ(track.ValueAt(7), 4);
    EXPECT_EQ(track.Keys().size(), 3u);
}

TEST(SyncTempo, RowsFollowTheBeatAndASeekToARowLandsOnIt) {
    const TSyncTempo standard;
    EXPECT_DOUBLE_EQ(standard.RowAt(1000), 16); // 120 BPM, 8 rows a beat
    const TSyncTempo bass{150, 8};
    EXPECT_DOUBLE_EQ(bass.RowAt(50), 1);
    struct Case {
        TSyncTempo tempo;
        int64_t row;
        int64_t ms;
    } cases[] = {{bass, 0, 0},       {bass, 1, 50},      {bass, 24, 1200},    {standard, 1, 63},
                 {standard, 2, 125}, {{100, 3}, 1, 200}, {{137.5, 4}, 7, 764}};
    // A row that falls between two milliseconds goes to the later one here: row 1 at 120 BPM is
    // 62.5 ms and gives 63. At 62 ms the row would be 0.992, which the cast below cuts to 0, one
    // row too early. In the same way 137.5 BPM with 4 rows gives 550 rows a minute, and row 7 at
    // 763.6 ms gives 764.
    for (const Case& c : cases) {
        EXPECT_EQ(c.tempo.MsAtRow(c.row), c.ms) << c.row;
        EXPECT_EQ(static_cast<int64_t>(c.tempo.RowAt(static_cast<double>(c.ms))), c.row);
    }
}

TEST(SyncTracks, FindsByNameAndAddsOnce) {
    TSyncTracks tracks;
    // Find only looks; the name gets its index 0 from the Add that follows.
    EXPECT_EQ(tracks.Find("a"), -1);
    EXPECT_EQ(tracks.Add("a"), 0);
    EXPECT_EQ(tracks.Add("b"), 1);
    EXPECT_EQ(tracks.Add("a"), 0);
    tracks.Track(1).SetKey({2, 7.0f, kSyncStep});
    tracks.Tempo = {150, 8};
    // The second argument is a time and not a row: at 150 BPM and 8 rows a beat, 100 ms is row 2,
    // where the key lies.
    EXPECT_EQ(tracks.ValueAt(1, 100), 7);
    EXPECT_EQ(tracks.ValueAt(5, 100), 0);
    EXPECT_EQ(tracks.ValueAt(-1, 100), 0);
}

TEST(RocketFile, TheCorpusReadsInEveryDialect) {
    QUORIN_REQUIRE_CORPUS();
    const TSyncFile bass = CorpusFile("rocket-rocket/example_bass.rocket");
    EXPECT_EQ(bass.Tracks.size(), 5u);
    // This dialect carries no tempo, so the flag has to stay off for the demo's own tempo to
    // apply.
    EXPECT_FALSE(bass.HasTempo);
    ExpectValues(bass, {{"clear.r", 1, 0.375},
                        {"clear.r", 4, 0},
                        {"clear.r", 10, 0},
                        {"clear.r", 18, 0.25},
                        {"clear.r", 100, 0},
                        {"clear.g", 5, 0},
                        {"clear.g", 10, 0.25},
                        {"clear.b", 17, 0.375},
                        {"camera:rot.y", 0.5, 1},
                        {"camera:rot.y", 4, 2},
                        {"camera:rot.y", 7.5, 2.5},
                        {"camera:rot.y", 19.5, 4.3f},
                        {"camera:rot.y", 23.5, 3.5},
                        {"camera:dist", 7.5, 6.5},
                        {"camera:dist", 30, 3}});

    // The older dialect: <tracks> at the root; smooth and ramp keys.
    const TSyncFile cube = CorpusFile("rocket-rocket/cube.rocket");
    EXPECT_EQ(cube.Tracks.size(), 6u);
    ExpectValues(cube, {{"clearR", 5, 45},
                        {"clearR", 12.5, 143.5},
                        {"clearR", 27, 255},
                        {"clearR", 31.5, 204},
                        {"clearR", 200, 51}});

    // A real demo's sync: attributes in another order, 1,440 rows.
    const TSyncFile demo = CorpusFile("linux-demo/sync.rocket");
    EXPECT_EQ(demo.Tracks.size(), 24u);
    // Row 2000 lies beyond the 1,440 rows, so it reads the value of the last key.
    ExpectValues(demo, {{"AnimationTime", 719.5, 512},
                        {"AnimationTime", 2000, 1024},
                        {"Sky:color1.z", 144, (0.89999998f + 1.0) / 2},
                        {"Cam:fov", 100, 90},
                        {"Cam:fov", 312, 60},
                        {"Cam:fov", 600, 90}});
}

TEST(RocketFile, TheOtherEditorsRootElementGivesGroupsAndTheTempo) {
    // The text starts right behind the opening bracket because an XML declaration must be the very
    // first thing in a document. The group's keys stand in reverse order, and one track lies
    // outside the group.
    const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<rootElement>
  <tracks rows="256" startRow="0" endRow="256" rowsPerBeat="4" beatsPerMin="125" musicFilename="x.ogg">
    <group name="cam">
      <track name="cam:x" folded="0" muteKeyCount="0" color="ffb27474">
        <key row="8" value="3" interpolation="0"/>
        <key row="0" value="1" interpolation="1"/>
      </track>
    </group>
    <track name="flash" folded="0" muteKeyCount="0" color="ffb27474"/>
  </tracks>
  <bookmarks><bookmark row="8"/></bookmarks>
</rootElement>
)";
    const TSyncFile file = ParseRocketText(text, "sync.rocket");
    ASSERT_TRUE(file.Ok) << file.Error;
    EXPECT_TRUE(file.HasTempo);
    EXPECT_EQ(file.Tempo, (TSyncTempo{125, 4}));
    // Row 4 is halfway from 1 at row 0 to 3 at row 8, which comes out as 2 only if the keys were
    // sorted and the group was searched.
    ExpectValues(file, {{"cam:x", 4, 2}, {"cam:x", 9, 3}, {"flash", 3, 0}});
    // A track element without keys is kept as a track and not skipped.
    EXPECT_TRUE(Named(file, "flash")->Keys().empty());
}

TEST(RocketFile, ADamagedFileIsToldWithItsLine) {
    struct Case {
        const char* text;
        const char* start; // what the error begins with
    } cases[] = {
        {"<sync>\n<tracks>\n<track name=\"a\">\n<key row=\"1\" value=\"2\"",
         "s.rocket:4: not well"},
        {"<sync><tracks>\n<track name=\"a\">\n<key row=\"x\" value=\"2\" interpolation=\"0\"/>"
         "</track></tracks></sync>",
         "s.rocket:3: a key of track 'a' has no row"},
        {"<sync><tracks>\n<track name=\"a\">\n\n<key row=\"-1\" "
         "value=\"2\"/></track></tracks></sync>",
         "s.rocket:4: a key of track 'a' has no row"},
        {"<tracks>\n<track name=\"a\"><key row=\"1\" value=\"two\"/></track></tracks>",
         "s.rocket:2: the key at row 1 of track 'a' has no value"},
        {"<tracks>\n<track name=\"a\">\n<key row=\"1\" value=\"2\" interpolation=\"4\"/></track>"
         "</tracks>",
         "s.rocket:3: the key at row 1 of track 'a' has an interpolation"},
        {"<tracks>\n\n<track><key row=\"1\" value=\"2\"/></track></tracks>",
         "s.rocket:3: a track without a name"},
        {"<song>\n<tracks/></song>", "s.rocket:1: no <tracks> under <song>"},
        {"<rootElement>\n<tracks beatsPerMin=\"fast\" rowsPerBeat=\"4\"/></rootElement>",
         "s.rocket:2: the tempo is"},
        {"", "s.rocket:1: not well"},
    };
    for (const Case& c : cases) {
        const TSyncFile file = ParseRocketText(c.text, "s.rocket");
        EXPECT_FALSE(file.Ok) << c.text;
        // Nothing read before the fault is handed out, so a caller never gets half a file.
        EXPECT_TRUE(file.Tracks.empty());
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the error begins and leaves its ending free.
        EXPECT_EQ(file.Error.rfind(c.start, 0), 0u) << file.Error;
    }
}

// Lowest byte first, whatever the machine's own order: 3 becomes 03 00 00 00. The casts keep the
// low 8 bits, and the braces make a string of four characters, zeros included.
std::string U32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// One key takes 9 bytes: 4 for the row, 4 for the value and 1 for the kind. memcpy takes the
// float's bits as they are, where a cast would turn 0.5 into 0.
std::string Key(uint32_t row, float value, uint8_t kind) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(row) + U32(bits) + std::string(1, static_cast<char>(kind));
}

TEST(TrackFile, ReadsLittleEndianKeysInAnyOrderAndWritesThemBack) {
    const std::string bytes =
        U32(3) + Key(16, 0.5f, kSyncLinear) + Key(0, 0.5f, kSyncLinear) + Key(4, 0, kSyncStep);
    const TSyncFile file = ParseTrackBytes(bytes, "sync_clear.r.track", "clear.r");
    ASSERT_TRUE(file.Ok) << file.Error;
    ASSERT_EQ(file.Tracks.size(), 1u);
    const TSyncTrack& track = file.Tracks[0];
    EXPECT_EQ(track.Name(), "clear.r");
    // Row 1 lies a quarter of the way from 0.5 at row 0 to 0 at row 4. In the file these keys come
    // after the one at row 16, so the reader has to sort them.
    EXPECT_DOUBLE_EQ(track.ValueAt(1), 0.375);
    EXPECT_DOUBLE_EQ(track.ValueAt(20), 0.5);
    // Written back sorted, in the same layout.
    EXPECT_EQ(TrackBytes(track), U32(3) + Key(0, 0.5f, kSyncLinear) + Key(4, 0, kSyncStep) +
                                     Key(16, 0.5f, kSyncLinear));
    EXPECT_EQ(TrackBytes(TSyncTrack("empty")), U32(0));
    // A count of 0 is a complete file: it gives one track with no keys, and not an error.
    EXPECT_TRUE(ParseTrackBytes(U32(0), "f", "empty").Tracks[0].Keys().empty());
}

TEST(TrackFile, ADamagedFileIsToldWithWhereItBreaks) {
    struct Case {
        // A std::string and not a char pointer, because the bytes contain zeros. The first case
        // passes its length for the same reason.
        std::string bytes;
        const char* start;
    } cases[] = {
        {std::string("\x01\x00", 2), "f.track: shorter (2 bytes)"},
        {"", "f.track: shorter (0 bytes)"},
        {U32(2) + Key(0, 1, 0), "f.track: says 2 keys, but its 13 bytes hold 1"},
        {U32(0xFFFFFFFF) + Key(0, 1, 0), "f.track: says 4294967295 keys"},
        {U32(2) + Key(0, 1, 0) + Key(5, 1, 9),
         "f.track: byte 13: key 1 has row 5 and interpolation 9"},
        {U32(1) + Key(0x80000000u, 1, 0), "f.track: byte 4: key 0 has row 2147483648"},
    };
    // The count takes 4 bytes and each key 9, so 13 bytes hold one key and key 1, counted from 0,
    // starts at byte 13. The huge count and row 0x80000000 must be told as unsigned numbers; as
    // signed 32-bit ones they would be negative.
    for (const Case& c : cases) {
        const TSyncFile file = ParseTrackBytes(c.bytes, "f.track", "x");
        EXPECT_FALSE(file.Ok);
        EXPECT_EQ(file.Error.rfind(c.start, 0), 0u) << c.start << " / " << file.Error;
    }
}

TEST(TrackFile, NamesKeepLettersDigitsDotsUnderscoresAndSlashes) {
    // Any other byte becomes a hyphen and two lowercase hex digits, as ':' gives -3a. The hyphen
    // itself is written -2d, so "a:b" and "a-3ab" get different files. Escaping goes by byte, so a
    // letter of two UTF-8 bytes gives two escapes. A kept slash puts the file in a subfolder.
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"clear.r", "sync_clear.r.track"},
                 {"camera:rot.y", "sync_camera-3arot.y.track"},
                 {"a b-c", "sync_a-20b-2dc.track"},
                 {"Cam_2/x", "sync_Cam_2/x.track"},
                 {"\xc3\x84", "sync_-c3-84.track"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TrackFileName(c.name), c.file);
    }
}

} // namespace
