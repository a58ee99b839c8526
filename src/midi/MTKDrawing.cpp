/*
 * Paints the window's custom widgets: the slider bars, the strip above the piano keys, and the
 * scroll bar. Each paint derives its geometry afresh from the component's size and the current
 * slider value, key mapping or thumb position, so a change shows only after a repaint. One colour
 * marks the slider value, the mapped key range and the thumb alike.
 */
#include "MTKDrawing.h"

#include "KxKeyboard.h"

namespace
{
const juce::Colour barColour (0xff896aa8);

// The system's substitute for the window's typeface is wider than a white key at this height:
// the octave names are squeezed rather than cut to an ellipsis.
constexpr float minimumLabelScale = 0.05f;
}

//==============================================================================
YellowSlider::YellowSlider (const juce::String& componentName, bool isBipolar)
    : juce::Slider (componentName), bipolar (isBipolar)
{
}

void YellowSlider::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int W = juce::jmax (0, w - 4), H = juce::jmax (0, h - 4);

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (2, 2, W, H);

    const double span = getMaximum() - getMinimum();
    // A slider with an empty range counts as being at its minimum, which avoids dividing by zero.
    const double p = span != 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    juce::Rectangle<int> bar;

    if (! bipolar)
    {
        // Even at the minimum one column shows where the bar starts.
        int width = juce::jmin (W, (int) (W * p));
        bar = { 2, 2, width == 0 ? 1 : width, H };
    }
    else
    {
        const int centre = W / 2;

        if (p >= 0.5)
        {
            // With W = 100 the centre column is x = 52. At p = 0.75 the bar covers 52 to 77; at p
            // = 0.25 the other branch starts it at 27 with width 26, ending at 53.
            const int width = (int) ((p - 0.5) * W);
            bar = { centre + 2, 2, width == 0 ? 1 : width, H };
        }
        else
        {
            // Always includes the centre column.
            const int length = (int) ((0.5 - p) * W);
            bar = { centre - length + 2, 2, length + 1, H };
        }
    }

    g.setColour (barColour);
    g.fillRect (bar);
    g.setColour (juce::Colour (0xff282828));
    g.drawRect (0, 0, w, h, 2);
}

//==============================================================================
SpecialMTKFrame::SpecialMTKFrame (KxKeyboard& k, const juce::Font& f) : keyboard (&k), font (f)
{
}

void SpecialMTKFrame::paint (juce::Graphics& g)
{
    // The strip is whatever height lies above the keyboard, so moving the keyboard down makes it
    // taller.
    const int S = keyboard->getY();
    const int F = getWidth();

    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xffa7a4a4));
    g.fillRect (0, 0, F, S);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRect (0, 0, F, S, 1);

    auto& keys = keyboard->GetKeyboard();
    const auto& offsets = keys.getKeyPressNotes();
    // The seeds sit at opposite ends so that real offsets replace them. Offsets 0 to 16 at octave
    // 5 would mark notes 60 to 76.
    int lowest = 128, highest = 0;

    for (const int offset : offsets)
    {
        lowest = juce::jmin (lowest, offset);
        highest = juce::jmax (highest, offset);
    }

    const int octave = keys.getKeyPressBaseOctave();
    // Key positions are used without conversion, so the bar lines up only while the keys share the
    // frame's left edge.
    const auto low = keys.getRectangleForKey (lowest + octave * 12);
    const auto high = keys.getRectangleForKey (highest + octave * 12);

    if (high.getRight() > low.getX())
    {
        g.setColour (barColour);
        g.fillRect (juce::Rectangle<float> (low.getX(), 0.0f, high.getRight() - low.getX(), (float) S));
    }

    g.setOpacity (1.0f);
    g.setFont (font);
    g.setColour (juce::Colours::black);

    for (int note = 0; note < 128; note += 12)
    {
        const float x = keys.getKeyStartPosition (note);

        // A C that starts outside the frame gets no label. Note 0 reads C-1, note 60 C4 and note
        // 120 C9.
        if (x >= 0.0f && x < (float) F)
            g.drawFittedText ("C" + juce::String (note / 12 - 1),
                              juce::Rectangle<int> ((int) x + 2, 0, juce::jmax (0, (int) keys.getKeyWidth() - 4), juce::jmax (0, S)),
                              juce::Justification::centred, 1, minimumLabelScale);
    }
}

//==============================================================================
void MTKScrollbarLF::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool)
{
}

void MTKScrollbarLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool, int thumbStart,
                                    int thumbSize, bool, bool)
{
    const int w = bar.getWidth(), h = bar.getHeight();

    g.setColour (juce::Colour (0xff282828));
    g.fillRect (0, 0, w, h);

    juce::Rectangle<int> track (2, 2, juce::jmax (0, w - 4), juce::jmax (0, h - 4));
    g.setColour (juce::Colour (0xff060606));
    g.fillRect (track);

    auto thumb = track;
    // Trims the track to the thumb, treating thumbStart as a horizontal offset. With w = 204,
    // start 50 and size 60, cutting 48 on the left and 92 on the right leaves 50 to 110. The
    // limits keep the thumb inside the track.
    thumb.removeFromLeft (juce::jlimit (0, thumb.getWidth(), thumbStart - 2));
    thumb.removeFromRight (juce::jlimit (0, thumb.getWidth(), w - (thumbStart + thumbSize + 2)));
    g.setColour (barColour);
    g.fillRect (thumb);
}
