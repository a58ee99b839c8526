#pragma once

#include <juce_core/juce_core.h>

/** Reading the JSON replies of the store server. */
namespace StoreReply
{
    /** Deepest nesting of arrays and objects read; JUCE's parser recurses once per level. */
    constexpr int maxNesting = 256;

    /** Parses a reply body. False, with out void, when the text is not JSON or nests deeper
        than maxNesting; the text is checked before JUCE's parser sees it. */
    bool ParseJson (const juce::String& text, juce::var& out);

    /** The deepest nesting of arrays and objects outside strings, or -1 when it passes limit. */
    int MeasureNesting (const juce::String& text, int limit);
}
