// What every decoded picture must satisfy, for the picture fuzz targets.
#pragma once

#include "plugins/meshvault/texture_decode.h"

#include <cstdlib>

inline void CheckPicture(const TPicture& picture) {
    const bool sane = picture.width >= 1 && picture.width <= kMaxPictureSide &&
                      picture.height >= 1 && picture.height <= kMaxPictureSide &&
                      (picture.channels == 3 || picture.channels == 4) &&
                      picture.pixels.size() == static_cast<size_t>(picture.width) *
                                                   static_cast<size_t>(picture.height) *
                                                   static_cast<size_t>(picture.channels);
    if (!sane) {
        std::abort();
    }
}
