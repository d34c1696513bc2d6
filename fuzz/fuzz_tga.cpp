// Fuzz target: the TGA decoder (DecodeTga), bytes to pixels, no GL, under two pixel budgets.
#include "fuzz/picture_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckBothBudgets(
        [&](TPicture& out, TPixelBudget* budget) {
            const TTgaResult result = DecodeTga(data, size, out, budget);
            Check(budget == nullptr || (result == TTgaResult::TooLarge) == budget->exceeded);
            return result == TTgaResult::Ok;
        },
        size);
    return 0;
}
