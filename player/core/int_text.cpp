#include "player/core/int_text.h"

std::string IntToText(int32_t value) {
    return std::to_string(value);
}
