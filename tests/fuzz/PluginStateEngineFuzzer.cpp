// The host's saved state handed to an instance with the demo engine bound: the patch and the
// engine's own state reach the engine.
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
KxpluginAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::Initialise();
    FuzzSupport::InstallDemoEngine();
    processor = static_cast<KxpluginAudioProcessor*> (createPluginFilter());

    if (processor->GetCore() == nullptr || processor->GetCore()->module == nullptr)
    {
        std::fprintf (stderr, "the demo engine did not bind\n");
        std::abort();
    }

    processor->prepareToPlay (44100.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    processor->setStateInformation (data, (int) size);

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    return 0;
}
