// Camera arithmetic for stagehand, without GL: the look-at matrix, the orbiting eye, and camera
// paths through keyframes on a Catmull-Rom curve. Lengths are scene units, angles degrees
// unless named otherwise, times as each function says.
#pragma once

#include <array>
#include <vector>

namespace stagehand {

struct TVec3 {
    double x = 0, y = 0, z = 0;
    bool operator==(const TVec3&) const = default;
};

// A 4 x 4 matrix in the column-major order glLoadMatrixf takes.
using TMatrix = std::array<float, 16>;

// The view from `eye` towards `target` with +y up, as gluLookAt gives it. Where gluLookAt
// degenerates it stays a proper view: looking straight down, the top of the picture is -z;
// straight up, +z; with the eye on the target, the view looks down -z from the eye.
TMatrix LookAt(const TVec3& eye, const TVec3& target);

// The eye of an orbit at `clockMs`: on a circle of `radius` about the vertical axis through
// `centre`, `height` above the centre, once round per `msPerTurn` (not 0; negative turns the
// other way). At clock 0 the eye is on the +z side of the centre; a quarter turn later, +x.
TVec3 OrbitEye(const TVec3& centre, double radius, double height, double msPerTurn, double clockMs);

// An angle in degrees, `clockMs` / `msPerTurn` of a whole turn, reduced to one turn so that
// long runs keep their precision. `msPerTurn` must not be 0.
double TurnDegrees(double msPerTurn, double clockMs);

struct TCameraKey {
    double seconds = 0;
    TVec3 eye;
    TVec3 target;
};

// A camera path: keys in time order, at most one per time. Between two keys the eye and the
// target each follow a Catmull-Rom curve through the keys (the tangent at a key is the slope
// between its neighbours, per second of time between them, so keys need not be evenly spaced);
// before the first key the path holds the first, after the last the last.
class TCameraPath {
public:
    // Adds `key`, or replaces the key at the same time: a layer that adds its keys every frame
    // leaves the path as one that added them once.
    void AddKey(const TCameraKey& key);
    // The camera at `seconds`. The path must have a key.
    TCameraKey At(double seconds) const;
    const std::vector<TCameraKey>& Keys() const { return keys_; }

private:
    std::vector<TCameraKey> keys_;
};

} // namespace stagehand
