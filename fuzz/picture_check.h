// What every decoded picture must satisfy, for the picture fuzz targets, and the pixel budget
// each decoder is run against.
#pragma once

#include "plugins/meshvault/texture_decode.h"

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void CheckPicture(const TPicture& picture) {
    Check(picture.width >= 1 && picture.width <= kMaxPictureSide && picture.height >= 1 &&
          picture.height <= kMaxPictureSide && (picture.channels == 3 || picture.channels == 4) &&
          picture.pixels.size() == static_cast<size_t>(picture.width) *
                                       static_cast<size_t>(picture.height) *
                                       static_cast<size_t>(picture.channels));
}

// A budget the input can run into: a few pixels per input byte.
inline TPixelBudget TightBudget(size_t inputSize) {
    return TPixelBudget{.maxPixels = 4 * static_cast<uint64_t>(inputSize)};
}

// One decode under the default budget and one under a tight one. Whatever the tight decode
// makes, the default one makes too, and the same; a refusal for size records a declared size
// above the budget, and only then.
template <typename Decode> void CheckBothBudgets(Decode decode, size_t inputSize) {
    TPicture picture;
    const bool decoded = decode(picture, nullptr);
    if (decoded) {
        CheckPicture(picture);
    }
    TPixelBudget budget = TightBudget(inputSize);
    TPicture tight;
    if (decode(tight, &budget)) {
        Check(!budget.exceeded && decoded && tight.pixels == picture.pixels &&
              static_cast<uint64_t>(tight.width) * static_cast<uint64_t>(tight.height) <=
                  budget.maxPixels);
    } else if (budget.exceeded) {
        Check(uint64_t{budget.width} * budget.height > budget.maxPixels && tight.pixels.empty());
    }
}
