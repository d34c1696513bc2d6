#include "camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stagehand {

namespace {

TVec3 operator+(const TVec3& a, const TVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 operator-(const TVec3& a, const TVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVec3 operator*(double s, const TVec3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(const TVec3& a, const TVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVec3 Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const TVec3& a) {
    return std::sqrt(Dot(a, a));
}

} // namespace

TMatrix LookAt(const TVec3& eye, const TVec3& target) {
    TVec3 forward = target - eye;
    const double distance = Length(forward);
    forward = distance > 1e-9 ? (1.0 / distance) * forward : TVec3{0, 0, -1};
    TVec3 side = Cross(forward, {0, 1, 0});
    if (Length(side) < 1e-6) {
        // Straight up or down: +y gives no side. Take the up that tilting the usual view (down
        // -z) over to this one would give.
        side = Cross(forward, {0, 0, forward.y > 0 ? 1.0 : -1.0});
    }
    side = (1.0 / Length(side)) * side;
    const TVec3 up = Cross(side, forward);
    const auto f = [](double v) { return static_cast<float>(v); };
    return {f(side.x),          f(up.x),          f(-forward.x),        0,
            f(side.y),          f(up.y),          f(-forward.y),        0,
            f(side.z),          f(up.z),          f(-forward.z),        0,
            f(-Dot(side, eye)), f(-Dot(up, eye)), f(Dot(forward, eye)), 1};
}

double TurnDegrees(double msPerTurn, double clockMs) {
    return 360.0 * std::fmod(clockMs, msPerTurn) / msPerTurn;
}

TVec3 OrbitEye(const TVec3& centre, double radius, double height, double msPerTurn,
               double clockMs) {
    const double angle = TurnDegrees(msPerTurn, clockMs) * std::numbers::pi / 180.0;
    return centre + TVec3{radius * std::sin(angle), height, radius * std::cos(angle)};
}

void TCameraPath::AddKey(const TCameraKey& key) {
    const auto at =
        std::lower_bound(keys_.begin(), keys_.end(), key.seconds,
                         [](const TCameraKey& k, double seconds) { return k.seconds < seconds; });
    if (at != keys_.end() && at->seconds == key.seconds) {
        *at = key;
    } else {
        keys_.insert(at, key);
    }
}

namespace {

// How fast the eye and the target move at a key, in units per second.
struct TSlope {
    TVec3 eye;
    TVec3 target;
};

// The slope of the path at key k: between its two neighbours, or at an end key as if the key
// stood twice (half the slope to its one neighbour).
TSlope Tangent(const std::vector<TCameraKey>& keys, size_t k) {
    const size_t last = keys.size() - 1;
    const TCameraKey& before = keys[k == 0 ? 0 : k - 1];
    const TCameraKey& after = keys[k == last ? last : k + 1];
    const double span = (after.seconds - before.seconds) * (k == 0 || k == last ? 2.0 : 1.0);
    return {(1.0 / span) * (after.eye - before.eye), (1.0 / span) * (after.target - before.target)};
}

// Cubic Hermite between p0 and p1 with slopes m0 and m1 scaled to the segment, at u in [0, 1].
TVec3 Hermite(const TVec3& p0, const TVec3& m0, const TVec3& p1, const TVec3& m1, double u) {
    const double u2 = u * u;
    const double u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 +
           (u3 - u2) * m1;
}

} // namespace

TCameraKey TCameraPath::At(double seconds) const {
    if (seconds <= keys_.front().seconds) {
        return keys_.front();
    }
    if (seconds >= keys_.back().seconds) {
        return keys_.back();
    }
    // keys_[i] <= seconds < keys_[i + 1], with at least two keys.
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                       [](double s, const TCameraKey& k) { return s < k.seconds; });
    const size_t i = static_cast<size_t>(next - keys_.begin()) - 1;
    const TCameraKey& a = keys_[i];
    const TCameraKey& b = keys_[i + 1];
    const double span = b.seconds - a.seconds;
    const double u = (seconds - a.seconds) / span;
    const TSlope ma = Tangent(keys_, i);
    const TSlope mb = Tangent(keys_, i + 1);
    return {seconds, Hermite(a.eye, span * ma.eye, b.eye, span * mb.eye, u),
            Hermite(a.target, span * ma.target, b.target, span * mb.target, u)};
}

} // namespace stagehand
