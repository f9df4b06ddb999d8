/*
 * Checks applyVelocityCurve, which maps a position in [0, 1] through a curve amount in [-1, 1].
 * Full curves use the fifth power and half curves the third. Amounts under 0.0001 in size leave
 * the position alone, out-of-range inputs are clamped, and both ends stay fixed.
 */
#include "VelocityCurve.h"

#include <gtest/gtest.h>

using corvane::applyVelocityCurve;

TEST (VelocityCurve, FullCurvesRaiseOrLowerTheMiddleByTheFifthPower)
{
    // 0.96875 is 1 - 0.5^5 = 1 - 1/32, and the 0.03125 below is 0.5^5. These floats are exact, so
    // EXPECT_EQ can compare them directly.
    EXPECT_EQ (applyVelocityCurve (0.5f, 1.0f), 0.96875f);
    EXPECT_EQ (applyVelocityCurve (0.5f, -1.0f), 0.03125f);

    // Half a curve gives the power 3.
    EXPECT_EQ (applyVelocityCurve (0.5f, 0.5f), 0.875f);
    // 0.125 is 0.5^3, and the 0.875 above is 1 - 0.5^3.
    EXPECT_EQ (applyVelocityCurve (0.5f, -0.5f), 0.125f);
}

TEST (VelocityCurve, CurvesBelowOneTenThousandthLeaveThePositionUnchanged)
{
    for (float c : { 0.0f, 0.00009f, -0.00009f })
        for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 1.0f })
            EXPECT_EQ (applyVelocityCurve (x, c), x) << "c " << c << " x " << x;

    // Just above the dead zone the shape applies.
    EXPECT_NE (applyVelocityCurve (0.5f, 0.0001f), 0.5f);
}

TEST (VelocityCurve, InputsOutsideTheirRangesAreClamped)
{
    EXPECT_EQ (applyVelocityCurve (1.7f, 0.0f), 1.0f);
    EXPECT_EQ (applyVelocityCurve (-0.3f, 0.0f), 0.0f);
    // Curve amounts past plus or minus 1 behave as plus or minus 1.
    EXPECT_EQ (applyVelocityCurve (0.5f, 3.0f), applyVelocityCurve (0.5f, 1.0f));
    EXPECT_EQ (applyVelocityCurve (0.5f, -3.0f), applyVelocityCurve (0.5f, -1.0f));

    // The ends stay fixed for every curve.
    for (float c : { -1.0f, -0.3f, 0.3f, 1.0f })
    {
        EXPECT_EQ (applyVelocityCurve (0.0f, c), 0.0f);
        EXPECT_EQ (applyVelocityCurve (1.0f, c), 1.0f);
    }
}
