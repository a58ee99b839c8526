#include "KxpluginAudioProcessorEditor.h"

#include "KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"

namespace
{
GuiManager* GetEditorRoot (KxpluginAudioProcessor& processor)
{
    auto* core = processor.GetCore();
    return core != nullptr ? core->guiManager.get() : nullptr;
}
}

KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), owner (processor)
{
    if (auto* root = GetEditorRoot (owner))
    {
        addAndMakeVisible (*root);
        setSize (root->getWidth(), root->getHeight());
    }
    else
    {
        setSize (700, 450);
    }
}

KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor()
{
    // The editor root lives on in the core; only detach it.
    if (auto* root = GetEditorRoot (owner))
        removeChildComponent (root);
}

void KxpluginAudioProcessorEditor::resized()
{
    if (auto* root = GetEditorRoot (owner))
        root->setBounds (getLocalBounds());
}

void KxpluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
