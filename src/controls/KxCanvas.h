#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxComponent.h"

/** A rectangle whose picture the engine draws: each paint asks the engine's record for an image
    and draws it at the canvas's origin, one image pixel per canvas unit. At double resolution the
    component holds twice the size and position and is shown at half scale, so the engine's image
    has twice the pixels per side. Mouse events go to the engine.

    Threads: painting (and so the engine's image request) runs on the message thread. Size and
    position from another thread are queued, as for every control; repaints may come from any
    thread. */
class KxCanvas : public juce::Component,
                 public KxComponent
{
public:
    explicit KxCanvas (KxCore* core);
    ~KxCanvas() override;

    /** Stores the flag and sets the scale to 0.5 (on) or 1; bounds do not change. */
    void SetDoubleResolution (bool on);
    bool IsDoubleResolution() const noexcept { return doubleResolution; }

    /** The size the engine gave, doubled in the bounds at double resolution. */
    void SetSize (int width, int height) override;
    /** The position the engine gave, doubled in the bounds at double resolution. */
    void SetPosition (int x, int y) override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override { ForwardMouseMove (e); }
    void mouseDrag (const juce::MouseEvent& e) override { ForwardMouseDrag (e); }
    void mouseExit (const juce::MouseEvent& e) override { ForwardMouseExit (e); }
    void mouseDown (const juce::MouseEvent& e) override { ForwardMouseDown (e); }
    void mouseUp (const juce::MouseEvent& e) override { ForwardMouseUp (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { ForwardMouseDoubleClick (e); }

private:
    bool doubleResolution = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KxCanvas)
    JUCE_DECLARE_NON_COPYABLE (KxCanvas)
};
