// The soundtrack's rules, with an audio output that records what it is told.
#include "player/core/sound.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

// Checks a TSound against a fake output that lists the calls it gets, so a test can compare the
// exact order of open, load and start. The fixture works in a temporary folder and gives the sound
// one platform with one output; tests that loop over cases build a new output, platform and sound
// each time, so no calls carry over. The order of use is Init, OpenStream, Play. Where the device
// or the file fails, IsPlaying must still turn true on Play, while HasStream stays false.
class Sound : public ::testing::Test {
protected:
    // The members are built before this body runs, so the sound gets the platform while Music does
    // not yet point to the output. The tests rely on TSound looking at Music later than its
    // constructor. Chdir lets the bare name "music.mp3" resolve inside the temporary folder.
    Sound() {
        dir.Chdir();
        platform.Music = &output;
    }
    testing_support::TempDir dir;
    FakeMusic output;
    TDemoPlatform platform;
    // Declared last, so it is destroyed first, while the platform and the output it uses still
    // exist.
    TSound sound{platform};
};

TEST_F(Sound, PlayBeforeInitDoesNothing) {
    dir.Write("music.mp3", "ID3");
    sound.OpenStream("music.mp3");
    sound.Play();
    EXPECT_FALSE(sound.IsPlaying());
    // Not even a load is passed on: without Init, OpenStream leaves the output alone although the
    // file exists.
    EXPECT_TRUE(output.calls.empty());
}

TEST_F(Sound, InitOpensTheDeviceAndPlayStartsTheStreamAtTheStartOffset) {
    dir.Write("Music.MP3", "ID3");
    sound.Init();
    EXPECT_TRUE(sound.Initialized());
    sound.OpenStream("music.mp3"); // found whatever its case, as on Windows
    EXPECT_TRUE(sound.HasStream());
    sound.SetStartOffset(1500);
    sound.Play();
    EXPECT_TRUE(sound.IsPlaying());
    // The load carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"open", "load Music.MP3", "start 1500"}));
}

TEST_F(Sound, MissingFileStillCountsAsPlaying) {
    sound.Init();
    // Capturing starts after Init, so the comparison holds only what OpenStream writes.
    testing::internal::CaptureStderr();
    sound.OpenStream("music.mp3");
    const std::string err = testing::internal::GetCapturedStderr();
    sound.Play();
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_FALSE(sound.HasStream());
    EXPECT_EQ(err, "quorin: no music: cannot open 'music.mp3'; the demo plays silently\n");
    // The output is still unpaused, with nothing to play.
    EXPECT_EQ(output.calls, (std::vector<std::string>{"open", "start 0"}));
}

// In place of music.mp3: a folder, a FIFO, a link to a device. Never opened; the timeline runs.
TEST_F(Sound, MusicThatIsNoFileIsToldAndTheDemoPlaysSilently) {
    struct Case {
        const char* kind;
        // A function, because the cases share one name and each entry can be made only when its
        // turn comes, after the one before was removed.
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder", [this] { std::filesystem::create_directory(dir / "music.mp3"); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("music.mp3", 0600), 0); }},
        {"a device", [this] { std::filesystem::create_symlink("/dev/zero", dir / "music.mp3"); }},
    };
    for (const Case& c : cases) {
        c.make();
        FakeMusic fresh;
        TDemoPlatform withFresh;
        withFresh.Music = &fresh;
        TSound music(withFresh);
        music.Init();
        testing::internal::CaptureStderr();
        // Opening a FIFO to read can block until someone writes to it, and /dev/zero never ends,
        // so the kind has to be found out before any open.
        music.OpenStream("music.mp3");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "quorin: no music: 'music.mp3' is not a file (" + std::string(c.kind) +
                      "); the demo plays silently\n");
        music.Play();
        EXPECT_TRUE(music.IsPlaying());
        EXPECT_EQ(fresh.calls, (std::vector<std::string>{"open", "start 0"})) << c.kind;
        // Frees the name for the next case. The folder is empty, so remove takes it, and for the
        // link it deletes the link and not its target.
        std::filesystem::remove(dir / "music.mp3");
    }
}

// An empty file is told as music that cannot be played, also where no output would refuse it
// (--check has none); nothing is loaded or decoded.
TEST_F(Sound, AnEmptyFileIsToldWithOrWithoutAnOutput) {
    dir.Write("music.mp3", "");
    for (const bool deviceWorks : {true, false}) {
        SCOPED_TRACE(deviceWorks ? "an output" : "no output");
        FakeMusic empty;
        empty.deviceWorks = deviceWorks;
        TDemoPlatform withEmpty;
        withEmpty.Music = &empty;
        TSound music(withEmpty);
        music.Init();
        // Analysis is asked for before the stream is opened, and an empty file must give no
        // soundtrack on either path.
        music.PrepareAnalysis("music.mp3");
        EXPECT_EQ(music.Soundtrack(), nullptr);
        testing::internal::CaptureStderr();
        music.OpenStream("music.mp3");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "quorin: cannot play music 'music.mp3': the file is empty; the demo plays "
                  "silently\n");
        EXPECT_EQ(music.Soundtrack(), nullptr);
        music.Play();
        EXPECT_TRUE(music.IsPlaying());
        EXPECT_FALSE(music.HasStream());
        // Start follows only an open that worked, so without a device the list ends at "open".
        // Neither list has a load.
        const std::vector<std::string> calls = deviceWorks
                                                   ? std::vector<std::string>{"open", "start 0"}
                                                   : std::vector<std::string>{"open"};
        EXPECT_EQ(empty.calls, calls);
    }
}

TEST_F(Sound, AFailingOutputLeavesTheTimelineRunning) {
    dir.Write("music.mp3", "not music at all");
    struct Case {
        const char* what;
        bool deviceWorks;
        bool streamWorks;
        const char* err;
        std::vector<std::string> calls;
    };
    // A failed open stops load and start, and OpenStream then says nothing. A refused load is
    // told, yet the output is still started at 0.
    const Case cases[] = {
        {"no audio device", false, true, "", {"open"}},
        {"a file the output cannot play",
         true,
         false,
         "quorin: cannot play music 'music.mp3': not an MP3 file; the demo plays silently\n",
         {"open", "load music.mp3", "start 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMusic failing;
        failing.deviceWorks = c.deviceWorks;
        failing.streamWorks = c.streamWorks;
        TDemoPlatform withFailing;
        withFailing.Music = &failing;
        TSound music(withFailing);
        music.Init();
        testing::internal::CaptureStderr();
        music.OpenStream("music.mp3");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        music.Play();
        EXPECT_TRUE(music.IsPlaying());
        EXPECT_FALSE(music.HasStream());
        EXPECT_EQ(failing.calls, c.calls);
    }
}

TEST_F(Sound, PauseSeekAndPositionReachTheOutputOnlyOnceTheStreamPlays) {
    dir.Write("music.mp3", "ID3");
    // Not 0, so the 0 read further down must come from the seek and not from a value that was
    // there all along.
    output.position = 700;
    int32_t position = -1;
    sound.Init();
    sound.OpenStream("music.mp3");
    sound.Pause();
    sound.Resume();
    sound.Seek(100);
    EXPECT_FALSE(sound.PlayPosition(position));
    EXPECT_EQ(output.calls, (std::vector<std::string>{"open", "load music.mp3"}));

    sound.Play();
    // Drops open, load and start, so that the next comparison holds just the three calls below.
    output.calls.clear();
    sound.Pause();
    // A negative time is clamped: -5 reaches the output as 0.
    sound.Seek(-5);
    sound.Resume();
    EXPECT_EQ(output.calls, (std::vector<std::string>{"pause", "seek 0", "resume"}));
    ASSERT_TRUE(sound.PlayPosition(position));
    EXPECT_EQ(position, 0);

    // A reloaded demo's music takes the stream over as it plays.
    TSound next(platform);
    // The new sound had no Init, OpenStream or Play of its own; its playing state and its stream
    // come from the old one.
    next.ContinueFrom(sound);
    EXPECT_TRUE(next.IsPlaying());
    next.Seek(2500);
    EXPECT_EQ(output.calls.back(), "seek 2500");
}

// Here platform.Music is never set, so Init and Play have to cope without an output.
TEST(SoundWithoutOutput, PlaysSilently) {
    TDemoPlatform none;
    TSound sound(none);
    sound.Init();
    sound.Play();
    EXPECT_TRUE(sound.IsPlaying());
}

} // namespace
