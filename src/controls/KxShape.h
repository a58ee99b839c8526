#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxComponent.h"

/** A colour from the engine's four parts: only the low eight bits of each count. */
juce::Colour ColourFromParts (int red, int green, int blue, int alpha) noexcept;

/** What the passive drawing controls share: a widget that takes no clicks (nor do its children)
    until the engine turns mouse input on, then hands its mouse events to the engine's record.
    The wheel is left to the parent. They hold no value, skin or state. Message thread only. */
class KxShape : public juce::Component, public KxComponent
{
public:
    explicit KxShape (KxCore* core);
    ~KxShape() override;

    void UnloadAndDelete() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

protected:
    /** Moves, drags and exits reach the engine only while this and every parent are enabled. */
    bool IsEnabledWithParents() const;

    JUCE_DECLARE_NON_COPYABLE (KxShape)
};
