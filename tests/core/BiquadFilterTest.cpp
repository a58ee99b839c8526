// One step of the anti-alias section: direct form I on values scaled by one fifth, feedback
// subtracted.
#include <gtest/gtest.h>

#include "core/BiquadFilter.h"

TEST (BiquadFilterStep, PassThroughAndImpulseResponse)
{
    BiquadFilter identity;
    identity.b0 = 1.0;

    for (double x : { 0.0, 1.0, -0.5, 0.123456789, 1e-12 })
        EXPECT_NEAR (identity.ProcessSample (x), x, 1e-15 * std::max (1.0, std::abs (x)));

    BiquadFilter section;
    section.b0 = section.b1 = section.b2 = 0.25;
    section.a0 = 1.0;
    section.a1 = -0.5;

    const double expected[] = { 0.25, 0.375, 0.4375, 0.21875, 0.109375, 0.0546875 };
    double input = 1.0;

    for (double y : expected)
    {
        EXPECT_NEAR (section.ProcessSample (input), y, 1e-15);
        input = 0.0;
    }

    // The history keeps the scaled values: the last output before its * 5.
    EXPECT_NEAR (section.y1, 0.0546875 * 0.2, 1e-15);
    EXPECT_EQ (section.x1, 0.0);

    // a0 is not read by the step.
    BiquadFilter withA0 = section, withoutA0 = section;
    withA0.a0 = 7.0;
    EXPECT_EQ (withA0.ProcessSample (0.3), withoutA0.ProcessSample (0.3));
}
