// How often the loading screen is drawn during a load: the first one, then at most one a frame
// interval; none more in a window nobody sees; the last one left out at the end; the font made
// again only before a screen that is drawn. The clock is the test's.

#include "player/platform/loading_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LoadingScreenPace, DrawsTheFirstThenAtMostOneAFrameIntervalAndTheLastAtTheEnd) {
    struct Ask {
        double seconds;
        int32_t progress;
    };
    struct Case {
        const char* what;
        double interval;
        bool seen;
        std::vector<Ask> asks;
        std::string drawn; // per ask: D drawn, - left out
        int32_t last;      // the progress drawn at the end; -1: none
    };
    const std::vector<Ask> load = {{0.000, 25}, {0.001, 25}, {0.010, 40}, {0.017, 60},
                                   {0.018, 80}, {0.040, 90}, {0.041, 100}};
    const Case cases[] = {
        {"a display of 60 pictures a second", 1.0 / 60.0, true, load, "D--D-D-", 100},
        {"the last one drawn in time", 1.0 / 60.0, true, {{0.0, 25}, {0.5, 100}}, "DD", -1},
        {"no interval: every screen", 0.0, true, load, "DDDDDDD", -1},
        {"a window nobody sees", 1.0 / 60.0, false, load, "D------", 100},
        {"a slow load on a window nobody sees",
         1.0 / 60.0,
         false,
         {{0.0, 25}, {9.0, 60}},
         "D-",
         60},
        // A clock that goes back (another clock's reading) never draws more often.
        {"a clock going back", 1.0 / 60.0, true, {{5.0, 25}, {1.0, 50}, {5.01, 75}}, "D--", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double now = 0.0;
        TLoadingScreenPace pace([&now] { return now; });
        pace.Begin(c.interval, c.seen);
        std::string drawn;
        for (const Ask& ask : c.asks) {
            now = ask.seconds;
            drawn += pace.Ask(ask.progress) ? 'D' : '-';
        }
        EXPECT_EQ(drawn, c.drawn);
        int32_t progress = -1;
        EXPECT_EQ(pace.Finish(progress), c.last >= 0);
        EXPECT_EQ(progress, c.last);
        EXPECT_EQ(pace.Seen(), c.seen);
        EXPECT_FALSE(pace.Finish(progress)); // once
    }
}

TEST(LoadingScreenPace, ANewLoadDrawsItsFirstScreenAgain) {
    double now = 0.0;
    TLoadingScreenPace pace([&now] { return now; });
    pace.Begin(1.0, false);
    EXPECT_TRUE(pace.Ask(0));
    EXPECT_FALSE(pace.Ask(50));
    pace.Begin(1.0, true);
    int32_t progress = 0;
    EXPECT_FALSE(pace.Finish(progress)); // what the last load left out is forgotten
    EXPECT_TRUE(pace.Ask(0));
    EXPECT_EQ(pace.Drawn(), 1);
    EXPECT_EQ(pace.LeftOut(), 0);
}

TEST(LoadingScreenPace, TheFontIsMadeAgainOnlyBeforeAScreenThatIsDrawn) {
    TLoadingScreenPace pace([] { return 0.0; });
    pace.Begin(1.0, true);
    EXPECT_FALSE(pace.TakeFontWish());
    for (int line = 0; line < 1000; ++line) {
        pace.AskFont(); // after every start-up line
    }
    EXPECT_TRUE(pace.TakeFontWish());
    EXPECT_FALSE(pace.TakeFontWish());
}

} // namespace
