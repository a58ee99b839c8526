// The host's saved state handed to an instance without an engine: it keeps the state and hands
// it back when the project is saved.
#include "FuzzSupport.h"
#include "core/KxpluginAudioProcessor.h"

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
    return 0;
}
