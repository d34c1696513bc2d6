// Vector and colour value types of the model plug-in, with the few helpers the reader and the
// normals need. Every operation stores single-precision results at every step, so sums and
// normals come out the same on every compiler and optimisation level.
#pragma once

#include <cstdint>

struct TVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const TVector3&) const = default;
};

// Components 0 to 1, in the order OpenGL takes for material parameters.
struct TColor4f {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    bool operator==(const TColor4f&) const = default;
};

// A colour as a 3DS file stores it: three unsigned bytes.
struct TRGBBytes {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

void VectorClear(TVector3& v);
float VectorLength(const TVector3& v);
// Divides v by its length when the length is not 0 (a zero vector stays zero); returns the length.
float VectorNormalize(TVector3& v);
TVector3 VectorAdd(const TVector3& a, const TVector3& b);
TVector3 VectorSub(const TVector3& a, const TVector3& b);
TVector3 VectorDivide(const TVector3& a, float s);
TVector3 VectorCross(const TVector3& a, const TVector3& b);
// Each byte times the single-precision value of 1/255, alpha 1.
TColor4f ColorFromRGB(const TRGBBytes& rgb);
