// Fuzz target: the BMP decoder (DecodeBmp), bytes to pixels, no GL, under two pixel budgets.
#include "fuzz/picture_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckBothBudgets(
        [&](TPicture& out, TPixelBudget* budget) {
            const TBmpResult result = DecodeBmp(data, size, out, budget);
            Check(budget == nullptr || (result == TBmpResult::TooLarge) == budget->exceeded);
            return result == TBmpResult::Ok;
        },
        size);
    return 0;
}
