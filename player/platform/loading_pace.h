// How often the loading screen is drawn. The load asks for a loading screen between its steps
// and before every start-up line of the data stack, and for its font again after every one; a
// project with 100,000 start-up lines asked for 100,000 pictures and fonts, which took minutes
// to draw. The pace keeps the screen as it looks, drawn no more often than the display shows
// pictures:
//
// - The first screen of a load is always drawn.
// - A later one is drawn when at least a frame interval (the display's refresh period) has
//   passed since the last drawn; else it is left out, and remembered.
// - In a window nobody sees (a capture's, SDL's offscreen driver) no later screen is drawn while
//   the load runs.
// - At the end of the load the last one left out is drawn, so that the state a loading screen
//   leaves in OpenGL (colour, matrices, enabled states) is the state the first frame starts
//   from, as when every screen is drawn; in a window nobody sees it is not shown.
// - The font asked for again is made only before a screen that is drawn.
//
// The clock is a parameter, so that a test can drive it.
#pragma once

#include <cstdint>
#include <functional>

class TLoadingScreenPace {
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    explicit TLoadingScreenPace(Clock clock = nullptr);

    // A new load begins: its first screen will be drawn. `intervalSeconds`: the display's frame
    // interval (0: every screen drawn); `seen`: false for a window nobody sees.
    void Begin(double intervalSeconds, bool seen);

    // A screen showing `progress` percent is asked for: true when it is to be drawn now.
    bool Ask(int32_t progress);
    // The font is asked for again: it is made before the next screen that is drawn.
    void AskFont() { fontWanted_ = true; }
    // Before drawing a screen: true when the font is to be made first. Clears the wish.
    bool TakeFontWish();

    // At the end of a load: true when a screen was left out since the last one drawn, with its
    // progress in `progress`, to be drawn now (shown when `Seen`).
    bool Finish(int32_t& progress);
    bool Seen() const { return seen_; }

    // Screens drawn and left out since Begin.
    int64_t Drawn() const { return drawn_; }
    int64_t LeftOut() const { return leftOut_; }

private:
    Clock clock_;
    double interval_ = 0.0;
    bool seen_ = true;
    double lastDrawn_ = 0.0;
    bool pending_ = false;
    int32_t pendingProgress_ = 0;
    bool fontWanted_ = false;
    int64_t drawn_ = 0;
    int64_t leftOut_ = 0;
};
