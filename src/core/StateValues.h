#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Values of trees that came from outside (a host's saved state, a preset): a number may arrive
// as text, as a double far beyond int or as NaN, and converting such a double straight to int,
// or writing a NaN double as text through JUCE's var, is undefined.

/** The value as a number: a text is read as one; NaN and infinities come through. */
double ToNumber (const juce::var& value);

/** The value as an int when it is a finite number within [lowest, highest] (truncated). */
std::optional<int> ToIntWithin (const juce::var& value, int lowest, int highest);

/** The value as text, without JUCE's int conversion of doubles. */
juce::String ToText (const juce::var& value);
