/*
 * Builds the processor, connects it to the audio and MIDI devices through a player and takes it
 * all apart again. The player gets the processor after the devices are opened, and at the end the
 * devices close before the processor is deleted. The core borrows a plain pointer to the device
 * manager, set in InitStandaloneAudio and cleared in deletePlugin.
 */
#include "KxStandalonePluginHolder.h"

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/StartProduct.h"

KxStandalonePluginHolder::KxStandalonePluginHolder()
{
    // Called from a constructor, so this class's own version runs even if a derived class
    // overrides it; the same holds for deletePlugin in the destructor.
    createPlugin();

    if (processor != nullptr)
        audioOpened = InitStandaloneAudio (*processor, deviceManager, player);
}

KxStandalonePluginHolder::~KxStandalonePluginHolder()
{
    if (processor != nullptr)
        ShutDownStandaloneAudio (deviceManager, player);

    deletePlugin();
}

void KxStandalonePluginHolder::createPlugin()
{
    // The processor's constructor picks this type up; it is set back afterwards so that a
    // processor made later is not taken for a standalone one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto created = std::make_unique<KxpluginAudioProcessor>();
    StartProduct (*created);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // On a repeated call the old processor goes only when the new one is ready.
    deletePlugin();
    processor = std::move (created);
    processor->disableNonMainBuses();
    // Until a device reports its own.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void KxStandalonePluginHolder::deletePlugin()
{
    player.setProcessor (nullptr);

    if (processor != nullptr)
        if (auto* core = processor->GetCore())
            core->deviceManager = nullptr;

    processor = nullptr;
}

//==============================================================================
bool InitStandaloneAudio (juce::AudioProcessor& processor, juce::AudioDeviceManager& deviceManager,
                          juce::AudioProcessorPlayer& player)
{
    deviceManager.addAudioCallback (&player);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    const auto* input = processor.getBus (true, 0);
    const auto* output = processor.getBus (false, 0);
    const int ins = input != nullptr ? input->getNumberOfChannels() : 0;
    const int outs = output != nullptr ? output->getNumberOfChannels() : 0;

    auto* prefs = KxPrefs::GetInstanceIfExists();
    const auto* saved = prefs != nullptr ? prefs->GetStoredAudioDeviceSettings() : nullptr;
    // The last argument lets the manager fall back to a default device when the saved one fails.
    // An error is just logged here; whether a device is open decides the result below.
    const auto error = deviceManager.initialise (ins, outs, saved, true);
    juce::Logger::writeToLog ("Audio/MIDI init result: " + error);

    // Anything but a device set-up counts as none, as it does for the device manager.
    if (saved == nullptr || ! saved->hasTagName ("DEVICESETUP"))
        for (const auto& device : juce::MidiInput::getAvailableDevices())
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);

    if (auto* ours = dynamic_cast<KxpluginAudioProcessor*> (&processor))
        if (auto* core = ours->GetCore())
            core->deviceManager = &deviceManager;

    // From here the audio thread may call the processor, so the core has been given its device
    // manager by now.
    player.setProcessor (&processor);
    juce::Logger::writeToLog ("Standalone audio init");

    const auto setup = deviceManager.getAudioDeviceSetup();
    juce::Logger::writeToLog ("Output device = " + setup.outputDeviceName + " buffer size = " + juce::String (setup.bufferSize)
                              + " sample rate = " + juce::String (setup.sampleRate));
    juce::Logger::writeToLog ("Input device = " + setup.inputDeviceName);

    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return true;

    juce::Logger::writeToLog (KxStandalonePluginHolder::noAudioDeviceLine);
    return false;
}

// Undoes InitStandaloneAudio except for the player's processor and the core's pointer, which
// deletePlugin clears.
void ShutDownStandaloneAudio (juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& player)
{
    deviceManager.removeMidiInputDeviceCallback ({}, &player);

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        deviceManager.setMidiInputDeviceEnabled (device.identifier, false);

    deviceManager.removeAudioCallback (&player);
    deviceManager.closeAudioDevice();
}
