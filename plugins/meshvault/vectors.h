// Vector and colour value types of the model plug-in, with the few helpers the reader and the
// normals need. Every operation stores single-precision results at every step, so sums and
// normals come out the same on every compiler and optimisation level. The helpers are inline:
// the normals call them for every corner of every face.
#pragma once

#include <cmath>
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

inline void VectorClear(TVector3& v) {
    v = TVector3{};
}

inline float VectorLength(const TVector3& v) {
    const float xx = v.x * v.x;
    const float yy = v.y * v.y;
    const float zz = v.z * v.z;
    const float sum = xx + yy + zz;
    return std::sqrt(sum);
}

// Divides v by its length when the length is not 0 (a zero vector stays zero); returns the length.
inline float VectorNormalize(TVector3& v) {
    const float length = VectorLength(v);
    if (length != 0.0f) {
        v.x = v.x / length;
        v.y = v.y / length;
        v.z = v.z / length;
    }
    return length;
}

inline TVector3 VectorAdd(const TVector3& a, const TVector3& b) {
    return TVector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

inline TVector3 VectorSub(const TVector3& a, const TVector3& b) {
    return TVector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline TVector3 VectorDivide(const TVector3& a, float s) {
    return TVector3{a.x / s, a.y / s, a.z / s};
}

inline TVector3 VectorCross(const TVector3& a, const TVector3& b) {
    // Each product is rounded to single before the difference is taken.
    const float ayBz = a.y * b.z;
    const float azBy = a.z * b.y;
    const float azBx = a.z * b.x;
    const float axBz = a.x * b.z;
    const float axBy = a.x * b.y;
    const float ayBx = a.y * b.x;
    return TVector3{ayBz - azBy, azBx - axBz, axBy - ayBx};
}

// Each byte times the single-precision value of 1/255, alpha 1.
inline TColor4f ColorFromRGB(const TRGBBytes& rgb) {
    constexpr float k = static_cast<float>(1.0 / 255.0);
    return TColor4f{rgb.red * k, rgb.green * k, rgb.blue * k, 1.0f};
}
