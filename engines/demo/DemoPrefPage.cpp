#include "DemoPrefPage.h"

#include <cstring>

namespace
{
// The tab badge: a speaker, grey when idle and lilac when hovered or pressed.
const char* const idleIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
    "<circle cx='14.5' cy='14.5' r='13.5' fill='#79797a'/>"
    "<path d='M8 12 H11 L16 8 V21 L11 17 H8 Z' fill='#282828'/>"
    "<path d='M19 11 Q22 14.5 19 18' fill='none' stroke='#282828' stroke-width='1.6'/></svg>";
const char* const litIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
    "<circle cx='14.5' cy='14.5' r='13.5' fill='#a188b9'/>"
    "<path d='M8 12 H11 L16 8 V21 L11 17 H8 Z' fill='#ffffff'/>"
    "<path d='M19 11 Q22 14.5 19 18' fill='none' stroke='#ffffff' stroke-width='1.6'/></svg>";
}

DemoPrefPage::DemoPrefPage (std::atomic<double>& v) : volume (v), followed (v.load())
{
    setName (title);
    caption.setJustificationType (juce::Justification::centredRight);
    caption.setBounds (16, 16, 120, 24);
    addAndMakeVisible (caption);

    slider.setName (volumeSliderName);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (followed, juce::dontSendNotification);
    slider.setBounds (144, 16, 240, 24);
    slider.addListener (this);
    addAndMakeVisible (slider);

    setSize (450, 200);
}

DemoPrefPage::~DemoPrefPage()
{
    slider.removeListener (this);
}

void DemoPrefPage::Follow()
{
    // Only a change made elsewhere moves the slider: an edit the host handed over is still on
    // its way to the listener (its notification is asynchronous) and must not be taken back.
    const double now = volume.load();

    if (now == followed)
        return;

    followed = now;
    slider.setValue (now, juce::dontSendNotification);
}

const void* DemoPrefPage::GetIconData (int which)
{
    return which == 0 ? idleIcon : litIcon;
}

int DemoPrefPage::GetIconDataSize (int which)
{
    return (int) std::strlen (which == 0 ? idleIcon : litIcon);
}

void DemoPrefPage::sliderValueChanged (juce::Slider*)
{
    followed = slider.getValue();
    volume.store (followed);
}
