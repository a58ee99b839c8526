#include "StoreReply.h"

#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
/** Calls visit with every character outside JSON strings (their opening quotes included) and
    where it lies, until it returns false; false when it did. Strings are read as JUCE's parser
    reads them: it takes single-quoted strings too, and a string ends only at the quote that
    opened it; ended is told each one's quote and raw bytes. */
template <typename Visit, typename Ended>
bool ScanOutsideStrings (const juce::String& text, Visit&& visit, Ended&& ended)
{
    juce::juce_wchar openQuote = 0;
    bool escaped = false;
    const char* stringStart = nullptr;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (openQuote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == openQuote)
            {
                ended (openQuote, std::string_view (stringStart, (size_t) (p.getAddress() - stringStart)));
                openQuote = 0;
            }

            continue;
        }

        if (c == '"' || c == '\'')
        {
            openQuote = c;
            stringStart = p.getAddress() + 1;
        }

        if (! visit (c))
            return false;
    }

    return true;
}

template <typename Visit>
bool ForEachOutsideStrings (const juce::String& text, Visit&& visit)
{
    return ScanOutsideStrings (text, visit, [] (juce::juce_wchar, std::string_view) {});
}
}

int StoreReply::MeasureNesting (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;

    const bool withinLimit = ForEachOutsideStrings (text, [&] (juce::juce_wchar c)
    {
        if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;

            deepest = juce::jmax (deepest, depth);
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }

        return true;
    });

    return withinLimit ? deepest : -1;
}

bool StoreReply::HasOverlongInteger (const juce::String& text)
{
    juce::juce_wchar before = 0, beforeThat = 0;   // the two characters before the current run
    int run = 0;

    return ! ForEachOutsideStrings (text, [&] (juce::juce_wchar c)
    {
        if (c >= '0' && c <= '9')
        {
            // Fractions may be long; integer parts overflow a 64-bit integer, exponents an int.
            const bool exponent = before == 'e' || before == 'E'
                               || ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E'));
            const int limit = before == '.' ? std::numeric_limits<int>::max() : exponent ? maxExponentDigits : maxIntegerDigits;
            return ++run <= limit;
        }

        run = 0;
        beforeThat = before;
        before = c;
        return true;
    });
}

bool StoreReply::HasMinusWithoutDigit (const juce::String& text)
{
    bool afterMinus = false;

    return ! ForEachOutsideStrings (text, [&] (juce::juce_wchar c)
    {
        if (afterMinus && ! juce::CharacterFunctions::isWhitespace (c))
        {
            // JUCE's parser takes the character after a minus (and blanks) as a digit, whatever
            // it is, and then overflows its 64-bit integer on the digits that follow.
            if (c < '0' || c > '9')
                return false;

            afterMinus = false;
        }

        afterMinus = afterMinus || c == '-';
        return true;
    }) || afterMinus;
}

bool StoreReply::HasTooManyMembers (const juce::String& text)
{
    // Per open container whether it is an object, and its members so far; the nesting check
    // bounds how many are open.
    struct Open { bool object; int members; };
    std::vector<Open> open;
    std::unordered_set<std::string_view> names;
    std::string_view lastKey;
    int members = 0;

    // A colon in an object ends a member's key: the double-quoted string before it, counted by
    // its raw spelling, so two spellings of one name count twice, never once.
    return ! ScanOutsideStrings (text, [&] (juce::juce_wchar c)
    {
        if (c == '{' || c == '[')
        {
            open.push_back ({ c == '{', 0 });
        }
        else if ((c == '}' || c == ']') && ! open.empty())
        {
            open.pop_back();
        }
        else if (c == ':' && ! open.empty() && open.back().object)
        {
            if (++open.back().members > maxMembersPerObject || ++members > maxMembers)
                return false;

            if (names.insert (lastKey).second && (int) names.size() > maxKeyNames)
                return false;
        }

        return true;
    },
    [&] (juce::juce_wchar quote, std::string_view raw)
    {
        if (quote == '"')
            lastKey = raw;
    });
}

bool StoreReply::ParseJson (const juce::String& text, juce::var& out)
{
    out = juce::var();

    if (MeasureNesting (text, maxNesting) < 0 || HasTooManyMembers (text) || HasOverlongInteger (text)
        || HasMinusWithoutDigit (text))
        return false;

    return juce::JSON::parse (text, out).wasOk();
}

bool StoreReply::IsSecretKey (const juce::String& key)
{
    const auto k = key.toLowerCase();

    for (const auto* word : { "mail", "token", "password", "passwd", "secret", "auth", "session", "cookie", "api_key", "apikey" })
        if (k.contains (word))
            return true;

    return false;
}

namespace
{
juce::var Redacted (const juce::var& value)
{
    if (auto* list = value.getArray())
    {
        juce::Array<juce::var> copy;

        for (const auto& item : *list)
            copy.add (Redacted (item));

        return copy;
    }

    if (auto* object = value.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();

        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, StoreReply::IsSecretKey (property.name.toString())
                                                  ? juce::var ("<redacted>") : Redacted (property.value));

        return juce::var (copy);
    }

    return value;
}
}

juce::String StoreReply::TextForLog (const juce::var& reply)
{
    auto text = juce::JSON::toString (Redacted (reply), true);

    if (text.length() > maxLogChars)
        text = text.substring (0, maxLogChars) + "...";

    return text;
}
