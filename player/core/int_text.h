#pragma once

#include <cstdint>
#include <string>

// Plain decimal text: no leading zeros, spaces or grouping; a leading minus for negatives.
std::string IntToText(int32_t value);
