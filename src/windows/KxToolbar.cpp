#include "KxToolbar.h"

KxToolbar::KxToolbar (KxCore& owner) : core (owner)
{
    setName ("toolbar");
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
