/*
 * Componentwise arithmetic, length and cross product on single-precision vectors, plus a
 * conversion from byte colours to float ones. Clearing and normalizing change their argument in
 * place; the other functions return new values and leave their inputs alone.
 */
#include "plugins/meshvault/vectors.h"

#include <cmath>

void VectorClear(TVector3& v) {
    v = TVector3{};
}

float VectorLength(const TVector3& v) {
    const float xx = v.x * v.x;
    const float yy = v.y * v.y;
    const float zz = v.z * v.z;
    const float sum = xx + yy + zz;
    return std::sqrt(sum);
}

float VectorNormalize(TVector3& v) {
    const float length = VectorLength(v);
    // Dividing a zero vector by its length would give NaN components. Otherwise (3, 0, 4), with
    // length 5, becomes (0.6, 0, 0.8).
    if (length != 0.0f) {
        v.x = v.x / length;
        v.y = v.y / length;
        v.z = v.z / length;
    }
    return length;
}

TVector3 VectorAdd(const TVector3& a, const TVector3& b) {
    return TVector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

TVector3 VectorSub(const TVector3& a, const TVector3& b) {
    return TVector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

TVector3 VectorDivide(const TVector3& a, float s) {
    return TVector3{a.x / s, a.y / s, a.z / s};
}

TVector3 VectorCross(const TVector3& a, const TVector3& b) {
    // Each product is rounded to single before the difference is taken.
    const float ayBz = a.y * b.z;
    const float azBy = a.z * b.y;
    const float azBx = a.z * b.x;
    const float axBz = a.x * b.z;
    const float axBy = a.x * b.y;
    const float ayBx = a.y * b.x;
    // The order of the operands sets the sign: x cross y gives +z, y cross x gives -z.
    return TVector3{ayBz - azBy, azBx - axBz, axBy - ayBx};
}

TColor4f ColorFromRGB(const TRGBBytes& rgb) {
    constexpr float k = static_cast<float>(1.0 / 255.0);
    return TColor4f{rgb.red * k, rgb.green * k, rgb.blue * k, 1.0f};
}
