// Fuzz target: the JPEG decoder (DecodeJpeg over libjpeg-turbo), bytes to pixels, no GL, under
// two pixel budgets. The decoder must turn every libjpeg error into a false result, never into
// an exit.
#include "fuzz/picture_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckBothBudgets(
        [&](TPicture& out, TPixelBudget* budget) { return DecodeJpeg(data, size, out, budget); },
        size);
    return 0;
}
