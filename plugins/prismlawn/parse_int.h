// Decimal text to a 32-bit integer, as the cube field reads the numbers the player sends it.
#pragma once

#include <cstdint>

namespace prismlawn {

// Reads `text` as a decimal integer: leading blanks (space, tab, line ends) are skipped, one
// optional "+" or "-" may follow, then digits up to the first character that is not one. Text
// that holds no digits there (empty, a null pointer, "abc", "-") gives 0. Values beyond the
// 32-bit range clamp to INT32_MIN or INT32_MAX. Never fails and reports nothing.
std::int32_t ParseInt(const char* text);

} // namespace prismlawn
