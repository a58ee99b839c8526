// The check in front of JUCE's XML reader: the plain XML JUCE writes passes and parses as JUCE
// parses it; what would make the reader recurse without end or read files is refused.
#include "core/CheckedXml.h"

#include <gtest/gtest.h>

namespace
{
// Nested (2) gives <a><a></a></a>. The tags are balanced, so the depth, which includes the
// outermost element, is the only thing that could be wrong with the text.
juce::String Nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
}

TEST (CheckedXml, ThePlainFormJuceWritesIsParsedAsJuceParsesIt)
{
    juce::XmlElement written ("PROPERTIES");
    auto* value = written.createNewChildElement ("VALUE");
    value->setAttribute ("name", "activeTheme");
    value->setAttribute ("val", juce::String::fromUTF8 ("<\"Nacht\" & 'Tag'> \xe2\x98\xbe\n\t"));
    written.createNewChildElement ("VALUE")->addChildElement (new juce::XmlElement ("DEVICESETUP"));
    written.createNewChildElement ("TEXT")->addTextElement ("a & b < c");

    // The depth case sits exactly on the limit. Tags inside comments, CDATA sections and
    // processing instructions must not count as nesting. The last two texts pass the check
    // although they hold no element, because judging that is left to the parser.
    const juce::String cases[] = {
        written.toString(),
        "<?xml version=\"1.0\"?>\n<!-- a comment <a><a> --><svg a='1' b = \"2\"><![CDATA[<<<&&&]]><g/>&#65;&#x42;&amp;&lt;&gt;&quot;&apos;</svg>",
        "<?pi <a><a> ?><r/><?after?>",
        Nested (maxXmlDepth),
        "no XML at all",
        "",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 80));
        EXPECT_EQ (CheckXmlText (text), "");

        const auto ours = ParseCheckedXml (text);
        const auto juces = juce::parseXML (text);
        // Both readers must agree on whether there is a document at all, and the assertion ends
        // the test before a null on one side could be dereferenced.
        ASSERT_EQ (ours != nullptr, juces != nullptr);

        if (ours != nullptr)
        {
            // With false as the second argument the attributes must also come in the same order.
            EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false));
        }
    }
}

TEST (CheckedXml, WhatJucesReaderMustNotSeeIsRefused)
{
    // The first case is one level past the depth accepted above, which pins down the limit. In the
    // case with hidden elements the next ';' lies inside an attribute of a later tag, so a search
    // for the end of the entity would swallow the start of that tag.
    const struct { const char* what; juce::String text; const char* reason; } cases[] = {
        { "nested one deeper than allowed", Nested (maxXmlDepth + 1), "nest deeper" },
        { "nested 200,000 deep", juce::String::repeatedString ("<a>", 200000), "nest deeper" },
        { "a document type", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", "document type" },
        { "an external document type", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", "document type" },
        { "an unknown entity", "<a>&e;</a>", "entity" },
        { "an entity that hides elements", "<a>&<b x=\";" + juce::String::repeatedString ("<b>", 100) + "\"/></a>", "entity" },
        { "an entity in an attribute", "<a b=\"&e;\"/>", "entity" },
        { "a numeric reference without digits", "<a>&#;</a>", "entity" },
        { "a numeric reference too long", "<a>&#1234567890123;</a>", "entity" },
        { "a gap after '<'", "<a>< b/></a>", "starts no tag" },
        { "a tag name that is not ASCII", juce::String::fromUTF8 ("<a\xe2\x86\x92 x=\"<b><b>\">"), "unexpected character" },
        { "an attribute without quotes", "<a b=c>", "without quotes" },
        { "an attribute without a value", "<a b>", "without a value" },
        { "'<' in an attribute value", "<a b=\"<c>\"/>", "inside an attribute" },
        { "an open comment", "<a><!-- <a>", "comment" },
        { "an open CDATA section", "<a><![CDATA[ <a>", "CDATA" },
        { "an open processing instruction", "<?xml ", "processing instruction" },
        { "a processing instruction inside an element", "<a> <?p?>text</a>", "inside an element" },
        { "an open tag at the end", "<a", "not closed" },
        { "an open attribute value", "<a b=\"c", "not closed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto why = CheckXmlText (c.text);
        EXPECT_TRUE (why.contains (c.reason)) << why;

        juce::String error;
        // The error pointer is optional, as the test above leaves it out. When given, it receives
        // exactly the text that CheckXmlText returns for the same input.
        EXPECT_EQ (ParseCheckedXml (c.text, &error), nullptr);
        EXPECT_EQ (error, why);
    }
}
