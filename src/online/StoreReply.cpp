#include "StoreReply.h"

#include <limits>

int StoreReply::MeasureNesting (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return -1;

            deepest = juce::jmax (deepest, depth);
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return deepest;
}

bool StoreReply::HasOverlongInteger (const juce::String& text)
{
    bool inString = false, escaped = false;
    juce::juce_wchar before = 0, beforeThat = 0;   // the two characters before the current run
    int run = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c >= '0' && c <= '9')
        {
            // Fractions may be long; integer parts overflow a 64-bit integer, exponents an int.
            const bool exponent = before == 'e' || before == 'E'
                               || ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E'));
            const int limit = before == '.' ? std::numeric_limits<int>::max() : exponent ? maxExponentDigits : maxIntegerDigits;

            if (++run > limit)
                return true;

            continue;
        }
        else if (c == '"')
        {
            inString = true;
        }

        run = 0;
        beforeThat = before;
        before = c;
    }

    return false;
}

bool StoreReply::ParseJson (const juce::String& text, juce::var& out)
{
    out = juce::var();

    if (MeasureNesting (text, maxNesting) < 0 || HasOverlongInteger (text))
        return false;

    return juce::JSON::parse (text, out).wasOk();
}
