// The start and the frame of a run (TDemo::Start, TDemo::RunFrame) with a clock and an audio
// output given by the test: what the plug-ins are told, in which order, at which time.
#include "player/core/demo.h"
#include "tests/core/core_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A project with one data-stack line, a layer "main" running `content` from `fromTicks` to
// 100000 ticks, and an instance "rec" of the recording plug-in.
std::string Project(const std::string& stackLine, const std::vector<std::string>& content,
                    int fromTicks) {
    std::string text = "version2\n1\n0\n0\n" + stackLine + "\n\n\nplugins\\\n\nFrame Test\n";
    text += "0\nmain\n" + std::to_string(static_cast<int>(content.size()) - 1) + "\n0\n-1\n";
    for (const std::string& line : content) {
        text += line + "\n";
    }
    text += std::to_string(fromTicks) + "\n100000\n";
    return text + "0\nrec\nrecorder\n";
}

class Frame : public DemoFolderTest {
protected:
    Frame() {
        demo.Platform.Ticks = [this] { return now; };
        demo.Platform.Music = &music;
        // What the plug-in had been told when the picture started.
        demo.Platform.ClearScreen = [this] { atClear.push_back(LogOf("recorder")); };
    }

    void Start(const std::string& project) {
        dir.Write("demo.dmo", project);
        demo.Start("7");
        ClearLog("recorder");
    }

    // One frame `ms` after the start: what it told the plug-in.
    std::string FrameAt(uint32_t ms, TFrameResult* result = nullptr) {
        ClearLog("recorder");
        now = kStartTick + ms;
        const TFrameResult outcome = demo.RunFrame();
        if (result != nullptr) {
            *result = outcome;
        }
        return LogOf("recorder");
    }

    static constexpr uint32_t kStartTick = 5000;
    uint32_t now = kStartTick;
    FakeMusic music;
    std::vector<std::string> atClear;
    TDemo demo;
};

TEST_F(Frame, StartLoadsThenPlaysTheMusicAndStartsTheClockAtTheStartTime) {
    dir.Write("music.mp3", "ID3");
    dir.Write("demo.dmo", Project("rec alpha loaded", {"rec draw x"}, 0));
    demo.SetStartTime(1500);
    demo.Start("7");
    EXPECT_TRUE(demo.ProjectLoaded);
    // The device context reached InitDLL; the data stack ran before the music started.
    EXPECT_EQ(LogOf("recorder"), "InitDLL(7)\nExecuteDLL(alpha)\nalpha(loaded)\n");
    EXPECT_EQ(music.calls, (std::vector<std::string>{"open", "load music.mp3", "start 1500"}));
    EXPECT_TRUE(demo.Music->IsPlaying());
    EXPECT_EQ(demo.Position, 0);

    // The clock started with the music, at the start time.
    FrameAt(100);
    EXPECT_EQ(demo.CurrentTime(), 1600);

    // A second start changes nothing.
    demo.Start("8");
    EXPECT_EQ(music.calls.size(), 3u);
    EXPECT_EQ(LogOf("recorder").find("InitDLL"), std::string::npos);
}

TEST_F(Frame, TimeReachesThePluginsBeforeThePictureStartsAndLayersDrawAfter) {
    Start(Project("", {"rec draw x"}, 0));
    EXPECT_EQ(FrameAt(1000), "setTimeDLL(1000)\nExecuteDLL(draw)\ndraw(x)\n");
    ASSERT_EQ(atClear.size(), 1u);
    EXPECT_EQ(atClear[0], "setTimeDLL(1000)\n");
}

TEST_F(Frame, PositionFollowsTheClockAndNoLayerRunsInTheFirst250ms) {
    Start(Project("", {"rec draw x"}, 0));
    const struct {
        uint32_t ms;
        int32_t position;
        bool drawn;
    } cases[] = {{0, 0, false},    {124, 0, false}, {125, 20, false},
                 {249, 20, false}, {250, 40, true}, {1000, 160, true}};
    for (const auto& c : cases) {
        const std::string log = FrameAt(c.ms);
        EXPECT_EQ(demo.Position, c.position) << c.ms << " ms";
        EXPECT_EQ(log.find("draw(x)") != std::string::npos, c.drawn) << c.ms << " ms: " << log;
        EXPECT_EQ(log.rfind("setTimeDLL(" + std::to_string(c.ms) + ")\n", 0), 0u) << log;
    }
}

TEST_F(Frame, PositionHoldsWhileTheMusicIsNotPlaying) {
    dir.Write("demo.dmo", Project("", {"rec draw x"}, 40));
    demo.LoadProject("demo.dmo"); // loaded, but the music never started
    demo.StartClock();
    demo.SetPosition(40);
    ClearLog("recorder");
    EXPECT_EQ(FrameAt(5000), "setTimeDLL(5000)\nExecuteDLL(draw)\ndraw(x)\n");
    EXPECT_EQ(demo.Position, 40);
}

TEST_F(Frame, ExitEndsTheRunAfterTheNextFullFrame) {
    // Exit run by a layer from 1 s on: that frame goes on; the next one asks to quit, and is
    // still drawn in full.
    Start(Project("", {"rec draw x", "Exit"}, 160));
    TFrameResult result = TFrameResult::Quit;
    EXPECT_EQ(FrameAt(500, &result), "setTimeDLL(500)\n");
    EXPECT_EQ(result, TFrameResult::Continue);
    EXPECT_EQ(FrameAt(1000, &result), "setTimeDLL(1000)\nExecuteDLL(draw)\ndraw(x)\n");
    EXPECT_EQ(result, TFrameResult::Continue);
    EXPECT_EQ(FrameAt(1040, &result), "setTimeDLL(1040)\nExecuteDLL(draw)\ndraw(x)\n");
    EXPECT_EQ(result, TFrameResult::Quit);
}

TEST_F(Frame, ExitInTheDataStackMakesTheFirstFrameTheLast) {
    Start(Project("Exit", {"rec draw x"}, 0));
    TFrameResult result = TFrameResult::Continue;
    EXPECT_EQ(FrameAt(0, &result), "setTimeDLL(0)\n");
    EXPECT_EQ(result, TFrameResult::Quit);
}

} // namespace
