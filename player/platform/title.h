// The window title: "Quorin V1.0 <title>   [<rate> FPS] Time: <position> Real Time: <ms>",
// refreshed every 100 ms with the frame rate of the last period. Edit mode's names the units,
// and " [paused]" follows while it has paused the demo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TDemo;

// The period of the title refresh, in milliseconds.
constexpr uint32_t kTitlePeriodMs = 100;
// The most bytes of the demo's title that the window shows; the rest is cut. Setting a title
// of megabytes takes a window system longer than the title period.
constexpr size_t kMaxTitleBytes = 256;

// What the title adds while playback is paused (edit mode), or stands at the demo's end.
inline constexpr char kPausedTitleMark[] = " [paused]";
inline constexpr char kAtEndTitleMark[] = " [at the end: Space plays again]";

// Frames per second from the frames of one title period, rounded to the nearest.
int32_t FrameRate(int32_t frames);
// The window title for `demo` with `rate` frames per second, as 8-bit text; the demo's title
// is cut to kMaxTitleBytes.
std::string TitleText(const TDemo& demo, int32_t rate);
// Edit mode's title: the same values with their units, for an author reading them -
// "Quorin V1.0 <title>   [<rate> FPS] Time: <position> ticks Real Time: <ms> ms".
std::string EditTitleText(const TDemo& demo, int32_t rate);
// Window titles are 8-bit text; SDL wants UTF-8. Bytes above 127 are taken as Latin-1.
std::string Utf8FromLatin1(const std::string& text);
