#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class KxCore;

/** The "Audio/MIDI" page of the application: the device selector of the plug-in holder's device
    manager (one stereo output pair, no inputs, the MIDI inputs). Every change the manager
    announces is kept as "audioDeviceSettings", from which the next start opens the same devices.
    Not a PrefPage: the panel's refresh and closing calls do not reach it. Message thread only. */
class AudioPrefs : public juce::Component,
                   public juce::ChangeListener
{
public:
    AudioPrefs (juce::AudioDeviceManager* deviceManager, KxCore* core);
    ~AudioPrefs() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::AudioDeviceManager* deviceManager;
    juce::Viewport viewport;
    KxCore* core;

    JUCE_DECLARE_NON_COPYABLE (AudioPrefs)
};
