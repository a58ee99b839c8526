#include "core/KxpluginAudioProcessor.h"
#include "core/StartProduct.h"

// The entry every deliverable uses: JUCE's VST3, VST2 and standalone wrappers call it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The start-up builds the editor root and other components. A host may create the
    // processor on a thread of its own while JUCE's message thread runs in the background
    // (VST3 on Linux before the host attaches its run loop): hold the message thread still.
    std::unique_ptr<juce::MessageManagerLock> messageLock;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        messageLock = std::make_unique<juce::MessageManagerLock>();

    auto* processor = new KxpluginAudioProcessor();
    StartProduct (*processor);
    return processor;
}
