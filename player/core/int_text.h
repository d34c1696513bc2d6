#pragma once

#include <cstdint>
#include <string>

// Plain decimal text: no leading zeros, spaces or grouping; a leading minus for negatives.
std::string IntToText(int32_t value);

// Milliseconds as seconds with three decimals: 12345 is "12.345", -40 is "-0.040".
std::string SecondsText(int64_t ms);
