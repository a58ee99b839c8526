/*
 * Turns loosely typed state values into numbers, ints and text, keeping no state. Text goes
 * through WithShortExponent before JUCE parses it. ToIntWithin builds on ToNumber, so numeric text
 * and real numbers meet the same range check.
 */
#include "StateValues.h"

#include <cmath>

juce::String WithShortExponent (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto skipDigits = [&p] { while (p.isDigit()) ++p; };

    p = p.findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    skipDigits();

    if (*p == '.')
    {
        ++p;
        skipDigits();
    }

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    // Leading zeros don't count towards the limit: 1e0000007 comes back unchanged.
    while (*p == '0')
        ++p;

    const auto digits = p;
    skipDigits();

    // Far beyond any double's exponent, yet far from int's limit once JUCE adds its own shifts.
    constexpr int longest = 5;

    if (p.getAddress() - digits.getAddress() <= longest)
        return text;

    // The sign stays in the first part, so 1e-1234567 becomes 1e-99999, still tiny.
    return juce::String (text.getCharPointer(), digits) + juce::String ("99999") + juce::String (p);
}

double ReadDouble (const juce::String& text)
{
    return WithShortExponent (text).getDoubleValue();
}

double ToNumber (const juce::var& value)
{
    return value.isString() ? ReadDouble (value.toString()) : (double) value;
}

std::optional<int> ToIntWithin (const juce::var& value, int lowest, int highest)
{
    const double number = ToNumber (value);

    // Tested before truncation: -0.5 fails a lowest of 0, and the cast only sees values an int
    // holds.
    if (! std::isfinite (number) || number < (double) lowest || number > (double) highest)
        return std::nullopt;

    return (int) number;
}

juce::String ToText (const juce::var& value)
{
    return value.isDouble() ? juce::String ((double) value) : value.toString();
}
