#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KxpluginAudioProcessor;

/** The plug-in editor: a frame around the instance's editor root, which outlives it. */
class KxpluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor);
    ~KxpluginAudioProcessorEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    KxpluginAudioProcessor& owner;

    JUCE_DECLARE_NON_COPYABLE (KxpluginAudioProcessorEditor)
};
