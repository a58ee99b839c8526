#include "StateValues.h"

#include <cmath>

double ToNumber (const juce::var& value)
{
    return value.isString() ? value.toString().getDoubleValue() : (double) value;
}

std::optional<int> ToIntWithin (const juce::var& value, int lowest, int highest)
{
    const double number = ToNumber (value);

    if (! std::isfinite (number) || number < (double) lowest || number > (double) highest)
        return std::nullopt;

    return (int) number;
}

juce::String ToText (const juce::var& value)
{
    return value.isDouble() ? juce::String ((double) value) : value.toString();
}
