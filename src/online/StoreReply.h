#pragma once

#include <juce_core/juce_core.h>

/** Reading the JSON replies of the store server. */
namespace StoreReply
{
    /** Deepest nesting of arrays and objects read; JUCE's parser recurses once per level. */
    constexpr int maxNesting = 256;

    /** Longest integer part of a number read; JUCE's parser overflows a 64-bit integer on more. */
    constexpr int maxIntegerDigits = 18;
    /** Longest exponent read; JUCE's number reader overflows an int on more. */
    constexpr int maxExponentDigits = 8;

    /** Most members of one object read: JUCE's parser looks every new key up among the object's
        members, so an object's cost grows with the square of its size. */
    constexpr int maxMembersPerObject = 512;
    /** Most members of all objects of a reply read. */
    constexpr int maxMembers = 1000000;
    /** Most distinct key names of a reply read: JUCE keeps every key name in one sorted pool, so
        each new name costs a move of every name pooled before it. */
    constexpr int maxKeyNames = 4096;

    /** Parses a reply body. False, with out void, when the text is not JSON, nests deeper than
        maxNesting, holds more members or key names than maxMembersPerObject, maxMembers and
        maxKeyNames allow, a number whose integer part or exponent is longer than JUCE's number
        readers can take (maxIntegerDigits, maxExponentDigits) or a minus without a digit; the text
        is checked before JUCE's parser sees it. */
    bool ParseJson (const juce::String& text, juce::var& out);

    /** Whether a number outside strings has an integer part or an exponent too long for JUCE. */
    bool HasOverlongInteger (const juce::String& text);

    /** Whether a minus sign outside strings is followed (past blanks) by anything but a digit,
        which JUCE's parser would read as a digit. */
    bool HasMinusWithoutDigit (const juce::String& text);

    /** A parsed reply as text for the run log, with the values of e-mail, token, password,
        secret and similar keys (at any depth) replaced by "<redacted>", cut at maxLogChars. */
    juce::String TextForLog (const juce::var& reply);
    constexpr int maxLogChars = 65536;

    /** Whether a key names a value that never goes to the log. */
    bool IsSecretKey (const juce::String& key);

    /** Whether an object outside strings has more members than maxMembersPerObject, all objects
        together more than maxMembers, or the keys more distinct names than maxKeyNames. */
    bool HasTooManyMembers (const juce::String& text);

    /** The deepest nesting of arrays and objects outside strings, or -1 when it passes limit. */
    int MeasureNesting (const juce::String& text, int limit);
}
