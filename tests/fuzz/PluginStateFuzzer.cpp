// The host's saved state handed to an instance without an engine: it keeps the state and hands
// it back, unchanged, when the project is saved.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/BoundedTreeReader.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
KxpluginAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::Initialise();
    processor = static_cast<KxpluginAudioProcessor*> (createPluginFilter());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    processor->setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // A state the instance took comes back as it was given.
    const auto given = ReadBoundedTree (data, size).tree;

    if (given.isValid())
    {
        juce::ValueTree expected ("failedState");
        expected.copyPropertiesAndChildrenFrom (given, nullptr);

        // Compared as bytes: a NaN property is never equal to itself as a value.
        juce::MemoryOutputStream out;
        expected.writeToStream (out);

        if (out.getMemoryBlock() != saved)
        {
            std::fprintf (stderr, "the kept state did not come back unchanged\n");
            std::abort();
        }
    }

    return 0;
}
