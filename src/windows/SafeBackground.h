#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The grey that dims the editor behind modal dialogs; it covers the editor as its topmost child
    and swallows the clicks meant for it. Message thread only. */
class SafeBackground : public juce::Component
{
public:
    SafeBackground() = default;

    /** The opacity of the grey; repaints the whole background. */
    void SetDimAlpha (float newAlpha);
    float GetDimAlpha() const noexcept { return alpha; }

    void paint (juce::Graphics& g) override;

private:
    float alpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE (SafeBackground)
};
