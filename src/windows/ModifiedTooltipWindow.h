#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tooltip window of the process; the first instance's core owns it. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    ModifiedTooltipWindow() : juce::TooltipWindow (nullptr, 700) {}
};
