// Edit mode's loads and reloads (TEditSession), with the recording plug-in, a tick counter and
// an audio output set by the test: a reload keeps the time, the pause and the music; a project
// that fails its check or its load leaves the demo that plays alone; a rebuilt library is seen;
// saves are found by polling; an Exit pauses; the HUD notes are those of the demo that plays.
#include "common/message.h"
#include "player/core/edit_session.h"
#include "player/core/host_notes.h"
#include "tests/core/edit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class Session : public EditTest {
protected:
    Session() {
        dir.Write("music.mp3", "ID3");
        demo = NewDemo();
        stages.OpenNext = [this](std::string&) {
            stageCalls.push_back("open next");
            return true;
        };
        stages.UseCurrent = [this] { stageCalls.push_back("use current"); };
        stages.KeepNext = [this] { stageCalls.push_back("keep next"); };
        stages.DropNext = [this] { stageCalls.push_back("drop next"); };
        session = std::make_unique<TEditSession>("7", stages);
    }

    void Save(const std::string& project) { dir.Write("demo.dmo", project); }

    // Loads with standard error captured into `err`.
    bool Load() {
        testing::internal::CaptureStderr();
        const bool loaded = session->Load(demo, playback);
        err = testing::internal::GetCapturedStderr();
        return loaded;
    }

    // A frame `ms` after the start of the tick counter: what the plug-in was told.
    std::string FrameAt(uint32_t ms) {
        now = kStartTick + ms;
        TakeLog();
        session->RunFrame(*demo, playback);
        return TakeLog();
    }

    TStageHooks stages;
    std::vector<std::string> stageCalls;
    std::unique_ptr<TDemo> demo;
    TPlayback playback;
    std::unique_ptr<TEditSession> session;
    std::string err;
};

TEST_F(Session, AReloadKeepsTimePauseAndMusicAndRunsTheNewProject) {
    Save(TestProject("First", {{"main", {"rec alpha one"}}}, {"rec beta stack"}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(demo->Title, "First");
    EXPECT_EQ(TakeLog(), "InitDLL(7)\nExecuteDLL(beta)\nbeta(stack)\n");
    EXPECT_EQ(FrameAt(1000), "setTimeDLL(1000)\nExecuteDLL(alpha)\nalpha(one)\n");
    EXPECT_EQ(stageCalls, (std::vector<std::string>{"open next", "use current", "keep next"}));

    Save(TestProject("Second", {{"main", {"rec alpha two"}}}, {"rec beta again"}));
    now = kStartTick + 1300; // the load takes the clock on to here
    const TDemo* before = demo.get();
    ASSERT_TRUE(Load()) << err;
    EXPECT_NE(demo.get(), before);
    EXPECT_EQ(demo->Title, "Second");
    // The whole demo again: InitDLL and the data stack, at the same time.
    EXPECT_EQ(TakeLog(), "InitDLL(7)\nExecuteDLL(beta)\nbeta(again)\n");
    EXPECT_EQ(demo->CurrentTime(), 1300);
    EXPECT_EQ(FrameAt(1500), "setTimeDLL(1500)\nExecuteDLL(alpha)\nalpha(two)\n");
    // The music was opened and started once; the new demo took it over.
    EXPECT_EQ(music.calls, (std::vector<std::string>{"open", "load music.mp3", "start 0", "open"}));

    // Paused, a reload stays paused at the same time, music paused.
    playback.Pause(*demo);
    Save(TestProject("Third", {{"main", {"rec alpha three"}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(FrameAt(9000), "setTimeDLL(1500)\nExecuteDLL(alpha)\nalpha(three)\n");
    EXPECT_TRUE(playback.Paused());
    EXPECT_EQ(music.calls.back(), "pause");
    playback.Resume(*demo);
    EXPECT_EQ(FrameAt(9100), "setTimeDLL(1600)\nExecuteDLL(alpha)\nalpha(three)\n");
}

TEST_F(Session, TheFirstLoadStartsAtTheStartTimeAndShowsTheLoadingScreen) {
    int screens = 0;
    demo->Platform.DrawLoadingScreen = [&screens](int32_t) { ++screens; };
    demo->SetStartTime(4000);
    Save(TestProject("Start", {{"main", {}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(music.calls, (std::vector<std::string>{"open", "load music.mp3", "start 4000"}));
    EXPECT_EQ(demo->CurrentTime(), 4000);
    EXPECT_GT(screens, 0);
    // A reload keeps the last picture: no loading screen.
    screens = 0;
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(screens, 0);
}

TEST_F(Session, AProjectThatFailsItsCheckLeavesTheDemoPlaying) {
    Save(TestProject("Good", {{"main", {"rec alpha good"}}}));
    ASSERT_TRUE(Load()) << err;
    const TDemo* good = demo.get();
    FrameAt(500);

    fs::copy_file(dir / "plugins" / "recorder.so", dir / "plugins" / "nolist.so");
    struct Case {
        const char* what;
        std::string project;
        std::string error;
    };
    const Case cases[] = {
        {"a malformed number", "version2\n1\n0\n0\n\n\n\nplugins\\\n\nBad\n0\nmain\nlots\n",
         "demo.dmo:13: expected a whole number (the last index of the content lines of layer "
         "'main', whose record begins on line 12), found \"lots\"; I/O error 106 (a malformed "
         "number)"},
        {"a missing plug-in", TestProject("Bad", {{"main", {}}}, {""}, "recorde"),
         "demo.dmo:20: instance 'rec': plug-in 'plugins\\recorde' cannot be loaded: "
         "plugins/recorde.so: cannot open shared object file: No such file or directory"},
        {"a missing method list", TestProject("Bad", {{"main", {}}}, {""}, "nolist"),
         "demo.dmo:20: instance 'rec': plug-in 'plugins\\nolist': its method list cannot be "
         "read: cannot read plugins/nolist.inf: not found; I/O error 2 (file not found)"},
        {"a data-stack Create of a plug-in with no method list",
         TestProject("Bad", {{"main", {}}}, {"SelectPlugin nolist", "Create late"}),
         "loading demo.dmo stopped: the method list of plug-in 'plugins\\nolist': cannot read "
         "plugins/nolist.inf: not found; I/O error 2 (file not found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Save(c.project);
        stageCalls.clear();
        EXPECT_FALSE(Load());
        EXPECT_EQ(demo.get(), good);
        EXPECT_EQ(demo->Title, "Good");
        EXPECT_NE(err.find("quorin: " + c.error), std::string::npos) << err;
        EXPECT_NE(err.find("quorin: the demo loaded before plays on; the next save tries again\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(stageCalls, (std::vector<std::string>{"open next", "drop next"}));
        EXPECT_EQ(session->LoadState(),
                  "the last load failed (see below); the demo loaded before plays");
        // The HUD shows the same lines.
        const std::vector<std::string> messages = session->Messages(6);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(),
                  "quorin: the demo loaded before plays on; the next save tries again");
        EXPECT_EQ(FrameAt(600), "setTimeDLL(600)\nExecuteDLL(alpha)\nalpha(good)\n");
    }

    // Fixed: it plays again.
    Save(TestProject("Fixed", {{"main", {"rec alpha fixed"}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(demo->Title, "Fixed");
    EXPECT_EQ(FrameAt(700), "setTimeDLL(700)\nExecuteDLL(alpha)\nalpha(fixed)\n");
    // The HUD shows the new load's own lines (its warnings), no longer the failed loads' errors.
    for (const std::string& message : session->Messages(6)) {
        EXPECT_EQ(message.find("the next save tries again"), std::string::npos) << message;
        EXPECT_EQ(message.find("I/O error"), std::string::npos) << message;
    }
}

// A reload starts with no notes but the new demo's; a load that fails, even after its plug-ins
// gave notes, gives back those of the demo that plays on.
TEST_F(Session, TheHudNotesAreThoseOfTheDemoThatPlays) {
    InstallPlugin("hostcaller", "hostcaller");
    fs::copy_file(dir / "plugins" / "hostcaller.so", dir / "plugins" / "nolist.so");
    HostNotes().Take();
    Save(TestProject("One", {{"main", {}}}, {"rec note a:first", "rec note b:second"},
                     "hostcaller"));
    ASSERT_TRUE(Load()) << err;
    const std::vector<std::string> first = {"hostcaller: first", "hostcaller: second"};
    EXPECT_EQ(HostNotes().Lines(), first);

    Save(TestProject("Bad", {{"main", {}}},
                     {"rec note a:failed", "SelectPlugin nolist", "Create late"}, "hostcaller"));
    EXPECT_FALSE(Load());
    EXPECT_EQ(HostNotes().Lines(), first);

    Save(TestProject("Two", {{"main", {}}}, {"rec note c:third"}, "hostcaller"));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(HostNotes().Lines(), (std::vector<std::string>{"hostcaller: third"}));
    HostNotes().Take();
}

// A plug-in's report is told once in a run of the demo, and again by every load: a mistake still
// there after a save shows in the new load's lines.
TEST_F(Session, AReportIsToldAgainByEveryLoad) {
    InstallPlugin("hostcaller", "hostcaller");
    const auto toldByThisLoad = [&] {
        size_t told = 0;
        for (const std::string& message : session->Messages(20)) {
            told += message.find("speed:not-a-number") != std::string::npos ? 1 : 0;
        }
        return told;
    };
    for (const char* title : {"One", "Two", "Three"}) {
        SCOPED_TRACE(title);
        Save(TestProject(title, {{"main", {}}}, {"rec report speed:not-a-number"},
                         "hostcaller"));
        ASSERT_TRUE(Load()) << err;
        EXPECT_EQ(toldByThisLoad(), 1u);
    }
}

TEST_F(Session, TheLoadLineSaysHowLongEachLoadTook) {
    // Each load takes 250 ms of the tick counter, its new context's set-up included.
    stages.OpenNext = [this](std::string&) {
        now += 250;
        return true;
    };
    session = std::make_unique<TEditSession>("7", stages);
    Save(TestProject("Timed", {{"main", {}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(session->LoadState(), "demo.dmo loaded in 0.250 s");
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(session->LoadState(), "demo.dmo loaded again in 0.250 s (load 2)");
}

TEST_F(Session, WithoutAProjectThatLoadsThereIsNothingToPlayUntilOneDoes) {
    EXPECT_FALSE(Load());
    EXPECT_NE(err.find("quorin: cannot read demo.dmo: not found; I/O error 2 (file not found)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("quorin: no demo to play; the next save tries again\n"), std::string::npos);
    EXPECT_FALSE(demo->ProjectLoaded);
    EXPECT_EQ(session->LoadState(), "no demo loaded (see below)");
    EXPECT_EQ(FrameAt(100), "");
    // The keys still move the time; the first load starts there.
    session->HandleKey(TEditKey::Forward10s, demo, playback);
    Save(TestProject("Late", {{"main", {"rec alpha late"}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(music.calls.back(), "start 10000");
    // Loaded at tick 100: 100 ms later.
    EXPECT_EQ(FrameAt(200), "setTimeDLL(10100)\nExecuteDLL(alpha)\nalpha(late)\n");
}

TEST_F(Session, ALibraryRebuiltAtTheSamePathIsLoadedByTheNextReload) {
    Save(TestProject("Rebuild", {{"main", {"rec alpha x"}}}));
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(FrameAt(300), "setTimeDLL(300)\nExecuteDLL(alpha)\nalpha(x)\n");

    // Overwritten in place, as cp does: the loader still has a library of that path loaded.
    InstallPlugin("recorder_v2", "recorder");
    ASSERT_TRUE(Load()) << err;
    EXPECT_EQ(TakeLog(), "v2 InitDLL(7)\n");
    // Only the new library runs: the old one went with the old demo.
    EXPECT_EQ(FrameAt(400), "v2 setTimeDLL(400)\nv2 ExecuteDLL(alpha)\nv2 alpha(x)\n");
}

// A library written in two parts a poll apart (a linker, a slow copy) is loaded once it is
// whole: the cut file in between would have ended the process inside the loader.
TEST_F(Session, ALibraryWrittenInTwoPartsIsLoadedOnceWhole) {
    Save(TestProject("Rebuild", {{"main", {"rec alpha x"}}}));
    ASSERT_TRUE(Load()) << err;
    session->Poll(demo, playback, 1000); // the first look
    const std::string rebuilt =
        testing_support::ReadFile(testing_support::BuildDir() / "tests/plugins/recorder_v2.so");
    const uint64_t half = testing_support::ElfSegmentsEnd(rebuilt) / 2;
    ASSERT_GT(half, 0u);
    testing_support::WriteFile(dir / "plugins/recorder.so", rebuilt.substr(0, half));
    testing::internal::CaptureStderr();
    for (uint32_t tick = 1200; tick <= 2000; tick += 200) {
        session->Poll(demo, playback, tick);
    }
    err = testing::internal::GetCapturedStderr();
    const std::string waiting =
        "quorin: waiting for plugins/recorder.so to be written whole (it is cut short: ";
    const std::string end =
        ", the file has " + std::to_string(half) + " bytes) before loading the demo again\n";
    EXPECT_EQ(err.rfind(waiting, 0), 0u) << err;
    EXPECT_EQ(err.find(waiting, 1), std::string::npos) << "said once: " << err;
    EXPECT_TRUE(err.size() > end.size() && err.substr(err.size() - end.size()) == end) << err;
    EXPECT_EQ(FrameAt(300), "setTimeDLL(300)\nExecuteDLL(alpha)\nalpha(x)\n")
        << "the old one plays";

    testing_support::WriteFile(dir / "plugins/recorder.so", rebuilt);
    testing::internal::CaptureStderr();
    session->Poll(demo, playback, 2200);
    session->Poll(demo, playback, 2400);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeLog(), "v2 InitDLL(7)\n") << err;
}

TEST_F(Session, ASaveIsLoadedOnceTheFilesHaveSettled) {
    Save(TestProject("One", {{"main", {}}}));
    ASSERT_TRUE(Load()) << err;
    session->Poll(demo, playback, 1000); // the first look
    Save(TestProject("Second", {{"main", {}}}));
    session->Poll(demo, playback, 1100);
    EXPECT_EQ(demo->Title, "One") << "polled again too soon";
    session->Poll(demo, playback, 1200);
    EXPECT_EQ(demo->Title, "One") << "changed: wait for one quiet look";
    testing::internal::CaptureStderr();
    session->Poll(demo, playback, 1400);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(demo->Title, "Second");
    session->Poll(demo, playback, 1600);
    EXPECT_EQ(demo->Title, "Second");

    // A file under data/ (in a folder made after the start), and a method list, are watched
    // too; the reload is of the whole demo.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a new data file",
         [this] { testing_support::WriteFile(dir / "data" / "a" / "m.3ds", "x"); }},
        {"a data file written",
         [this] { testing_support::WriteFile(dir / "data" / "a" / "m.3ds", "yy"); }},
        {"a method list", [this] { InstallPlugin("recorder", "recorder", "a\nb\nalpha\n"); }},
    };
    uint32_t tick = 2000;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        TakeLog();
        change.make();
        session->Poll(demo, playback, tick += 200);
        session->Poll(demo, playback, tick += 200);
        EXPECT_EQ(TakeLog(), "InitDLL(7)\n");
    }
}

TEST_F(Session, AnExitStopsAtTheEndAndSpacePlaysAgainFromTheStart) {
    Save(TestProject("Exit", {{"end", {"Exit"}, 160}}));
    ASSERT_TRUE(Load()) << err;
    testing::internal::CaptureStderr();
    FrameAt(1000); // runs Exit
    FrameAt(1040); // would end the run
    FrameAt(2000); // at the end on the block: it runs Exit again
    FrameAt(3000);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(playback.Paused());
    EXPECT_TRUE(playback.AtEnd());
    EXPECT_FALSE(demo->ExitRequested);
    EXPECT_EQ(said, "quorin: the demo ran Exit at 1.040 s: edit mode stops at the end there "
                    "instead of ending; Space plays again from 0.000 s\n");

    // Space at the end plays from 0, not from the Exit (which would stop it again at once).
    session->HandleKey(TEditKey::PauseResume, demo, playback);
    EXPECT_FALSE(playback.Paused());
    EXPECT_FALSE(playback.AtEnd());
    EXPECT_EQ(demo->CurrentTime(), 0);
    EXPECT_EQ(Times(FrameAt(3500)), (std::vector<int32_t>{500}));
    EXPECT_FALSE(playback.Paused());
}

// Where Space plays again from after an Exit, and what moves the time away from the end first.
TEST_F(Session, FromTheEndSpacePlaysFromTheLoopsStartOrAfterASeekGoesOn) {
    Save(TestProject("Exit", {{"end", {"Exit"}, 160}}));
    ASSERT_TRUE(Load()) << err;
    struct Case {
        const char* what;
        bool loop;           // a loop from 0.5 s to 2 s, on
        TEditKey before;     // a key pressed at the end before Space
        int32_t playsFromMs; // where Space then plays from
    };
    const Case cases[] = {
        {"loop on", true, TEditKey::HudOnOff, 500},
        {"a seek back first", false, TEditKey::Back1s, 40},
        {"a frame step first", false, TEditKey::FrameBack, 1000},
    };
    uint32_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loop) {
            playback.SetLoop(500, 2000);
        } else if (playback.Loop().On) {
            playback.ToggleLoop();
        }
        session->HandleKey(TEditKey::ToStart, demo, playback);
        if (playback.Paused()) {
            session->HandleKey(TEditKey::PauseResume, demo, playback);
        }
        testing::internal::CaptureStderr();
        FrameAt(at += 100);
        FrameAt(at += 1000); // runs Exit
        FrameAt(at += 40);   // stops at the end
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(playback.AtEnd());
        const int32_t end = demo->CurrentTime();
        session->HandleKey(c.before, demo, playback);
        session->HandleKey(TEditKey::PauseResume, demo, playback);
        EXPECT_FALSE(playback.Paused());
        const int32_t expected = c.before == TEditKey::HudOnOff ? c.playsFromMs
                                 : c.before == TEditKey::Back1s ? end - 1000
                                                                : end - TPlayback::kFrameStepMs;
        EXPECT_EQ(demo->CurrentTime(), expected);
        if (c.before == TEditKey::HudOnOff) {
            session->HandleKey(TEditKey::HudOnOff, demo, playback);
        }
    }
}

TEST_F(Session, ALayersCreateWithoutMethodListIsReportedAndTheRunGoesOn) {
    fs::copy_file(dir / "plugins" / "recorder.so", dir / "plugins" / "nolist.so");
    Save(TestProject("Create",
                     {{"late", {"SelectPlugin nolist", "Create late", "rec alpha on"}, 160}}));
    ASSERT_TRUE(Load()) << err;
    testing::internal::CaptureStderr();
    FrameAt(1000);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("quorin: at 1.000 s a layer's Create found a method list it cannot read: "
                        "the method list of plug-in 'plugins\\nolist': cannot read "
                        "plugins/nolist.inf: not found; I/O error 2 (file not found); that "
                        "instance does nothing\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(FrameAt(1100), "setTimeDLL(1100)\nExecuteDLL(alpha)\nalpha(on)\n");
}

TEST_F(Session, KeysActOnThePlaybackAndTheHud) {
    Save(TestProject("Keys", {{"main", {}}}));
    ASSERT_TRUE(Load()) << err;
    now = kStartTick + 20000;
    demo->UpdateClock();
    struct Case {
        TEditKey key;
        int32_t time;
        bool paused;
    };
    const Case cases[] = {
        {TEditKey::Back1s, 19000, false},     {TEditKey::Forward1s, 20000, false},
        {TEditKey::Back10s, 10000, false},    {TEditKey::Forward10s, 20000, false},
        {TEditKey::PauseResume, 20000, true}, {TEditKey::FrameForward, 20040, true},
        {TEditKey::FrameBack, 20000, true},   {TEditKey::PauseResume, 20000, false},
        {TEditKey::ToStart, 0, false},
    };
    for (const Case& c : cases) {
        session->HandleKey(c.key, demo, playback);
        EXPECT_EQ(demo->CurrentTime(), c.time) << static_cast<int>(c.key);
        EXPECT_EQ(playback.Paused(), c.paused) << static_cast<int>(c.key);
    }
    playback.SeekTo(*demo, 2000);
    session->HandleKey(TEditKey::LoopStartHere, demo, playback);
    playback.SeekTo(*demo, 5000);
    session->HandleKey(TEditKey::LoopEndHere, demo, playback);
    session->HandleKey(TEditKey::LoopOnOff, demo, playback);
    EXPECT_EQ(playback.Loop().StartMs, 2000);
    EXPECT_EQ(playback.Loop().EndMs, 5000);
    EXPECT_TRUE(playback.Loop().On);
    EXPECT_TRUE(session->HudShown());
    session->HandleKey(TEditKey::HudOnOff, demo, playback);
    EXPECT_FALSE(session->HudShown());
    const TDemo* before = demo.get();
    testing::internal::CaptureStderr();
    session->HandleKey(TEditKey::Reload, demo, playback);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(demo.get(), before);
}

} // namespace
