#pragma once

#include <juce_core/juce_core.h>

namespace DemoEnvelopeArtwork
{
/** The resource tree (binary ValueTree) with the envelope's handle skin added. */
juce::MemoryBlock Add (const juce::MemoryBlock& rez);
}
