// Camera arithmetic: the look-at matrix, the orbiting eye, paths through keys.
#include "camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace stagehand;

// `m` (column-major) applied to the point p.
TVec3 Apply(const TMatrix& m, const TVec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void ExpectNear(const TVec3& got, const TVec3& want, double tolerance = 1e-5) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

double Distance(const TVec3& a, const TVec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// A view puts the eye at the origin and the target straight ahead down -z, keeps lengths, and
// keeps +y pointing up the picture (a point above the eye lands at y >= 0, x = 0 in view space).
TEST(LookAtTest, EyeAtOriginTargetAheadUpStaysUp) {
    struct Case {
        TVec3 eye, target;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -1}}, {{1, 2, 3}, {4, 0, -5}}, {{-6, 1, 2}, {6.75, 6.75, 6.75}},
        {{0, 0, 10}, {0, 0, 0}}, {{5, 0, 0}, {0, 0, 0}},  {{0, 3, 8}, {0, 2.9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        const TMatrix m = LookAt(c.eye, c.target);
        ExpectNear(Apply(m, c.eye), {0, 0, 0});
        ExpectNear(Apply(m, c.target), {0, 0, -Distance(c.eye, c.target)}, 1e-4);
        const TVec3 above = Apply(m, {c.eye.x, c.eye.y + 1, c.eye.z});
        EXPECT_NEAR(above.x, 0, 1e-5);
        EXPECT_GT(above.y, 0);
        const TVec3 unit = Apply(m, {c.eye.x + 1, c.eye.y, c.eye.z});
        EXPECT_NEAR(Distance(unit, {0, 0, 0}), 1, 1e-5);
    }
}

// Where +y gives no side direction the view is still a proper one.
TEST(LookAtTest, StraightDownUpAndOntoTheTarget) {
    // Down: -z is the top of the picture, +x stays right.
    TMatrix m = LookAt({2, 10, 0}, {2, 0, 0});
    ExpectNear(Apply(m, {2, 0, 0}), {0, 0, -10});
    ExpectNear(Apply(m, {2, 10, -1}), {0, 1, 0});
    ExpectNear(Apply(m, {3, 10, 0}), {1, 0, 0});
    // Up: +z is the top of the picture.
    m = LookAt({0, 0, 0}, {0, 5, 0});
    ExpectNear(Apply(m, {0, 5, 0}), {0, 0, -5});
    ExpectNear(Apply(m, {0, 0, 1}), {0, 1, 0});
    ExpectNear(Apply(m, {1, 0, 0}), {1, 0, 0});
    // Onto the target: the usual view, moved to the eye.
    m = LookAt({1, 2, 3}, {1, 2, 3});
    ExpectNear(Apply(m, {1, 2, 2}), {0, 0, -1});
    ExpectNear(Apply(m, {2, 3, 3}), {1, 1, 0});
    for (const float v : m) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(OrbitTest, StartsOnPlusZAndGoesRoundOncePerTurn) {
    const TVec3 centre{1, 2, 3};
    ExpectNear(OrbitEye(centre, 4, 0.5, 8000, 0), {1, 2.5, 7});
    ExpectNear(OrbitEye(centre, 4, 0.5, 8000, 2000), {5, 2.5, 3});
    ExpectNear(OrbitEye(centre, 4, 0.5, 8000, 4000), {1, 2.5, -1});
    ExpectNear(OrbitEye(centre, 4, 0.5, 8000, 8000), {1, 2.5, 7});
    ExpectNear(OrbitEye(centre, 4, 0.5, -8000, 2000), {-3, 2.5, 3}); // the other way
    // An hour and a quarter turn later the angle is still exact.
    ExpectNear(OrbitEye(centre, 4, 0.5, 8000, 3600000 + 2000), {5, 2.5, 3});
    EXPECT_DOUBLE_EQ(TurnDegrees(1000, 250), 90);
    EXPECT_DOUBLE_EQ(TurnDegrees(1000, -250), -90);
    EXPECT_DOUBLE_EQ(TurnDegrees(-1000, 250), -90);
    EXPECT_DOUBLE_EQ(TurnDegrees(1000, 1e12 + 500), 180);
}

TCameraKey Key(double seconds, double x) {
    return {seconds, {x, 2 * x, -x}, {x + 1, 0, 3 * x}};
}

// Keys come in any order, sort by time, and a key at a time already held replaces it.
TEST(CameraPathTest, KeysSortAndReplace) {
    TCameraPath path;
    for (const double t : {4.0, 0.0, 2.0, 1.0}) {
        path.AddKey(Key(t, t));
    }
    path.AddKey(Key(2.0, 7.0));
    ASSERT_EQ(path.Keys().size(), 4u);
    EXPECT_EQ(path.Keys()[0].seconds, 0);
    EXPECT_EQ(path.Keys()[1].seconds, 1);
    EXPECT_EQ(path.Keys()[2].seconds, 2);
    EXPECT_EQ(path.Keys()[2].eye, Key(2, 7).eye);
    EXPECT_EQ(path.Keys()[3].seconds, 4);
}

// The curve passes through every key, holds the first and last outside them, and between
// evenly spaced keys is the textbook Catmull-Rom curve: halfway from P1 to P2 it is
// (-P0 + 9 P1 + 9 P2 - P3) / 16.
TEST(CameraPathTest, ThroughTheKeysHeldAtTheEnds) {
    TCameraPath path;
    const double xs[] = {0, 1, 4, 2, 6};
    for (int i = 0; i < 5; ++i) {
        path.AddKey(Key(10 + 2 * i, xs[i]));
    }
    for (int i = 0; i < 5; ++i) {
        const TCameraKey at = path.At(10 + 2 * i);
        EXPECT_EQ(at.eye, Key(0, xs[i]).eye) << i;
        EXPECT_EQ(at.target, Key(0, xs[i]).target) << i;
    }
    for (const double t : {-5.0, 0.0, 9.999}) {
        EXPECT_EQ(path.At(t).eye, Key(0, 0).eye) << t;
    }
    for (const double t : {18.001, 30.0, 1e9}) {
        EXPECT_EQ(path.At(t).eye, Key(0, 6).eye) << t;
    }
    const double mid = (-xs[0] + 9 * xs[1] + 9 * xs[2] - xs[3]) / 16; // between keys 1 and 2
    ExpectNear(path.At(13).eye, Key(0, mid).eye, 1e-12);
    ExpectNear(path.At(13).target, Key(0, mid).target, 1e-12);
    // The first segment, as if the first key stood twice.
    const double first = (-xs[0] + 9 * xs[0] + 9 * xs[1] - xs[2]) / 16;
    ExpectNear(path.At(11).eye, Key(0, first).eye, 1e-12);
    // One key: held for ever.
    TCameraPath one;
    one.AddKey(Key(3, 5));
    EXPECT_EQ(one.At(-1).eye, Key(0, 5).eye);
    EXPECT_EQ(one.At(99).eye, Key(0, 5).eye);
}

// With keys unevenly spaced in time the camera still moves smoothly: its speed just before a
// key equals its speed just after it.
TEST(CameraPathTest, SpeedIsContinuousThroughUnevenKeys) {
    TCameraPath path;
    path.AddKey(Key(0, 0));
    path.AddKey(Key(1, 3));
    path.AddKey(Key(5, 4));
    path.AddKey(Key(6, 10));
    const double h = 1e-5;
    for (const double t : {1.0, 5.0}) {
        const double before = (path.At(t).eye.x - path.At(t - h).eye.x) / h;
        const double after = (path.At(t + h).eye.x - path.At(t).eye.x) / h;
        EXPECT_NEAR(before, after, 1e-3) << t;
        EXPECT_GT(std::fabs(before), 0.1) << "moving through the key at " << t;
    }
}

} // namespace
