#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/KxComponent.h"

/** The scrollbar's own look: a filled track and a rounded thumb that lightens under the mouse,
    never shorter than 8 pixels. */
class KxScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KxScrollbarLookAndFeel();

    /** Negative sizes count as 0. */
    void SetThumbCornerSize (float size) { thumbCornerSize = juce::jmax (0.0f, size); }
    float GetThumbCornerSize() const noexcept { return thumbCornerSize; }

    /** The thumb colour drawn while the mouse is over the scrollbar: each of red, green and blue
        a fifth of the way toward white, alpha kept. */
    static juce::Colour HoverThumbColour (juce::Colour thumb);

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return minimumThumbSize; }

    static constexpr int minimumThumbSize = 8;

private:
    float thumbCornerSize = 4.0f;
};

/** The engine's scrollbar. It holds no value: when the user moves the thumb, the engine's record
    gets the new start of the visible range in its scroll position and a ScrollbarMoved
    notification; nothing goes to host automation or undo. Ranges set by the engine never notify.
    It always hides while its visible range covers the whole total range or is empty.

    Message thread only (the host operations carry calls from other threads there). */
class KxScrollbar : public juce::ScrollBar,
                    public KxComponent,
                    private juce::ScrollBar::Listener
{
public:
    explicit KxScrollbar (KxCore* core, bool vertical = true);
    ~KxScrollbar() override;

    //==============================================================================
    // The engine's settings; integer arguments as the contract passes them.

    /** The total range; a maximum below the minimum gives an empty range at the minimum. The
        visible range is constrained into it. */
    void SetRangeLimits (int minimum, int maximum);
    /** The visible range keeps its start and gets that length (negative counts as 0), constrained
        to the total range. */
    void SetThumbSize (int size);
    void SetStepSize (int step);
    /** Moves the visible range to that start, keeping its length, constrained to the total range. */
    void SetPosition (int start);
    /** Colours and corner size show at the next repaint. */
    void SetThumbColour (juce::Colour colour);
    void SetBackgroundColour (juce::Colour colour);
    void SetThumbCornerSize (double size);

    KxScrollbarLookAndFeel& GetLook() noexcept { return look; }

    //==============================================================================
    // KxComponent.
    juce::String GetTypeName() const override { return "scrollbar"; }
    void LoadSkinImages (ControlSkin&) override {}
    bool InterceptsMouseClicks() const override { return true; }
    void UnloadAndDelete() override;

    //==============================================================================
    // juce::ScrollBar, each passing the event on to the engine after handling it.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    /** The framework's later, merged notice of a user's move. */
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    KxScrollbarLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE (KxScrollbar)
};
