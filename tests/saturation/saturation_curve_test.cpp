// The curve table and the per-sample shaping, tested directly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kindra.h"
#include "kindra_reference.h"
#include "saturation_curve.h"

using saturation::curveTable;
using saturation::kCurveSize;
using saturation::kNumShapes;

// Checks the precomputed curves and the shaping built on them, first through the free functions
// and then through an effect object that picks its curve from its parameters. A separate reference
// model supplies expected samples in both parts and is compared exactly, so even a change in float
// rounding can fail a case. The free functions follow one order: take a shape's curve, compute the
// normaliser once for a depth, then shape each sample with both.
TEST(SaturationCurve, TableHoldsTheThreeFormulas) {
    const saturation::CurveTable& t = curveTable();
    EXPECT_EQ(&t, &curveTable()) << "one table for the whole library";
    for (int shape = 0; shape < kNumShapes; ++shape) {
        EXPECT_EQ(t.curve[shape][0], 1.0f);
        for (int k = 0; k < kCurveSize; ++k)
            ASSERT_EQ(t.curve[shape][k], kindra_reference::curveEntry(shape, k)) << shape << " " << k;
        // Never rising (near 0 the Tape entries round to 1 in float).
        for (int k = 1; k < kCurveSize; ++k)
            ASSERT_LE(t.curve[shape][k], t.curve[shape][k - 1]) << "falls: " << shape << " " << k;
        EXPECT_LT(t.curve[shape][kCurveSize - 1], 0.12f) << shape;
    }
    // Entry 512 (x = 1/4): Dist 1/3, Valve 1/3, Tape 1/2.
    EXPECT_FLOAT_EQ(t.curve[0][512], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(t.curve[1][512], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(t.curve[2][512], 0.5f);
}

// The close pairs bracket the two switches, one between 0.3448 and 0.3449, the other between
// 0.6896 and 0.6897. Values above 1 stay on index 2, while negative values and NaN give 0, so the
// result can always index the three curves.
TEST(SaturationCurve, ShapeIndexThresholds) {
    const struct {
        float value;
        int index;
    } cases[] = {{0.0f, 0},  {0.3448f, 0}, {0.3449f, 1}, {0.6896f, 1}, {0.6897f, 2},
                 {1.0f, 2},  {1.0345f, 2}, {1.04f, 2},   {50.0f, 2},   {-0.5f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(saturation::shapeIndex(c.value), c.index) << c.value;
}

TEST(SaturationCurve, NormaliserStaysInsideTheTable) {
    const float* curve = curveTable().curve[2];
    EXPECT_EQ(saturation::normaliser(curve, 0.0f), curve[0]);
    // Depth selects entry depth * 512, so 0.25 reads entry 128 and 1.0 reads entry 512.
    EXPECT_EQ(saturation::normaliser(curve, 0.25f), curve[128]);
    EXPECT_EQ(saturation::normaliser(curve, 1.0f), curve[512]);
    // Depths out of range take the nearest end: -3 reads entry 0, and 100, which would ask for
    // entry 51200, reads the last one.
    EXPECT_EQ(saturation::normaliser(curve, -3.0f), curve[0]);
    EXPECT_EQ(saturation::normaliser(curve, 100.0f), curve[kCurveSize - 1]);
}

TEST(SaturationCurve, ShapeMatchesTheModelAndIsOdd) {
    const float depths[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f};
    for (int shape = 0; shape < kNumShapes; ++shape) {
        const float* curve = curveTable().curve[shape];
        for (float d : depths) {
            const float n = saturation::normaliser(curve, d);
            // Inputs run from 0 to 4. The curve position is held from about |x| = 1 / d, so depth
            // 0.5 passes the clamp near 2, while depth 0.1 would need about 10 and stays below it.
            for (int j = 0; j <= 400; ++j) {
                const float x = j * 0.01f;
                const float y = saturation::shape(x, d, curve, n);
                ASSERT_EQ(y, kindra_reference::fuzz(x, d, shape)) << shape << " " << d << " " << x;
                // At x = 0 this still holds, because -0.0f and 0.0f compare equal.
                ASSERT_EQ(saturation::shape(-x, d, curve, n), -y);
            }
        }
    }
}

// Past the position clamp (|x| > 510.99 / (511 d)) the curve value is held,
// so the output grows linearly with the input again.
TEST(SaturationCurve, LinearBeyondTheClamp) {
    for (int shape = 0; shape < kNumShapes; ++shape) {
        const float* curve = curveTable().curve[shape];
        const float n = saturation::normaliser(curve, 1.0f);
        // At depth 1 the clamp starts just under 1, so 2 and 4 both use the same held curve value
        // and only the input's factor of 2 remains.
        const float y2 = saturation::shape(2.0f, 1.0f, curve, n);
        const float y4 = saturation::shape(4.0f, 1.0f, curve, n);
        EXPECT_FLOAT_EQ(y4, 2.0f * y2) << shape;
        // At full depth an input of 1 comes out at about half its size.
        EXPECT_NEAR(saturation::shape(1.0f, 1.0f, curve, n), 0.5f, 0.01f) << shape;
    }
}

// At depth 0 the normaliser is entry 0, which is exactly 1, so no curve colours the result.
// Halving these floats is exact, hence EXPECT_EQ even for 1e-20.
TEST(SaturationCurve, DepthZeroHalves) {
    for (int shape = 0; shape < kNumShapes; ++shape) {
        const float* curve = curveTable().curve[shape];
        const float n = saturation::normaliser(curve, 0.0f);
        for (float x : {-7.0f, -1.0f, -0.3f, 0.0f, 1e-20f, 0.3f, 1.0f, 7.0f})
            EXPECT_EQ(saturation::shape(x, 0.0f, curve, n), 0.5f * x) << shape << " " << x;
    }
}

// A NaN or infinite input must still give a valid table position. The sample itself is not
// replaced, so NaN comes out as NaN and infinity stays infinite.
TEST(SaturationCurve, NanPositionIsHeldInsideTheCurve) {
    const float* curve = curveTable().curve[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(saturation::shape(nan, 1.0f, curve, saturation::normaliser(curve, 1.0f))));
    EXPECT_TRUE(std::isinf(saturation::shape(std::numeric_limits<float>::infinity(), 0.5f, curve,
                                             saturation::normaliser(curve, 0.5f))));
}

// Fuzz on the effect object uses the current Type and Depth.
TEST(KindraEffect, FuzzFollowsTypeAndDepth) {
    Kindra k(nullptr);
    ASSERT_FALSE(k.constructionFailed());
    const struct {
        float type, depth;
        int shape;
    } cases[] = {{0.1f, 1.0f, 0}, {0.5f, 0.3f, 1}, {0.9f, 0.25f, 2}, {1.0f, 0.0f, 2}};
    // One object runs through all the cases, so a curve or normaliser left over from the previous
    // setting would show up as a wrong sample.
    for (const auto& c : cases) {
        k.setParameter(Kindra::kType, c.type);
        k.setParameter(Kindra::kDepth, c.depth);
        for (float x : {-2.0f, -0.4f, 0.05f, 0.8f, 1.9f})
            EXPECT_EQ(k.Fuzz(x), kindra_reference::fuzz(x, c.depth, c.shape)) << c.type << " " << x;
    }
}

// Called directly (no host clamp), a Type value above 1.0345 keeps the last
// curve and the display names it.
TEST(KindraEffect, TypeBeyondTheTableStaysOnTape) {
    Kindra k(nullptr);
    k.setParameter(Kindra::kDepth, 1.0f);
    k.setParameter(Kindra::kType, 1.2f);
    EXPECT_EQ(k.Fuzz(0.7f), kindra_reference::fuzz(0.7f, 1.0f, 2));
    char text[256] = {};
    k.getParameterDisplay(Kindra::kType, text);
    EXPECT_STREQ(text, "Tape      ");
    // The parameter reads back as 1.2, so the limit applies where the curve is chosen and not to
    // the stored value.
    EXPECT_FLOAT_EQ(k.getParameter(Kindra::kType), 1.2f);
}

TEST(KindraEffect, UnknownIndexLeavesTheBufferUntouched) {
    Kindra k(nullptr);
    // All three calls share this buffer, so the single check at the end catches a write by any of
    // them.
    char text[16] = "untouched";
    k.getParameterName(4, text);
    k.getParameterLabel(-1, text);
    k.getParameterDisplay(4, text);
    EXPECT_STREQ(text, "untouched");
}
