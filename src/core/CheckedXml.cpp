/*
 * Walks XML text once from front to back and hands it to JUCE's parser only when the walk finds
 * nothing to refuse. The checker holds one moving position, the end of the text and the number of
 * open elements; each skipping method starts at the position and leaves it just past what it
 * recognised. An empty string means accepted, and the first reason found ends the walk, wherever
 * the position then stands. Close tags are counted but not matched by name, so the parser can
 * still return null for text that passed.
 */
#include "CheckedXml.h"

#include <cstring>

namespace
{
// The bytes of a non-ASCII UTF-8 character match none of these ranges, which keeps names ASCII
// only.
bool IsNameByte (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

bool IsSpaceByte (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigitByte (char c, bool hex) noexcept
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

/** Walks the UTF-8 bytes of the text (zero-terminated, as every juce::String is). */
class XmlChecker
{
public:
    XmlChecker (const char* text, size_t size) : p (text), end (text + size) {}

    juce::String Check()
    {
        while (p < end)
        {
            if (*p == '&')
            {
                if (! SkipReference())
                    return "an entity other than the five named and numeric ones";

                continue;
            }

            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (const auto why = SkipMarkup(); why.isNotEmpty())
                return why;
        }

        return {};
    }

private:
    bool StartsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        // The length is compared first, so memcmp never reads beyond the end.
        return (size_t) (end - p) >= length && std::memcmp (p, literal, length) == 0;
    }

    /** Moves past the next occurrence of the literal; false when there is none. */
    bool SkipPast (const char* literal) noexcept
    {
        const auto length = std::strlen (literal);

        for (; (size_t) (end - p) >= length; ++p)
        {
            if (std::memcmp (p, literal, length) == 0)
            {
                p += length;
                return true;
            }
        }

        return false;
    }

    // Starts at the '&'. On false the position is left somewhere inside the reference, so the
    // caller has to give up. For "&#x41;" no name matches, '#' is taken, 'x' selects hex, two
    // digits are counted and ';' ends it.
    bool SkipReference() noexcept
    {
        ++p;

        for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (StartsWith (name))
            {
                p += std::strlen (name);
                return true;
            }
        }

        if (p >= end || *p != '#')
            return false;

        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        p += hex ? 1 : 0;
        int digits = 0;

        while (p < end && IsDigitByte (*p, hex))
        {
            ++p;
            ++digits;
        }

        // "&#;" fails for having no digit, and a decimal reference fails at its thirteenth digit.
        if (digits == 0 || digits > (hex ? 8 : 12) || p >= end || *p != ';')
            return false;

        ++p;
        return true;
    }

    void SkipName() noexcept
    {
        while (p < end && IsNameByte (*p))
            ++p;
    }

    void SkipSpace() noexcept
    {
        while (p < end && IsSpaceByte (*p))
            ++p;
    }

    /** At a '<': a comment, CDATA, processing instruction, close tag or open tag. */
    juce::String SkipMarkup()
    {
        if (StartsWith ("<!--"))
            return SkipPast ("-->") ? juce::String() : "a comment is not closed";

        if (StartsWith ("<![CDATA["))
            return SkipPast ("]]>") ? juce::String() : "a CDATA section is not closed";

        // Inside an element JUCE's reader steps back over one and loops for ever.
        if (StartsWith ("<?"))
            return depth > 0 ? "a processing instruction inside an element"
                             : SkipPast ("?>") ? juce::String() : "a processing instruction is not closed";

        // Has to come after the comment and CDATA tests, because both of those begin with the same
        // two characters.
        if (StartsWith ("<!"))
            return "a document type or other declaration";

        if (StartsWith ("</"))
        {
            // Stops at zero, so a surplus close tag cannot make the depth negative and grant later
            // elements extra levels.
            depth = juce::jmax (0, depth - 1);
            return SkipPast (">") ? juce::String() : "a close tag is not closed";
        }

        ++p;

        if (p >= end || ! IsNameByte (*p))
            return "a '<' that starts no tag";

        SkipName();

        for (;;)
        {
            SkipSpace();

            if (p >= end)
                return "a tag is not closed";

            if (StartsWith ("/>"))
            {
                // The element is already complete, so the depth stays as it was.
                p += 2;
                return {};
            }

            if (*p == '>')
            {
                ++p;
                // The depth is raised before it is compared: with a limit of 128, the 128th open
                // element passes and the 129th is refused.
                return ++depth > maxXmlDepth ? "elements nest deeper than " + juce::String (maxXmlDepth) : juce::String();
            }

            if (const auto why = SkipAttribute(); why.isNotEmpty())
                return why;
        }
    }

    // The caller has skipped spaces and made sure a byte is left, so the first test may read it
    // directly. Spaces around '=' are accepted.
    juce::String SkipAttribute()
    {
        if (! IsNameByte (*p))
            return "an unexpected character in a tag";

        SkipName();
        SkipSpace();

        if (p >= end || *p != '=')
            return "an attribute without a value";

        ++p;
        SkipSpace();

        if (p >= end || (*p != '"' && *p != '\''))
            return "an attribute value without quotes";

        // Only the same kind of quote ends the value: in a="it's" the apostrophe is plain text.
        const char quote = *p++;

        while (p < end && *p != quote)
        {
            if (*p == '<')
                return "a '<' inside an attribute value";

            // SkipReference moves the position itself, past the whole reference.
            if (*p != '&')
                ++p;
            else if (! SkipReference())
                return "an entity other than the five named and numeric ones";
        }

        if (p >= end)
            return "an attribute value is not closed";

        ++p;
        return {};
    }

    const char* p;
    const char* const end;
    int depth = 0;
};
}

juce::String CheckXmlText (const juce::String& text)
{
    // The checker keeps bare pointers into the text's own storage, which outlives this temporary.
    // The byte count leaves out the closing zero.
    return XmlChecker (text.toRawUTF8(), text.getNumBytesAsUTF8()).Check();
}

std::unique_ptr<juce::XmlElement> ParseCheckedXml (const juce::String& text, juce::String* error)
{
    const auto why = CheckXmlText (text);

    // Written on acceptance too, which clears an older message. A null result with an empty error
    // therefore means the parser itself turned the text down.
    if (error != nullptr)
        *error = why;

    if (why.isNotEmpty())
        return nullptr;

    return juce::parseXML (text);
}
