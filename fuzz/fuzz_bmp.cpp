// Fuzz target: the BMP decoder (DecodeBmp), bytes to pixels, no GL.
#include "fuzz/picture_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPicture picture;
    if (DecodeBmp(data, size, picture) == TBmpResult::Ok) {
        CheckPicture(picture);
    }
    return 0;
}
