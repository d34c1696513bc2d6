// Writing bytes to an open file descriptor whole.
#pragma once

#include <string_view>

// Writes every byte of `bytes` to `descriptor`, again after an interrupted or short write. False
// on failure with errno set (ENOSPC when the system took no byte and gave no reason).
bool WriteAllBytes(int descriptor, std::string_view bytes);
