#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tooltip window of the process; the first instance's core owns it and it serves the
    components of every instance. Controls that show their value as a bubble get no text tip: the
    window hands them to their editor root's hover tracking instead. Message thread only. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    ModifiedTooltipWindow() : juce::TooltipWindow (nullptr, 700) {}

    juce::String getTipFor (juce::Component& component) override;
};
