#pragma once

#include <juce_graphics/juce_graphics.h>

/** Font families asked for by name (the look and feel's "Arial", an engine's label fonts) that
    this machine does not have. JUCE's own font list matches names exactly and draws nothing for
    a missing family, so the name is replaced by the family the system's font configuration
    would substitute.

    This is the one place that knows how the system substitutes fonts. Safe on any thread. */
namespace FontSubstitution
{
/** The installed family to draw a request for this family with: the name itself when it is
    installed or one of JUCE's placeholders (such as "<Sans-Serif>"), else the system's
    substitute when that is installed, else the placeholder for the default sans-serif font. */
juce::String InstalledFamilyFor (const juce::String& family);
}
