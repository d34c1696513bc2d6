// Files the player hands to a library that opens them itself: plug-in libraries to the dynamic
// loader, the soundtrack to the audio decoder. Neither may meet a FIFO (opening it waits for a
// writer, forever), a device such as /dev/zero (read without end) or a file far larger than
// any demo has. The check looks without opening (stat), so it cannot block; links are followed.
#pragma once

#include <cstdint>
#include <string>

// Bytes a plug-in library may have.
inline constexpr uint64_t kMaxPluginLibraryBytes = 256ull << 20;
// Bytes a soundtrack may have: hours of MP3.
inline constexpr uint64_t kMaxMusicBytes = 1ull << 30;

// What makes `hostPath` unfit to be opened: "not a file (a FIFO)", "too large (... bytes; the
// limit is ...)". Empty when it is a regular file of at most `maxBytes`, and also when nothing
// is there: the library that opens it then says so in its own words.
std::string UnfitFileProblem(const std::string& hostPath, uint64_t maxBytes);
