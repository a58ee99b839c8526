// The reader of the store's JSON replies refuses what JUCE's parser cannot take safely: nesting
// deep enough to exhaust the stack, integers too long for 64 bits, exponents too long for an int,
// a minus that JUCE would take for a digit, objects of so many members or key names that JUCE's
// parser takes minutes, whichever quotes its strings use.
#include <gtest/gtest.h>

#include "online/StoreReply.h"

TEST (StoreReplyTest, RepliesTheParserCanTakeAreReadOthersRefused)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    // One object of n members, named apart (or n objects of one member each, named apart); n
    // objects of one member, all of one name.
    const auto keyed = [] (int n, bool objectEach) {
        juce::MemoryOutputStream text;
        text << (objectEach ? "[" : "{");
        for (int i = 0; i < n; ++i)
            text << (i > 0 ? "," : "") << (objectEach ? "{" : "") << "\"k" << i << "\":0" << (objectEach ? "}" : "");
        return text.toString() + (objectEach ? "]" : "}");
    };
    const auto members = [&] (int n) { return keyed (n, false); };
    const auto names = [&] (int n) { return keyed (n, true); };
    const auto objects = [] (int n) { return "[" + juce::String::repeatedString ("{\"id\":7},", n - 1) + "{\"id\":7}]"; };

    struct Case
    {
        juce::String text;
        bool read;
    };

    const Case cases[] = {
        { "{\"data\":[{\"id\":7093}],\"meta\":{\"current_page\":1,\"last_page\":3}}", true },
        { nested (StoreReply::maxNesting), true },
        { nested (StoreReply::maxNesting + 1), false },
        { "{\"a\":\"" + nested (1000) + "\"}", true },            // brackets inside a string
        { "{\"a\":\"\\\"" + nested (1000) + "\"}", true },        // after an escaped quote
        { "[123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[-1234567890123456789]", false },
        { "[0.12345678901234567890123]", true },
        { "[1.5e+12345678]", true },
        { "[1e+123456789]", false },
        { "[1E-0000000001]", false },
        { "[\"12345678901234567890123\"]", true },
        // JUCE's parser reads whatever follows a minus (and blanks) as a digit.
        { "[-x123456789012345678]", false },
        { "{\"a\": -\"1\"}", false },
        { "[1, -]", false },
        { "[--1]", false },
        { "[-7, - 8, 1e-5, \"-x\"]", true },
        { "not json", false },
        // JUCE's parser reads single-quoted strings as values; a double quote inside one opens
        // nothing, and a single quote inside a double-quoted string opens nothing either.
        { "['\"', " + nested (200000) + "]", false },
        { "['\"', " + nested (StoreReply::maxNesting) + "]", false },
        { "['\"', 1234567890123456789]", false },
        { "['\"', 1e+123456789]", false },
        { "['\"', -x123456789012345678]", false },
        { "['\"', -1234567890123456789]", false },
        { "['\\'\"', 1234567890123456789]", false },       // after an escaped single quote
        { "['" + nested (1000) + "', '\\'" + nested (1000) + "']", true },
        { "[\"'\", 1234567890123456789]", false },
        { "[\"'\", " + nested (StoreReply::maxNesting - 1) + "]", true },
        // Members: per object, in all, and distinct key names, counted outside strings only.
        { members (StoreReply::maxMembersPerObject), true },
        { members (StoreReply::maxMembersPerObject + 1), false },
        { "[" + members (StoreReply::maxMembersPerObject) + "," + members (StoreReply::maxMembersPerObject) + "]", true },
        { "{\"a\":{\"b\":1}," + members (StoreReply::maxMembersPerObject).substring (1), false },   // the nested member counts apart
        { "{\"a\":{\"b\":1},\"c\":" + members (StoreReply::maxMembersPerObject - 1) + "}", true },
        { "{\"a\":\"" + juce::String::repeatedString (":", StoreReply::maxMembersPerObject + 1) + "\"}", true },
        { "{\"a\":'\"" + juce::String::repeatedString (":", StoreReply::maxMembersPerObject + 1) + "'}", true },
        { names (StoreReply::maxKeyNames), true },
        { names (StoreReply::maxKeyNames + 1), false },
    };

    // Members in all: read by the check alone, as JUCE's parser takes long on a million objects.
    EXPECT_FALSE (StoreReply::HasTooManyMembers (objects (StoreReply::maxMembers)));
    EXPECT_TRUE (StoreReply::HasTooManyMembers (objects (StoreReply::maxMembers + 1)));

    for (const auto& c : cases)
    {
        juce::var reply;
        EXPECT_EQ (StoreReply::ParseJson (c.text, reply), c.read) << c.text.substring (0, 60);

        if (! c.read)
            EXPECT_TRUE (reply.isVoid());
    }
}
