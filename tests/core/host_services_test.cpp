// The host services a plug-in of the second contract reaches: its reports placed at the project
// line being run and told once, the frame's time and index, the kind of run, the notes for edit
// mode's HUD; and the refusal of a plug-in built for a newer contract.
#include "common/message.h"
#include "player/core/demo.h"
#include "player/core/host_notes.h"
#include "player/core/host_services.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Line 5 is the data-stack line; the layer's content lines are lines 16 and 17.
std::string Project(const std::string& stackLine, const std::string& first,
                    const std::string& second, const std::string& plugin) {
    std::string text = "version2\n1\n0\n0\n" + stackLine + "\n\n\nplugins\\\n\nHost Test\n";
    text += "0\nmain\n1\n0\n-1\n" + first + "\n" + second + "\n0\n100000\n";
    return text + "0\nh\n" + plugin + "\n";
}

size_t CountOf(const std::string& text) {
    const std::vector<std::string> lines = RecentDiagnostics();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

class HostServices : public DemoFolderTest {
protected:
    HostServices() {
        InstallPlugin("hostcaller", "hostcaller");
        InstallPlugin("hostcaller_next", "hostcaller_next");
        demo.Platform.Ticks = [this] { return now; };
        demo.Platform.Music = &music;
        ForgetHostReports();
        HostNotes().Take();
    }

    void FrameAt(uint32_t ms) {
        now = ms;
        demo.RunFrame();
    }

    uint32_t now = 0;
    FakeMusic music;
    TDemo demo;
};

TEST_F(HostServices, ReportsNameTheLineBeingRunAndAreToldOnce) {
    dir.Write("demo.dmo", Project("h report said at load", "h report said in a layer",
                                  "h probe x", "hostcaller"));
    demo.Start("0");
    for (uint32_t ms : {500u, 600u, 700u}) {
        FrameAt(ms);
    }
    EXPECT_EQ(CountOf("quorin: demo.dmo:5: hostcaller: saidatload"), 1u);
    EXPECT_EQ(CountOf("quorin: demo.dmo:16: hostcaller: saidinalayer"), 1u);
}

TEST_F(HostServices, TheFrameTimeAndIndexReachThePlugin) {
    dir.Write("demo.dmo", Project("", "h probe a", "h probe b", "hostcaller"));
    demo.Start("0");
    ClearLog("hostcaller");
    FrameAt(500);
    FrameAt(625);
    EXPECT_EQ(LogOf("hostcaller"),
              "probe(a) t=500 frame=0 size=800x600 kind=0 version=2\n"
              "probe(b) t=500 frame=0 size=800x600 kind=0 version=2\n"
              "probe(a) t=625 frame=1 size=800x600 kind=0 version=2\n"
              "probe(b) t=625 frame=1 size=800x600 kind=0 version=2\n");
}

TEST_F(HostServices, APluginForANewerContractIsRefusedWithBothVersions) {
    dir.Write("demo.dmo", Project("", "h probe a", "", "hostcaller_next"));
    demo.Start("0");
    FrameAt(500);
    EXPECT_EQ(CountOf("it is built for plug-in contract version 99, and this player has version 2"),
              1u);
    EXPECT_EQ(LogOf("hostcaller_next"), "");
}

// A plug-in's box is the player's box; without one (or with messages sent to standard error)
// the plug-in is told that none was shown, and the player records nothing for it.
TEST_F(HostServices, APluginShowsItsMessagesInThePlayersBox) {
    dir.Write("demo.dmo", Project("h box loaded", "", "", "hostcaller"));
    static std::vector<std::string> shown;
    shown.clear();
    SetMessageBox([](const std::string& text, const std::string& caption) {
        shown.push_back(caption + ": " + text);
        return true;
    });
    unsetenv("QUORIN_MESSAGES");
    demo.Start("0");
    EXPECT_TRUE(HostTable().message_box("on screen", "Error"));
    setenv("QUORIN_MESSAGES", "stderr", 1);
    EXPECT_FALSE(HostTable().message_box("to standard error", "Error"));
    SetMessageBox(nullptr);
    unsetenv("QUORIN_MESSAGES");
    EXPECT_FALSE(HostTable().message_box("no box", "Error"));
    setenv("QUORIN_MESSAGES", "stderr", 1); // as the tests run
    EXPECT_EQ(shown, (std::vector<std::string>{"Warning: loaded", "Error: on screen"}));
    EXPECT_EQ(LogOf("hostcaller"), "box(loaded) shown=1\n");
    EXPECT_EQ(CountOf("on screen"), 0u);
}

// Spaces are taken out of a method's argument: the texts have none.
TEST_F(HostServices, APluginsNotesGoUnderItsNameInTheOrderFirstGiven) {
    dir.Write("demo.dmo", Project("h note model:atload", "h note frame:inalayer",
                                  "h note model:replaced", "hostcaller"));
    demo.Start("0");
    EXPECT_EQ(HostNotes().Lines(), (std::vector<std::string>{"hostcaller: atload"}));
    FrameAt(500);
    EXPECT_EQ(HostNotes().Lines(),
              (std::vector<std::string>{"hostcaller: replaced", "hostcaller: inalayer"}));
}

// Set, replace and remove, each plug-in's keys its own.
TEST(HostNotes, ANoteIsSetReplacedAndRemovedUnderItsPluginAndKey) {
    struct Step {
        const char* plugin;
        const char* key;
        const char* text;
        std::vector<std::string> lines; // after the step
    };
    const Step steps[] = {
        {"meshvault", "a.3ds", "a.3ds: 1 x 1 x 1", {"meshvault: a.3ds: 1 x 1 x 1"}},
        {"meshvault", "b.3ds", "b", {"meshvault: a.3ds: 1 x 1 x 1", "meshvault: b"}},
        {"shaderbox",
         "a.3ds",
         "other",
         {"meshvault: a.3ds: 1 x 1 x 1", "meshvault: b", "shaderbox: other"}},
        {"meshvault", "a.3ds", "again", {"meshvault: again", "meshvault: b", "shaderbox: other"}},
        {"meshvault", "a.3ds", "", {"meshvault: b", "shaderbox: other"}},
        {"meshvault", "b.3ds", nullptr, {"shaderbox: other"}},
        {"meshvault", "never", nullptr, {"shaderbox: other"}},
        {"", nullptr, "no plug-in, no key", {"shaderbox: other", "no plug-in, no key"}},
        {"", "", "the empty key", {"shaderbox: other", "the empty key"}},
    };
    THostNotes notes;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.plugin) + " " + (step.key ? step.key : "(null)"));
        EXPECT_TRUE(notes.Set(step.plugin, step.key, step.text));
        EXPECT_EQ(notes.Lines(), step.lines);
    }
    const std::vector<THostNote> taken = notes.Take();
    EXPECT_TRUE(notes.Lines().empty());
    notes.Set("x", "k", "meanwhile");
    notes.Put(taken);
    EXPECT_EQ(notes.Lines(), steps[std::size(steps) - 1].lines) << "put back in place";
}

// A text and a key are cut at a character's start; a plug-in's notes are bounded in number.
TEST(HostNotes, TextsKeysAndCountsAreBounded) {
    THostNotes notes;
    const std::string longText(kHostNoteTextBytes + 50, 'a');
    notes.Set("p", "long", longText.c_str());
    // "é" (two bytes) across the limit goes whole.
    const std::string straddling = std::string(kHostNoteTextBytes - 1, 'b') + "\xC3\xA9" + "c";
    notes.Set("p", "straddling", straddling.c_str());
    const std::string longKey(kHostNoteKeyBytes, 'k');
    notes.Set("p", (longKey + "1").c_str(), "first");
    notes.Set("p", (longKey + "2").c_str(), "the same key");
    const std::vector<THostNote> kept = notes.Notes();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].Text, std::string(kHostNoteTextBytes, 'a'));
    EXPECT_EQ(kept[1].Text, std::string(kHostNoteTextBytes - 1, 'b'));
    EXPECT_EQ(kept[2].Key, longKey);
    EXPECT_EQ(kept[2].Text, "the same key");

    for (size_t i = kept.size(); i < kHostNotesPerPlugin; ++i) {
        EXPECT_TRUE(notes.Set("p", std::to_string(i).c_str(), "n"));
    }
    EXPECT_FALSE(notes.Set("p", "one too many", "n"));
    EXPECT_TRUE(notes.Set("p", "long", "replaced")) << "a key it has is still replaced";
    EXPECT_TRUE(notes.Set("q", "one too many", "n")) << "another plug-in has its own";
    EXPECT_EQ(notes.Notes().size(), kHostNotesPerPlugin + 1);
    EXPECT_EQ(CutText("ab\xC3\xA9", 3), "ab");
}

// Only a call on the player's thread knows whose note it is; one from elsewhere is told.
TEST(HostNotes, ANoteFromAnotherThreadIsDroppedAndTold) {
    HostState().Place.Plugin = "threaded";
    HostNotes().Take();
    std::thread([] { HostTable().hud_note("k", "from a thread"); }).join();
    EXPECT_TRUE(HostNotes().Lines().empty());
    EXPECT_EQ(CountOf("a plug-in gave a HUD note from a thread of its own"), 1u);
    HostTable().hud_note("k", "on the player's thread");
    EXPECT_EQ(HostNotes().Lines(), (std::vector<std::string>{"threaded: on the player's thread"}));
    HostNotes().Take();
    HostState().Place.Plugin.clear();
}

TEST(HostPlace, AReportWithoutALineNamesOnlyThePlugin) {
    THostPlace place;
    place.Plugin = "stagehand";
    EXPECT_EQ(PlacedReport(place, "bad colour"), "stagehand: bad colour");
    place.Line = 12;
    EXPECT_EQ(PlacedReport(place, "bad colour"), "demo.dmo:12: stagehand: bad colour");
    EXPECT_EQ(PluginDisplayName("plugins\\stagehand.dll"), "stagehand");
    EXPECT_EQ(PluginDisplayName("fx/prismlawn"), "prismlawn");
}

} // namespace
