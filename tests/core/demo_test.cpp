/*
 * Checks the state of a fresh TDemo, how its start-up commands are stored, its clock and
 * IntToText. The clock tests put a counter of their own behind Platform.Ticks, so time moves only
 * when they change `now`.
 */
#include "player/core/demo.h"
#include "player/core/int_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TDemo, CreationValues) {
    TDemo demo;
    EXPECT_TRUE(demo.Active);
    EXPECT_EQ(demo.StackLast, 0);
    ASSERT_EQ(demo.DataStack.size(), 1u);
    EXPECT_EQ(demo.DataStack[0], "");
    EXPECT_FALSE(demo.StackUsed);
    EXPECT_FALSE(demo.ProjectLoaded);
    EXPECT_EQ(demo.Layers->Count(), 0);
    EXPECT_EQ(demo.Instances->Count(), 0);
    EXPECT_FALSE(demo.Music->IsPlaying());
    EXPECT_EQ(demo.Progress, 0);
    EXPECT_EQ(demo.SelectedPlugin, "");
}

// A new demo already has one empty slot with StackLast at 0, so the first item leaves StackLast
// unchanged and the second makes it 1.
TEST(TDemo, AddStackItemFillsSlotZeroFirst) {
    TDemo demo;
    demo.AddStackItem("one");
    EXPECT_EQ(demo.StackLast, 0);
    demo.AddStackItem("two");
    EXPECT_EQ(demo.StackLast, 1);
    EXPECT_EQ(demo.DataStack, (std::vector<std::string>{"one", "two"}));
}

TEST(TDemo, SettingThePluginPathReachesTheInstances) {
    TDemo demo;
    demo.SetPluginPath("plugins\\");
    EXPECT_EQ(demo.Instances->PluginPath(), "plugins\\");
}

class Clock : public ::testing::Test {
protected:
    Clock() {
        demo.Platform.Ticks = [this] { return now; };
    }
    uint32_t now = 5000;
    TDemo demo;
};

TEST_F(Clock, StopKeepsTheLastSample) {
    demo.StartClock();
    now += 700;
    demo.UpdateClock();
    demo.StopClock();
    now += 5000;
    demo.UpdateClock();
    EXPECT_EQ(demo.CurrentTime(), 700);
}

TEST_F(Clock, CounterWrapDoesNoHarm) {
    now = 0xFFFFFF00u;
    demo.StartClock();
    now = 0x100u; // wrapped
    demo.UpdateClock();
    // Unsigned 32-bit subtraction wraps as well: 0x100 - 0xFFFFFF00 is 0x200.
    EXPECT_EQ(demo.CurrentTime(), 0x200);
}

TEST_F(Clock, RestartingStartsFromZeroAndOffsetIsAdded) {
    demo.StartClock();
    now += 900;
    demo.StartClock();
    now += 100;
    demo.TimeOffset = 2000;
    demo.UpdateClock();
    // 100 ticks since the second start plus the offset of 2000; the 900 before it are gone.
    EXPECT_EQ(demo.CurrentTime(), 2100);
}

TEST(IntToText, PlainDecimal) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_EQ(IntToText(1234567), "1234567");
    EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
}

} // namespace
