#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <memory>

class KxpluginAudioProcessor;

/** Turns the processor into an application: creates it as a standalone instance, opens the
    saved audio and MIDI devices and lets a player drive it from the device callback. */
class KxStandalonePluginHolder : public juce::AudioIODeviceCallback,
                                 private juce::Timer,
                                 private juce::Value::Listener
{
public:
    KxStandalonePluginHolder();
    ~KxStandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();
    /** The player lets go of the processor; the audio thread stops calling it. */
    void stopPlaying() { player.setProcessor (nullptr); }

    /** Whether an audio device opened at start-up; without one the application runs silent. */
    bool HasAudioDevice() const noexcept { return audioOpened; }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;

    /** The one line the run log gets when no audio device opens. */
    static constexpr const char* noAudioDeviceLine = "No audio device could be opened; running without sound";

private:
    // The roles the JUCE holder has; not used by this program.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    void timerCallback() override {}
    void valueChanged (juce::Value&) override {}

    juce::AudioProcessorPlayer player;
    bool audioOpened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxStandalonePluginHolder)
};

/** Opens the devices saved in the settings (the defaults when none or when they fail) and starts
    the player; true when an audio device is open. */
bool InitStandaloneAudio (juce::AudioProcessor& processor, juce::AudioDeviceManager& deviceManager,
                          juce::AudioProcessorPlayer& player);
void ShutDownStandaloneAudio (juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& player);
