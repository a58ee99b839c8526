#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Values of trees that came from outside (a host's saved state, a preset): a number may arrive
// as text, as a double far beyond int or as NaN, and converting such a double straight to int,
// or writing a NaN double as text through JUCE's var, is undefined.

/** The leading number of the text as JUCE's getDoubleValue reads it (0 when there is none), but
    with an exponent of many digits taken as a large one: JUCE's reader overflows an int there. */
double ReadDouble (const juce::String& text);

/** The text with the exponent of its leading number cut to a few digits (the same object when it
    had none longer), so JUCE's own readers can be handed it. */
juce::String WithShortExponent (const juce::String& text);

/** The value as a number: a text is read as one; NaN and infinities come through. */
double ToNumber (const juce::var& value);

/** The value as an int when it is a finite number within [lowest, highest] (truncated). */
std::optional<int> ToIntWithin (const juce::var& value, int lowest, int highest);

/** The value as text, without JUCE's int conversion of doubles. */
juce::String ToText (const juce::var& value);
