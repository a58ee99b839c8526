/*
 * Reads numbers, lengths, points, transforms and alignment words out of SVG attribute text, and
 * rewrites out-of-range numbers and dangling path endings. NextPoint takes two tokens through
 * NextNumber and turns each into a coordinate with CoordLength, which, like ParseTransform, gets
 * its values from SafeFloat. ClampNumbers works on UTF-8 bytes instead and finds its tokens with
 * NumberEnd, which follows the same number grammar as NextNumber, so a change to one must be made
 * in the other. The functions share no state; cursors and flags belong to the caller.
 */
#include "SvgSyntax.h"

#include "CheckedSvg.h"
#include "core/StateValues.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

namespace SvgSyntax
{
using juce::String;

namespace
{
bool IsDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool IsLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}

/** JUCE's parseSafeFloat. */
double SafeFloat (const String& s)
{
    // Narrowing comes before the test: 1e39 is finite as a double but infinite as a float, so it
    // gives 0.
    const auto n = (float) ReadDouble (s);
    return std::isfinite (n) ? (double) n : 0.0;
}

/** JUCE's getCoordLength: units by the last two characters, percent of the given size. */
double CoordLength (const String& s, double sizeForProportions)
{
    auto n = (float) SafeFloat (s);
    const auto len = s.length();

    // A unit is read only from three characters up, so "5%" stays 5 while "50%" of 200 gives 100
    // and "1in" gives 96. Other units, px among them, leave the number as it is.
    if (len > 2)
    {
        const auto n1 = s[len - 2];
        const auto n2 = s[len - 1];

        if (n1 == 'i' && n2 == 'n')         n *= 96.0f;
        else if (n1 == 'm' && n2 == 'm')    n *= 96.0f / 25.4f;
        else if (n1 == 'c' && n2 == 'm')    n *= 96.0f / 2.54f;
        else if (n1 == 'p' && n2 == 'c')    n *= 15.0f;
        else if (n2 == '%')                 n *= 0.01f * (float) sizeForProportions;
    }

    return n;
}

/** JUCE's parseNextNumber. */
bool NextNumber (String::CharPointerType& text, String& value, bool allowUnits)
{
    const auto isStart = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isDigit (c) || c == '-' || c == '+'; };
    auto s = text;

    while (s.isWhitespace() || *s == ',')
        ++s;

    auto start = s;

    if (isStart (*s))
        ++s;

    while (s.isDigit())
        ++s;

    if (*s == '.')
    {
        ++s;

        while (s.isDigit())
            ++s;
    }

    // The character after e must be a digit or a sign, so in "2em" the e is left to the unit
    // letters.
    if ((*s == 'e' || *s == 'E') && isStart (s[1]))
    {
        s += 2;

        while (s.isDigit())
            ++s;
    }

    if (allowUnits)
        while (s.isLetter())
            ++s;

    // On failure the cursor has still moved past blanks and commas, and value is untouched. A lone
    // sign counts as a token, so it does not fail.
    if (s == start)
    {
        text = s;
        return false;
    }

    value = String (start, s);

    while (s.isWhitespace() || *s == ',')
        ++s;

    text = s;
    return true;
}

/** JUCE's parseCoords with units allowed. */
bool NextPoint (String::CharPointerType& text, juce::Point<double>& p, double w, double h)
{
    String number;

    if (! NextNumber (text, number, true))
        return false;

    p.x = CoordLength (number, w);

    // A missing second number returns false with p.x already set and the cursor moved, so p counts
    // only on true.
    if (! NextNumber (text, number, true))
        return false;

    p.y = CoordLength (number, h);
    return true;
}

/** JUCE's parseTransform. */
juce::AffineTransform ParseTransform (String t)
{
    juce::AffineTransform result;

    while (t.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens (t.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ", ", "");
        tokens.removeEmptyStrings (true);

        float numbers[6];

        for (int i = 0; i < 6; ++i)
            numbers[i] = (float) SafeFloat (tokens[i]);

        juce::AffineTransform trans;

        // SVG lists a matrix by columns and JUCE takes it by rows: in matrix(1 0 0 1 10 20) the 10
        // and 20 land in the two translation places.
        if (t.startsWithIgnoreCase ("matrix"))
            trans = juce::AffineTransform (numbers[0], numbers[2], numbers[4], numbers[1], numbers[3], numbers[5]);
        else if (t.startsWithIgnoreCase ("translate"))
            trans = juce::AffineTransform::translation (numbers[0], numbers[1]);
        else if (t.startsWithIgnoreCase ("scale"))
            trans = juce::AffineTransform::scale (numbers[0], numbers[tokens.size() > 1 ? 1 : 0]);
        else if (t.startsWithIgnoreCase ("rotate"))
            trans = juce::AffineTransform::rotation (juce::degreesToRadians (numbers[0]), numbers[1], numbers[2]);
        else if (t.startsWithIgnoreCase ("skewX"))
            trans = juce::AffineTransform::shear (std::tan (juce::degreesToRadians (numbers[0])), 0.0f);
        else if (t.startsWithIgnoreCase ("skewY"))
            trans = juce::AffineTransform::shear (0.0f, std::tan (juce::degreesToRadians (numbers[0])));

        // The function written last acts first: for "translate(10,0) scale(2)" x = 1 becomes 2,
        // then 12. An unknown name leaves trans the identity and so changes nothing.
        result = trans.followedBy (result);
        // Without a closing bracket this gives an empty string, which ends the loop.
        t = t.fromFirstOccurrenceOf (")", false, false).trimStart();
    }

    return result;
}

/** JUCE's parsePlacementFlags. */
int PlacementFlags (const String& align)
{
    using RP = juce::RectanglePlacement;

    if (align.isEmpty())
        return 0;

    if (align.equalsIgnoreCase ("none"))
        return RP::stretchToFit;

    // An axis that names neither end is centred: "xMaxYMid slice" gives fillDestination, xRight
    // and yMid.
    return (align.containsIgnoreCase ("slice") ? RP::fillDestination : 0)
         | (align.containsIgnoreCase ("xMin") ? RP::xLeft : (align.containsIgnoreCase ("xMax") ? RP::xRight : RP::xMid))
         | (align.containsIgnoreCase ("yMin") ? RP::yTop : (align.containsIgnoreCase ("yMax") ? RP::yBottom : RP::yMid));
}

// Strips trailing blanks, commas and H or V commands: "M0 0 L5 5 H ," becomes "M0 0 L5 5" with
// cutCommand true, while "L5 5 ," loses its comma with cutCommand false.
juce::String WithoutDanglingPathTail (const String& pathData, bool& cutCommand)
{
    std::vector<juce::juce_wchar> chars;

    for (auto p = pathData.getCharPointer(); ! p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    const auto isHV = [] (juce::juce_wchar c) { return c == 'H' || c == 'h' || c == 'V' || c == 'v'; };
    auto end = chars.size();

    // Once the text ends in anything else, every failed number stops short of the end.
    while (end > 0 && (juce::CharacterFunctions::isWhitespace (chars[end - 1]) || chars[end - 1] == ',' || isHV (chars[end - 1])))
        --end;

    cutCommand = std::any_of (chars.begin() + (std::ptrdiff_t) end, chars.end(), isHV);

    if (end == chars.size())
        return pathData;

    return end == 0 ? String() : String (juce::CharPointer_UTF32 (chars.data()), end);
}

/** End of the number JUCE's reader would take at i (i when none). */
static size_t NumberEnd (const std::string& s, size_t i)
{
    const auto at = [&s] (size_t k) { return k < s.size() ? s[k] : '\0'; };
    auto j = i;

    if (IsDigit (at (j)) || at (j) == '-' || at (j) == '+')
        ++j;

    while (IsDigit (at (j)))
        ++j;

    if (at (j) == '.')
        for (++j; IsDigit (at (j)); ++j) {}

    if ((at (j) == 'e' || at (j) == 'E') && (IsDigit (at (j + 1)) || at (j + 1) == '-' || at (j + 1) == '+'))
        for (j += 2; IsDigit (at (j)); ++j) {}

    return j;
}

/** Rewrites numbers beyond the caps. Everywhere in path data and point lists (commands are
    letters); elsewhere only numbers that start a token, so names, #colours and url(#id) stay. */
String ClampNumbers (const String& text, bool everywhere, bool& changed)
{
    // From here on the text is UTF-8 bytes. Bytes of non-ASCII characters are neither digits nor
    // letters, so they are copied one at a time and the sequence stays whole.
    const auto s = text.toStdString();
    std::string out;
    out.reserve (s.size());
    size_t i = 0;

    while (i < s.size())
    {
        const char c = s[i];

        // Digits in a colour such as #1e9999 would otherwise read as a number with an exponent.
        if (! everywhere && c == '#')
        {
            for (out += s[i++]; i < s.size() && (IsLetter (s[i]) || IsDigit (s[i])); ++i)
                out += s[i];

            continue;
        }

        if (! everywhere && (IsLetter (c) || c == '_'))
        {
            const bool url = s.compare (i, 4, "url(") == 0 || s.compare (i, 4, "URL(") == 0;
            const auto end = url ? s.find (')', i) : std::string::npos;

            if (url)
            {
                const auto stop = end == std::string::npos ? s.size() : end + 1;
                out.append (s, i, stop - i);
                i = stop;
                continue;
            }

            for (; i < s.size() && (IsLetter (s[i]) || IsDigit (s[i]) || s[i] == '_'); ++i)
                out += s[i];

            continue;
        }

        if (! (IsDigit (c) || c == '-' || c == '+' || c == '.'))
        {
            out += c;
            ++i;
            continue;
        }

        const auto end = juce::jmax (i + 1, NumberEnd (s, i));
        const auto token = s.substr (i, end - i);
        i = end;

        // Letters right after a number are its units to JUCE, and digits after them start the
        // next number, so they are not read as one name here either.
        const auto copyUnits = [&]
        {
            // With everywhere set, letters are path commands and go back to the main loop.
            if (! everywhere)
                for (; i < s.size() && IsLetter (s[i]); ++i)
                    out += s[i];
        };

        if (token.find_first_of ("0123456789") == std::string::npos)
        {
            out += token;
            copyUnits();
            continue;
        }

        // An exponent of many digits is rewritten even when the value is in range, as JUCE's
        // reader would overflow on it later.
        const auto value = ReadDouble (String (token));
        const bool longExponent = WithShortExponent (String (token)) != String (token);

        if (longExponent && std::isfinite (value) && std::abs (value) <= CheckedSvg::maxSvgNumber)
        {
            out += value == 0.0 || std::abs (value) < CheckedSvg::minSvgNumber ? std::string ("0")
                                                                                : String (value).toStdString();
            changed = true;
        }
        else if (! std::isfinite (value) || std::abs (value) > CheckedSvg::maxSvgNumber)
        {
            // An infinity keeps its sign; NaN compares false with 0 and gives the positive cap.
            // The integer cast writes plain digits without an exponent.
            out += juce::String ((juce::int64) (value < 0 ? -CheckedSvg::maxSvgNumber : CheckedSvg::maxSvgNumber)).toStdString();
            changed = true;
        }
        else if (value != 0.0 && std::abs (value) < CheckedSvg::minSvgNumber)
        {
            out += "0";
            changed = true;
        }
        else
        {
            out += token;
        }

        copyUnits();
    }

    // changed is set but not cleared here, so one flag can gather several calls; coming in true,
    // it returns the rebuilt text even when nothing was altered.
    return changed ? String::fromUTF8 (out.data(), (int) out.size()) : text;
}

}
