/*
 * Joins a framework scrollbar to the engine in both directions. The engine's settings for range,
 * thumb size and position go in with notifications off, so they cannot come back as user moves. A
 * move by the user arrives through the listener callback, which records the new start and then
 * dispatches it to the module. Colours and corner size are kept in the look, which the scrollbar
 * uses from construction until its destructor detaches it.
 */
#include "KxScrollbar.h"

#include <cmath>
#include <limits>

#include "KxModule.h"
#include "KxModuleOpcode.h"

//==============================================================================
KxScrollbarLookAndFeel::KxScrollbarLookAndFeel()
{
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7a7a7a));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff141414));
}

juce::Colour KxScrollbarLookAndFeel::HoverThumbColour (juce::Colour thumb)
{
    // The distance to 255 shrinks to four fifths: 122 becomes 255 - 133 * 0.8 = 148.6, cut to 148,
    // and 255 stays 255.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * 0.8); };
    return juce::Colour (lighten (thumb.getRed()), lighten (thumb.getGreen()), lighten (thumb.getBlue()), thumb.getAlpha());
}

void KxScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                            bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    const auto background = bar.findColour (juce::ScrollBar::backgroundColourId);

    // A fully transparent track lets the panel show through.
    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (x, y, width, height);
    }

    auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                          : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    // One pixel comes off each side, so a thumb of the minimum length 8 is drawn 6 pixels long.
    thumb = thumb.reduced (1);

    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

    if (mouseOver)
        colour = HoverThumbColour (colour);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb.toFloat(), thumbCornerSize);
}

//==============================================================================
KxScrollbar::KxScrollbar (KxCore* owner, bool vertical)
    : juce::ScrollBar (vertical), KxComponent (owner, this)
{
    setLookAndFeel (&look);
    addListener (this);
    ApplyInterceptsMouseClicks();
}

KxScrollbar::~KxScrollbar()
{
    // Comes first, while the whole object still exists for an engine thread that may be using it.
    RetireFromEngineThreads();
    removeListener (this);
    // The look is a member and is destroyed before the ScrollBar base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void KxScrollbar::UnloadAndDelete()
{
    UnloadSkin();
    // Destroy comes last, since nothing of the object may be used after it.
    Destroy (this);
}

//==============================================================================
void KxScrollbar::SetRangeLimits (int minimum, int maximum)
{
    // The range's own rule: an end below the start gives an empty range at the start.
    setRangeLimits (juce::Range<double> ((double) minimum, (double) maximum), juce::dontSendNotification);
}

void KxScrollbar::SetThumbSize (int size)
{
    // A visible range of 10 to 30 becomes 10 to 15 for a size of 5, and empty at 10 for a size of
    // -5, if the total range allows it.
    const double start = getCurrentRangeStart();
    setCurrentRange (juce::Range<double> (start, start + (double) juce::jmax (0, size)), juce::dontSendNotification);
}

void KxScrollbar::SetStepSize (int step)
{
    setSingleStepSize ((double) step);
}

void KxScrollbar::SetPosition (int start)
{
    setCurrentRangeStart ((double) start, juce::dontSendNotification);
}

void KxScrollbar::SetThumbColour (juce::Colour colour)
{
    // The colour goes into the look, not onto the scrollbar itself. Drawing asks the scrollbar,
    // which falls back to its look as long as it has no colour of its own.
    look.setColour (juce::ScrollBar::thumbColourId, colour);
}

void KxScrollbar::SetBackgroundColour (juce::Colour colour)
{
    look.setColour (juce::ScrollBar::backgroundColourId, colour);
}

void KxScrollbar::SetThumbCornerSize (double size)
{
    look.SetThumbCornerSize ((float) size);
}

//==============================================================================
void KxScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Without a module control there is no record to update and nobody to notify.
    if (moduleControl == nullptr)
        return;

    // The total range comes from 32-bit limits, so the start fits; truncated toward zero.
    const auto start = (juce::int32) juce::jlimit ((double) std::numeric_limits<juce::int32>::min(),
                                                   (double) std::numeric_limits<juce::int32>::max(), std::trunc (newRangeStart));
    // Stored before the dispatch, so a handler that reads the scroll position finds the same start
    // that it receives as an argument.
    moduleControl->kind.scrollPosition = start;
    // The object has to live across the dispatch, which it does as a named local; an unnamed
    // temporary would end before the next statement.
    const EngineCall call (*this);
    moduleControl->Dispatch (KxModuleOpcode::ScrollbarMoved, 0.0, start, 0, 0, nullptr);
}

//==============================================================================
void KxScrollbar::mouseMove (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseMove (e);
    ForwardMouseMove (e);
}

void KxScrollbar::mouseDrag (const juce::MouseEvent& e)
{
    // The framework delivers its move notice asynchronously, so the engine hears of this drag
    // before it gets the start that the drag produced.
    juce::ScrollBar::mouseDrag (e);
    ForwardMouseDrag (e);
}

void KxScrollbar::mouseExit (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseExit (e);
    ForwardMouseExit (e);
}

void KxScrollbar::mouseDown (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseDown (e);
    ForwardMouseDown (e);
}

void KxScrollbar::mouseUp (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseUp (e);
    ForwardMouseUp (e);
}

void KxScrollbar::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::ScrollBar::mouseDoubleClick (e);
    ForwardMouseDoubleClick (e);
}
