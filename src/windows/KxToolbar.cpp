#include "KxToolbar.h"

MIDIButton::MIDIButton()
{
    setName ("MIDI Learn");
}

void MIDIButton::FlashLed (int)
{
    ++flashes;
    repaint();
}

KxToolbar::KxToolbar (KxCore& owner) : core (owner)
{
    setName ("toolbar");
    addChildComponent (midiButton);
}

void KxToolbar::ShowUpdateButton (bool show)
{
    if (show != showingUpdateButton)
    {
        showingUpdateButton = show;
        repaint();
    }
}

void KxToolbar::RemoveGenericItems()
{
    nextGenericItemId = firstGenericItemId;
}

int KxToolbar::TakeGenericItemId()
{
    return nextGenericItemId <= lastGenericItemId ? nextGenericItemId++ : -1;
}

juce::Component* KxToolbar::FindItem (int itemId)
{
    return itemId == midiLearnItemId ? &midiButton : nullptr;
}

void KxToolbar::CreateDefaultItems() {}

void KxToolbar::UpdateItems()
{
    repaint();
}

void KxToolbar::ShowMPEButton (bool show)
{
    showingMPEButton = show;
}

void KxToolbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2f33));
    g.setColour (juce::Colour (0xff15181a));
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
}
