#include "StoreReply.h"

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

bool StoreReply::ParseJson (const juce::String& text, juce::var& out)
{
    out = juce::var();

    if (MeasureNesting (text, maxNesting) < 0)
        return false;

    return juce::JSON::parse (text, out).wasOk();
}
