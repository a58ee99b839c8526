/*
 * Turns mouse gestures and typed text on a label into a tempo in beats per minute. A press stores
 * the starting tempo, a drag derives each new value from that start, and the release either opens
 * the text editor or announces the result. Typed text comes back through labelTextChanged. Both
 * routes store the value through SetTempo, which checks the range and stays silent, so the gesture
 * handlers send the change message themselves. The tempo member holds the accepted value, and the
 * label text is rebuilt from it.
 */
#include "ToolbarTempoControl.h"

#include "ToolbarArtwork.h"

#include <cstdio>

ToolbarTempoControl::ToolbarTempoControl (int itemId, const juce::String& labelText)
    : MyBorderToolbarItem (itemId, labelText), skin (this, {})
{
    addAndMakeVisible (label);
    label.addListener (this);
    label.setEditable (true, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Presses, drags and releases on the text reach the item's own handlers.
    label.addMouseListener (this, false);

    // Only the normal and hover states are loaded here, and missing artwork is skipped.
    // paintButtonArea relies on HoldsImage to cope with a state that has no picture.
    for (auto [role, state] : { std::pair (ToolbarArtwork::Role::tempoNormal, (int) SkinImageSet::normal),
                                std::pair (ToolbarArtwork::Role::tempoHover, (int) SkinImageSet::hover) })
    {
        const auto text = ToolbarArtwork::Get (itemId, role);

        if (! text.IsEmpty())
            skin.LoadFromMemory (text.data, text.size, state);
    }

    // The right half of the drawing, inset 4 pixels across and 8 down.
    const auto d = skin.GetHighQualitySize();
    // For a drawing 101 pixels wide at x 0, half is 50, so the text starts at 101 - 50 + 4 = 55
    // and is 50 - 8 = 42 wide, ending 4 pixels before the right edge. The jmax calls keep the size
    // from going negative when the artwork is tiny or absent.
    label.setBounds (d.getX() + d.getWidth() - d.getWidth() / 2 + 4, d.getY() + 8, juce::jmax (0, d.getWidth() / 2 - 8),
                     juce::jmax (0, d.getHeight() - 16));

    SetTempo (120.0f);
}

ToolbarTempoControl::~ToolbarTempoControl()
{
    label.removeMouseListener (this);
    label.removeListener (this);
}

void ToolbarTempoControl::SetTempo (float bpm)
{
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // it.
    if (! (bpm >= minimumTempo && bpm <= maximumTempo))
        return;

    tempo = bpm;
    // No notification, or setting the text would call labelTextChanged and report a change the
    // user did not make.
    label.setText (juce::String (bpm, 2), juce::dontSendNotification);
}

void ToolbarTempoControl::SetCursor (const juce::MouseCursor& cursor)
{
    setMouseCursor (cursor);
    // Without the forced update the new cursor would wait for the next mouse move.
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

void ToolbarTempoControl::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &label)
        return;

    SetCursor (juce::MouseCursor::UpDownResizeCursor);
    hover = true;
    repaint();
}

void ToolbarTempoControl::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &label)
        return;

    hover = false;
    repaint();
}

void ToolbarTempoControl::mouseDown (const juce::MouseEvent& e)
{
    // Drags measure from this value, not from the last one, so rounding errors do not add up over
    // a gesture.
    dragStartTempo = tempo;
    juce::Button::mouseDown (e);
}

void ToolbarTempoControl::mouseDrag (const juce::MouseEvent& e)
{
    const auto now = e.position, start = e.mouseDownPosition;
    // Screen y grows downwards: from 120, moving up 10 pixels gives d = -10 and a value of 130.
    const int d = juce::roundToInt (now.y - start.y);

    // Counts distance in both directions, so a purely sideways drag is also no click. The flag
    // stays set even if the pointer returns to where it started.
    if (juce::roundToInt (now.getDistanceFrom (start)) != 0)
        moved = true;

    // Dragging up raises the tempo.
    const float value = juce::jlimit (minimumTempo, maximumTempo, dragStartTempo - (float) d);

    // Once the value sits at a limit, dragging further sends no more messages.
    if (value != tempo)
    {
        SetTempo (value);
        sendChangeMessage();
    }

    SetCursor (juce::MouseCursor::NoCursor);
    juce::Button::mouseDrag (e);
}

void ToolbarTempoControl::mouseUp (const juce::MouseEvent& e)
{
    if (! moved)
        label.showEditor();
    else
        sendChangeMessage();

    // Cleared for the next press; left set, a later plain click would not open the editor.
    moved = false;
    SetCursor (juce::MouseCursor::NormalCursor);
    juce::Button::mouseUp (e);
}

bool ToolbarTempoControl::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // Equal preferred, minimum and maximum sizes give the item a fixed width.
    preferred = minimum = maximum = skin.GetHighQualitySize().getWidth() + 5;
    return true;
}

void ToolbarTempoControl::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    int state = mouseDown ? SkinImageSet::pushed : (mouseOver || hover) ? SkinImageSet::hover : SkinImageSet::normal;

    // No pushed drawing: a press shows the normal one.
    if (! skin.HoldsImage (state))
        state = SkinImageSet::normal;

    const auto natural = skin.GetHighQualitySize().withPosition (0, 0);
    skin.Draw (g, state, false, 0.0f, &natural, nullptr, 1.0f, 1.0f);
}

void ToolbarTempoControl::editorShown (juce::Label* shown, juce::TextEditor& editor)
{
    if (shown == nullptr)
        return;

    editor.setIndents (0, 0);
    editor.setBorder (shown->getBorderSize());
    editor.setJustification (shown->getJustificationType());
    // The short form: at most six significant digits, no trailing zeros.
    char shortForm[32];
    // 120 is offered as "120" and 128.5 as "128.5", instead of the label's two decimals.
    std::snprintf (shortForm, sizeof (shortForm), "%g", (double) tempo);
    editor.setText (shortForm, false);
    editor.selectAll();
}

void ToolbarTempoControl::labelTextChanged (juce::Label* changed)
{
    if (changed != &label)
        return;

    // The character check matters because getFloatValue reads leading digits and ignores the rest:
    // "120 bpm" would otherwise be taken as 120.
    const auto text = label.getText().trim();
    // Text that is not a number reads as 0, which the range refuses.
    const float value = text.containsOnly ("0123456789.-+eE") && text.isNotEmpty() ? text.getFloatValue() : 0.0f;

    if (value < minimumTempo || value > maximumTempo)
    {
        // Puts the last accepted tempo back in place of the refused text, without a change
        // message.
        SetTempo (tempo);
    }
    else
    {
        SetTempo (value);
        sendChangeMessage();
    }

    repaint();
}
