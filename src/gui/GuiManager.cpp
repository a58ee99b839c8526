#include "GuiManager.h"

#include "KxContainer.h"
#include "core/KxCore.h"
#include "presets/PresetManager.h"

GuiManager::GuiManager (KxCore& owner) : core (owner)
{
    setSize (defaultWidth, defaultHeight);
}

GuiManager::~GuiManager()
{
    stopTimer();
    cancelPendingUpdate();
}

void GuiManager::Initialise()
{
    container = std::make_unique<KxContainer> (core);
    addAndMakeVisible (*container);
    presetManager = std::make_unique<PresetManager> (core, *this);
    resized();

    // The audio thread only raises flags (posting a message would allocate there);
    // this timer turns them into the asynchronous update on the message thread.
    startTimer (25);
}

void GuiManager::OnShutDown()
{
    stopTimer();
    cancelPendingUpdate();

    if (container != nullptr)
        container->UnloadModule();
}

void GuiManager::OnModuleLoaded()
{
    // A state that arrived before the engine is applied now.
    if (failedState.isValid())
    {
        const auto state = failedState;
        failedState = {};
        LoadPluginStateFromValueTree (state);
    }
}

void GuiManager::NotifyMidiReceived() noexcept
{
    midiReceived = true;
}

void GuiManager::RequestProgramChange (int program) noexcept
{
    if (presetManager == nullptr || presetManager->GetNumPresetsInList() == 0)
        return;

    pendingProgram = program;
    programChangePending = true;
}

void GuiManager::timerCallback()
{
    if (midiReceived.load() || programChangePending.load())
        handleAsyncUpdate();
}

void GuiManager::handleAsyncUpdate()
{
    midiReceived = false;

    if (programChangePending.exchange (false))
        juce::Logger::writeToLog ("Program change " + juce::String (pendingProgram.load()));
}

void GuiManager::SaveStandaloneSession() {}

void GuiManager::SavePluginStateToValueTree (juce::ValueTree& state)
{
    if (presetManager == nullptr)
        return;

    juce::ValueTree pt ("pt");
    presetManager->WritePresetToValueTree (pt, presetManager->currentPreset, false, false, false);
    state.appendChild (pt, nullptr);
}

void GuiManager::LoadPluginStateFromValueTree (const juce::ValueTree& state)
{
    if (core.module == nullptr)
    {
        failedState = state;
        return;
    }

    if (! state.isValid() || presetManager == nullptr)
        return;

    const auto pt = state.getChildWithName ("pt");

    if (pt.isValid())
        presetManager->LoadPreset (pt, false);
}

void GuiManager::UpdateToolbarItems() {}

void GuiManager::SetStartupError (const juce::String& title, const juce::String& text)
{
    startupErrorTitle = title;
    startupErrorText = text;
}

void GuiManager::resized()
{
    if (container != nullptr)
        container->setBounds (getLocalBounds());
}

void GuiManager::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202428));

    if (core.module == nullptr)
    {
        g.setColour (juce::Colours::white);
        g.setFont (16.0f);
        g.drawFittedText (startupErrorText.isNotEmpty() ? startupErrorText : juce::String ("No engine loaded."),
                          getLocalBounds().reduced (20), juce::Justification::centred, 4);
    }
}
