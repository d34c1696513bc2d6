/*
 * Checks the vector and colour helpers against results worked out by hand, with one test each for
 * colour scaling, normalising and plain arithmetic.
 */
#include "plugins/meshvault/vectors.h"

#include <gtest/gtest.h>

namespace {

TEST(Vectors, ColorFromRgbScalesBytesAndSetsFullAlpha) {
    EXPECT_EQ(ColorFromRGB(TRGBBytes{255, 255, 255}), (TColor4f{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(ColorFromRGB(TRGBBytes{0, 0, 0}), (TColor4f{0.0f, 0.0f, 0.0f, 1.0f}));
    const TColor4f c = ColorFromRGB(TRGBBytes{200, 100, 1});
    EXPECT_FLOAT_EQ(c.red, 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.green, 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.blue, 1.0f / 255.0f);
}

TEST(Vectors, NormalizeReturnsLengthAndLeavesZeroAlone) {
    // 9 + 16 = 25, so the length is 5 and the components divide to 0.6 and -0.8.
    TVector3 v{3.0f, 0.0f, -4.0f};
    EXPECT_FLOAT_EQ(VectorNormalize(v), 5.0f);
    EXPECT_EQ(v, (TVector3{0.6f, 0.0f, -0.8f}));

    TVector3 zero;
    // A zero vector has no direction: dividing by its length would give NaN, so it must stay as it
    // is.
    EXPECT_EQ(VectorNormalize(zero), 0.0f);
    EXPECT_EQ(zero, TVector3{});
}

TEST(Vectors, ArithmeticComponentByComponent) {
    const TVector3 a{1.0f, 2.0f, 3.0f};
    const TVector3 b{4.0f, -5.0f, 6.0f};
    EXPECT_EQ(VectorAdd(a, b), (TVector3{5.0f, -3.0f, 9.0f}));
    EXPECT_EQ(VectorSub(a, b), (TVector3{-3.0f, 7.0f, -3.0f}));
    EXPECT_EQ(VectorDivide(b, -2.0f), (TVector3{-2.0f, 2.5f, -3.0f}));
    // (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4)
    EXPECT_EQ(VectorCross(a, b), (TVector3{27.0f, 6.0f, -13.0f}));
    // 4 + 9 + 36 = 49, whose root is 7.
    EXPECT_FLOAT_EQ(VectorLength(TVector3{2.0f, 3.0f, 6.0f}), 7.0f);
    TVector3 c = a;
    VectorClear(c);
    EXPECT_EQ(c, TVector3{});
}

} // namespace
