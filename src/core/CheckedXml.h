#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** JUCE's XML reader recurses once per nesting level, expands the entities a document type
    declares (recursively, and from files it names) and keeps parsing past some errors, so XML
    from outside is checked before it sees the text. Accepted is the plain form JUCE writes:
    elements with ASCII names and quoted attributes, text, comments, CDATA, processing
    instructions outside the root element and the five named or numeric character references,
    nested at most maxXmlDepth deep. Anything else (a document type, other entities, stray '<') is refused. */
constexpr int maxXmlDepth = 128;

/** Empty when the text may be parsed, otherwise why not. */
juce::String CheckXmlText (const juce::String& text);

/** JUCE's parseXML on text that passed CheckXmlText; null otherwise (with the reason in
    error when given) or when the text is no XML document. */
std::unique_ptr<juce::XmlElement> ParseCheckedXml (const juce::String& text, juce::String* error = nullptr);
