// Fuzz target: the TGA decoder (DecodeTga), bytes to pixels, no GL.
#include "fuzz/picture_check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPicture picture;
    if (DecodeTga(data, size, picture) == TTgaResult::Ok) {
        CheckPicture(picture);
    }
    return 0;
}
