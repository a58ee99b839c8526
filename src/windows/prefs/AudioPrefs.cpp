#include "AudioPrefs.h"

#include "PrefPageParts.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"

AudioPrefs::AudioPrefs (juce::AudioDeviceManager* manager, KxCore* owner) : deviceManager (manager), core (owner)
{
    jassert (deviceManager != nullptr);

    // Where no device opened, no type is current and the selector would show an empty type box
    // and no devices. The first type this build has becomes current (not stored as a choice), so
    // its devices are listed to choose from.
    const auto& types = deviceManager->getAvailableDeviceTypes();

    if (deviceManager->getCurrentAudioDeviceType().isEmpty() && ! types.isEmpty())
        deviceManager->setCurrentAudioDeviceType (types.getFirst()->getTypeName(), false);

    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 0, 0, 2, 2, true, false, true, false);
    viewport.setViewedComponent (selector.get(), false);
    addAndMakeVisible (viewport);
    deviceManager->addChangeListener (this);
}

AudioPrefs::~AudioPrefs()
{
    deviceManager->removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
    selector.reset();
}

void AudioPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PrefPageParts::pageColour));
}

void AudioPrefs::resized()
{
    viewport.setBounds (getLocalBounds());
    selector->setBounds (getLocalBounds());
}

void AudioPrefs::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager the start-up registered with the instance: the same one, unless it went.
    auto* manager = core != nullptr ? core->deviceManager : nullptr;

    if (manager == nullptr)
        return;

    if (auto state = manager->createStateXml())
        KxPrefs::GetInstance()->SetAudioDeviceSettings (std::move (state));
}
