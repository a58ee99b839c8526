/*
 * Checks that numbers in text are read correctly, above all when the exponent has more digits than
 * an int can hold.
 */
#include "core/StateValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (StateValues, ReadDoubleReadsLikeJuceAndSurvivesExponentsOfManyDigits)
{
    const auto inf = std::numeric_limits<double>::infinity();

    // Too large an exponent gives infinity with the number's sign, too small a one gives 0.
    // Leading zeros do not count, so the long row ending in 2 is 100.
    const struct { const char* text; double expected; } cases[] = {
        { "  12.5xyz", 12.5 },
        { "-3e2", -300.0 },
        { "+1E-3", 0.001 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1e", 1.0 },
        { "1e00000000000000000000002", 100.0 },
        { "1e99999999999", inf },
        { "-1e+99999999999999999999", -inf },
        { "1e-99999999999", 0.0 },
        { "7.25e-2147483649", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ReadDouble (c.text), c.expected);
    }

    EXPECT_TRUE (std::isnan (ReadDouble ("nan")));
}

TEST (StateValues, ANumberTextOfAHugeExponentIsNoIntAndTheShortFormKeepsTheRest)
{
    EXPECT_FALSE (ToIntWithin (juce::var ("4e99999999999"), 0, 10).has_value());
    EXPECT_EQ (ToIntWithin (juce::var ("4e0000000000000000"), 0, 10), 4);

    const juce::String plain ("1.5e12 rest");
    EXPECT_EQ (WithShortExponent (plain), plain);
    // The shortened exponent is still far outside the range of a double, so the value read stays
    // the same.
    EXPECT_EQ (WithShortExponent ("1.5e-1234567 rest"), "1.5e-99999 rest");
}
