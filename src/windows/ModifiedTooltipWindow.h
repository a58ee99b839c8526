#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The text-tooltip window of the process: one desktop window serves the components of every
    instance. Each processor instance's core holds a share of it, so it lives while any instance
    does, whichever closes first. Controls that show their value as a bubble get no text tip: the
    window hands them to their editor root's hover tracking instead. Message thread only. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    /** The framework's tooltip window with no parent and a 700 ms delay. */
    ModifiedTooltipWindow() : juce::TooltipWindow (nullptr, 700) {}

    /** The window of the process, made when no instance holds it. */
    static std::shared_ptr<ModifiedTooltipWindow> GetShared();
    /** The window while some instance holds it, else null. */
    static std::shared_ptr<ModifiedTooltipWindow> GetSharedIfExists();

    juce::String getTipFor (juce::Component& component) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ModifiedTooltipWindow)
};
