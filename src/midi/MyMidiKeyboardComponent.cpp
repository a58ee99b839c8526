/*
 * Draws a piano keyboard in one of three orientations and turns mouse, touch and computer-key
 * input into notes. Input handlers work out a note and call noteOn or noteOff on the shared state;
 * painting reads that state back, so notes from other sources light up the same way. Changes to
 * the state only raise a flag here, and a timer later repaints the keys whose state differs from
 * the last check. Changes to key size, range, orientation or scroll position end in resized(),
 * which settles the first visible key, the pixel offset and the scroll buttons. Hit testing and
 * drawing share getKeyPos(), so a key is hit where it is drawn.
 */
#include "MyMidiKeyboardComponent.h"

#include <algorithm>

namespace
{
// Semitone offsets from C. White and black keys are kept apart because black keys lie on top: they
// are hit-tested first and painted last.
constexpr int whiteNotes[] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackNotes[] = { 1, 3, 6, 8, 10 };

bool IsBlackNote (int note)
{
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}
}

//==============================================================================
class MyMidiKeyboardComponent::UpDownButton : public juce::Button
{
public:
    // The direction is -1 for the button towards low notes and 1 for the one towards high notes.
    UpDownButton (MyMidiKeyboardComponent& keyboard, int direction)
        : juce::Button ({}), owner (keyboard), delta (direction) {}

    void clicked() override
    {
        // Moves to the next C in the given direction. Integer division does the rounding: going
        // down, 60 gives 59 / 12 = 4 and so 48, while 61 gives 60; going up, both give 72. The
        // setter limits the result to the available range.
        auto note = owner.getLowestVisibleKey();
        note = delta < 0 ? (note - 1) / 12 : note / 12 + 1;
        owner.setLowestVisibleKeyFloat ((float) (note * 12));
    }

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override
    {
        owner.drawUpDownButton (g, getWidth(), getHeight(), isMouseOverButton, isButtonDown, delta > 0);
    }

private:
    MyMidiKeyboardComponent& owner;
    const int delta;

    JUCE_DECLARE_NON_COPYABLE (UpDownButton)
};

//==============================================================================
MyMidiKeyboardComponent::MyMidiKeyboardComponent (MyMidiKeyboardState& s, int o)
    : state (s), orientation (o),
      keyIsDown ([] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); }),
      currentModifiers ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); })
{
    // The buttons start hidden; resized() decides when each one shows.
    scrollDown = std::make_unique<UpDownButton> (*this, -1);
    scrollUp = std::make_unique<UpDownButton> (*this, 1);
    addChildComponent (scrollDown.get());
    addChildComponent (scrollUp.get());

    // The computer keys of one row play an octave and a bit from the binding octave's C.
    const char* const keys = "awsedftgyhujkolp;";

    // A character's position in the string is its semitone offset: 'a' is 0, 'k' is 12 and ';' is
    // 16.
    for (int i = 0; keys[i] != 0; ++i)
        setKeyPressForNote (juce::KeyPress (keys[i], 0, 0), i);

    // -1 means that the source is over no key, or holds none.
    std::fill (std::begin (mouseOverNotes), std::end (mouseOverNotes), -1);
    std::fill (std::begin (mouseDownNotes), std::end (mouseDownNotes), -1);

    // Called from a constructor, this runs the version in this class, even when a derived class
    // overrides it.
    colourChanged();
    setWantsKeyboardFocus (true);
    // The destructor still calls the state, so the state has to outlive the keyboard.
    state.addListener (this);
    // In milliseconds: a key changed by a note is redrawn about 50 ms later at most, unless the
    // message thread is busy.
    startTimer (50);
}

MyMidiKeyboardComponent::~MyMidiKeyboardComponent()
{
    // Ends both sources of callbacks before the members they use are destroyed.
    stopTimer();
    state.removeListener (this);
}

//==============================================================================
void MyMidiKeyboardComponent::setKeyWidth (float pixels)
{
    if (keyWidth != pixels)
    {
        keyWidth = pixels;
        resized();
    }
}

void MyMidiKeyboardComponent::setScrollButtonWidth (int pixels)
{
    if (scrollButtonWidth != pixels)
    {
        scrollButtonWidth = pixels;
        resized();
    }
}

void MyMidiKeyboardComponent::setOrientation (int newOrientation)
{
    if (orientation != newOrientation)
    {
        orientation = newOrientation;
        resized();
    }
}

void MyMidiKeyboardComponent::setScrollButtonsVisible (bool newCanScroll)
{
    if (canScroll != newCanScroll)
    {
        canScroll = newCanScroll;
        resized();
    }
}

void MyMidiKeyboardComponent::setBlackNoteWidthProportion (float ratio)
{
    if (blackNoteWidthRatio != ratio)
    {
        blackNoteWidthRatio = ratio;
        resized();
    }
}

void MyMidiKeyboardComponent::setBlackNoteLengthProportion (float ratio)
{
    if (blackNoteLengthRatio != ratio)
    {
        blackNoteLengthRatio = ratio;
        resized();
    }
}

// Expects lowest not to exceed highest, since both become limits for firstKey. The range has to be
// stored before firstKey is limited, and resized() then works from the three settled values.
void MyMidiKeyboardComponent::setAvailableRange (int lowest, int highest)
{
    if (rangeStart != lowest || rangeEnd != highest)
    {
        rangeStart = juce::jlimit (0, 127, lowest);
        rangeEnd = juce::jlimit (0, 127, highest);
        firstKey = juce::jlimit ((float) rangeStart, (float) rangeEnd, firstKey);
        resized();
    }
}

void MyMidiKeyboardComponent::setLowestVisibleKey (int note)
{
    setLowestVisibleKeyFloat ((float) note);
}

// The position keeps its fraction so that small wheel movements add up: from 40.0, two steps of
// 0.5 reach key 41, although the first one alone shows no change. Layout uses only the whole part.
void MyMidiKeyboardComponent::setLowestVisibleKeyFloat (float note)
{
    note = juce::jlimit ((float) rangeStart, (float) rangeEnd, note);

    if (note != firstKey)
    {
        // Listeners hear only of a new whole key. The change message is delivered later, so they
        // see the position after resized() has limited it further.
        const bool wholeKeyChanged = (int) note != (int) firstKey;
        firstKey = note;

        if (wholeKeyChanged)
            sendChangeMessage();

        resized();
    }
}

void MyMidiKeyboardComponent::setMidiChannel (int channel)
{
    if (midiChannel != channel)
    {
        // The held notes must be released while midiChannel is still the old one; otherwise their
        // note-offs would go to the new channel and the old notes would keep sounding.
        resetAnyKeysInUse();
        midiChannel = juce::jlimit (1, 16, channel);
    }
}

void MyMidiKeyboardComponent::setVelocity (float newVelocity, bool fromMousePosition)
{
    // With fromMousePosition set, this value becomes the maximum, reached towards the front end of
    // a key. Computer keys use it unscaled either way.
    velocity = juce::jlimit (0.0f, 1.0f, newVelocity);
    useMousePositionForVelocity = fromMousePosition;
}

void MyMidiKeyboardComponent::setKeyPressForNote (const juce::KeyPress& key, int noteOffset)
{
    // Keeps one binding per offset. The same key may still be bound to several offsets and then
    // plays them together.
    removeKeyPressForNote (noteOffset);
    keyPressNotes.add (noteOffset);
    keyPresses.add (key);
}

void MyMidiKeyboardComponent::removeKeyPressForNote (int noteOffset)
{
    // Runs backwards so that removing an entry does not shift those still to be visited. The two
    // arrays are parallel, so the same index has to go from both.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes.getUnchecked (i) == noteOffset)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
    }
}

void MyMidiKeyboardComponent::clearKeyMappings()
{
    // Notes have to be released first: keyStateChanged() finds a released key through its binding,
    // so without one it would never send the note-off.
    resetAnyKeysInUse();
    keyPressNotes.clear();
    keyPresses.clear();
}

void MyMidiKeyboardComponent::setOctaveForMiddleC (int octave)
{
    // Changes the printed names only; the octave played by the computer keys is keyMappingOctave.
    octaveNumForMiddleC = octave;
    repaint();
}

// Replaces the queries of the real keyboard. Both functions must be callable, as keyStateChanged()
// calls them without a check.
void MyMidiKeyboardComponent::setKeyStateSource (std::function<bool (int)> isKeyDown, std::function<juce::ModifierKeys()> modifiers)
{
    keyIsDown = std::move (isKeyDown);
    currentModifiers = std::move (modifiers);
}

//==============================================================================
juce::Range<float> MyMidiKeyboardComponent::getKeyPosition (int note, float w) const
{
    const float b = blackNoteWidthRatio;
    // Left edges in white-key widths. Black keys sit off centre on the gap between their
    // neighbours. With w = 16 and b = 0.7, note 61 starts at 5 * 7 * 16 + 0.58 * 16 = 569.28 and
    // is 11.2 wide, so it reaches 6.72 to the left of the gap at 576 and 4.48 to the right.
    const float places[] = { 0.0f, 1.0f - b * 0.6f, 1.0f, 2.0f - b * 0.4f, 2.0f, 3.0f, 4.0f - b * 0.7f,
                             4.0f, 5.0f - b * 0.5f, 5.0f, 6.0f - b * 0.3f, 6.0f };
    const int octave = note / 12;
    const int n = note % 12;
    const float start = (float) octave * 7.0f * w + places[n] * w;
    const float width = IsBlackNote (note) ? b * w : w;
    return { start, juce::jmax (start, start + width) };
}

// Shifts the position so that 0 is the edge of the component where the first visible key begins.
// Keys scrolled off that edge get negative positions.
juce::Range<float> MyMidiKeyboardComponent::getKeyPos (int note) const
{
    return getKeyPosition (note, keyWidth) - xOffset - getKeyPosition (rangeStart, keyWidth).getStart();
}

float MyMidiKeyboardComponent::getBlackNoteLength() const
{
    // Keys are as long as the component is deep: its height when horizontal, its width when
    // vertical.
    return (float) (orientation == 0 ? getHeight() : getWidth()) * blackNoteLengthRatio;
}

// Maps the position along the keyboard to component coordinates. Orientation 0 runs left to right
// with black keys from the top, 1 runs downwards with black keys from the right, and 2 runs
// upwards with black keys from the left.
juce::Rectangle<float> MyMidiKeyboardComponent::getRectangleForKey (int note) const
{
    const auto pos = getKeyPos (note);
    const float x = pos.getStart();
    const float s = pos.getLength();
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    if (IsBlackNote (note))
    {
        const float l = getBlackNoteLength();

        switch (orientation)
        {
            case 0: return { x, 0.0f, s, l };
            case 1: return { w - l, x, l, s };
            // Position 0 is at the bottom here, hence the subtraction: with h = 400, a key at 0
            // that is 16 long gets y = 384.
            case 2: return { 0.0f, h - x - s, l, s };
            default: return {};
        }
    }

    switch (orientation)
    {
        case 0: return { x, 0.0f, s, h };
        case 1: return { 0.0f, x, w, s };
        case 2: return { 0.0f, h - x - s, w, s };
        default: return {};
    }
}

int MyMidiKeyboardComponent::getNoteAndVelocityAtPosition (juce::Point<float> position, float& velocityFactor)
{
    return xyToNote (position, velocityFactor);
}

// Returns -1 and a factor of 0 when no key is hit.
int MyMidiKeyboardComponent::xyToNote (juce::Point<float> pos, float& velocityFactor)
{
    velocityFactor = 0.0f;

    // Only where the keyboard itself is hit: not on a scroll button or anything covering it.
    const auto point = pos.toInt();
    auto* top = getTopLevelComponent();

    if (! getLocalBounds().contains (point) || top->getComponentAt (top->getLocalPoint (this, point)) != this)
        return -1;

    auto p = pos.toInt().toFloat();

    // Turns the point into the horizontal layout: x runs from low to high notes and y from the
    // back of the keys, where the black ones start, to the front.
    if (orientation == 1)
        p = { p.y, (float) getWidth() - p.x };
    else if (orientation != 0)
        p = { (float) getHeight() - p.y, p.x };

    return remappedXYToNote (p + juce::Point<float> (xOffset, 0.0f), velocityFactor);
}

// Takes x with xOffset already added and subtracts it again for the comparison, because
// getKeyPos() has the offset taken out. resized() relies on this when it calls here with xOffset
// at 0.
int MyMidiKeyboardComponent::remappedXYToNote (juce::Point<float> pos, float& velocityFactor) const
{
    const float blackLength = getBlackNoteLength();

    if (pos.y < blackLength)
    {
        // Starts at the C at or below the range and skips notes outside it: a range from 21 starts
        // the search at 12.
        for (int octaveStart = 12 * (rangeStart / 12); octaveStart <= rangeEnd; octaveStart += 12)
        {
            for (const int offset : blackNotes)
            {
                const int note = octaveStart + offset;

                if (note >= rangeStart && note <= rangeEnd && getKeyPos (note).contains (pos.x - xOffset))
                {
                    // Grows from 0 at the back to almost 1 at the front. It is relative to the
                    // key's own length, so a black key covers the full span too: y = 30 on a
                    // length of 60 gives 0.5.
                    velocityFactor = juce::jmax (0.0f, pos.y / blackLength);
                    return note;
                }
            }
        }
    }

    for (int octaveStart = 12 * (rangeStart / 12); octaveStart <= rangeEnd; octaveStart += 12)
    {
        for (const int offset : whiteNotes)
        {
            const int note = octaveStart + offset;

            if (note >= rangeStart && note <= rangeEnd && getKeyPos (note).contains (pos.x - xOffset))
            {
                const float whiteLength = (float) (orientation == 0 ? getHeight() : getWidth());
                velocityFactor = juce::jmax (0.0f, pos.y / whiteLength);
                return note;
            }
        }
    }

    velocityFactor = 0.0f;
    return -1;
}

//==============================================================================
void MyMidiKeyboardComponent::repaintNote (int note)
{
    // Also filters out the -1 that stands for no key.
    if (note >= rangeStart && note <= rangeEnd)
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

bool MyMidiKeyboardComponent::isHeldBySource (int note) const
{
    return std::find (std::begin (mouseDownNotes), std::end (mouseDownNotes), note) != std::end (mouseDownNotes);
}

void MyMidiKeyboardComponent::updateMouse (const juce::MouseEvent& e, bool isDown)
{
    updateNoteUnderMouse (e.getEventRelativeTo (this).position, isDown, e.source.getIndex());
}

// Moves one mouse or touch source to a new position. With the button down, moving between keys
// ends the old note before the new one starts; with it up, whatever the source held is released.
void MyMidiKeyboardComponent::updateNoteUnderMouse (juce::Point<float> pos, bool isDown, int sourceIndex)
{
    if (! juce::isPositiveAndBelow (sourceIndex, maxSources))
        return;

    float factor = 0.0f;
    const int newNote = xyToNote (pos, factor);
    const int oldNote = mouseOverNotes[sourceIndex];
    const int oldNoteDown = mouseDownNotes[sourceIndex];
    // With position-based velocity, a factor of 0.5 and a velocity of 0.8 give 0.4. Note-offs sent
    // from here carry this value as well.
    const float eventVelocity = useMousePositionForVelocity ? factor * velocity : velocity;

    if (oldNote != newNote)
    {
        repaintNote (oldNote);
        repaintNote (newNote);
        mouseOverNotes[sourceIndex] = newNote;
    }

    if (isDown)
    {
        if (newNote != oldNoteDown)
        {
            if (oldNoteDown >= 0)
            {
                // Cleared before the check, so that isHeldBySource() finds only the other sources.
                mouseDownNotes[sourceIndex] = -1;

                if (! isHeldBySource (oldNoteDown))
                    state.noteOff (midiChannel, oldNoteDown, eventVelocity);
            }

            // A second source on a held key holds it too, so the key sounds until the last lets go.
            if (newNote >= 0)
            {
                if (! isHeldBySource (newNote))
                    state.noteOn (midiChannel, newNote, eventVelocity);

                mouseDownNotes[sourceIndex] = newNote;
            }
        }
    }
    else if (oldNoteDown >= 0)
    {
        mouseDownNotes[sourceIndex] = -1;

        if (! isHeldBySource (oldNoteDown))
            state.noteOff (midiChannel, oldNoteDown, eventVelocity);
    }
}

void MyMidiKeyboardComponent::mouseMove (const juce::MouseEvent& e) { updateMouse (e, false); }
void MyMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e) { updateMouse (e, false); }
void MyMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e) { updateMouse (e, false); }

void MyMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    float factor = 0.0f;
    const int note = xyToNote (e.getEventRelativeTo (this).position, factor);

    // The hook can refuse the key by returning false; then neither the note nor the hover mark
    // changes.
    if (note >= 0 && mouseDownOnKey (note, e))
        updateMouse (e, true);
}

void MyMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    float factor = 0.0f;
    const int note = xyToNote (e.getEventRelativeTo (this).position, factor);

    // A drag to a place without a key changes nothing, so the last note sounds until the button is
    // released or another key is reached.
    if (note >= 0 && mouseDraggedToKey (note, e))
        updateMouse (e, true);
}

void MyMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // The note is released before mouseUpOnKey() is told.
    updateMouse (e, false);

    float factor = 0.0f;
    const int note = xyToNote (e.getEventRelativeTo (this).position, factor);

    if (note >= 0)
        mouseUpOnKey (note, e);
}

bool MyMidiKeyboardComponent::mouseDownOnKey (int, const juce::MouseEvent&) { return true; }
bool MyMidiKeyboardComponent::mouseDraggedToKey (int, const juce::MouseEvent&) { return true; }
void MyMidiKeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&) {}

void MyMidiKeyboardComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A horizontal keyboard prefers sideways wheel movement and falls back to the vertical one.
    // With deltaX 0, deltaY 0.25 and a key width of 16, the first key moves from 36 to 40.
    const float amount = (orientation == 0 && wheel.deltaX != 0.0f) ? wheel.deltaX
                       : (orientation == 1 ? wheel.deltaY : -wheel.deltaY);
    setLowestVisibleKeyFloat (firstKey - amount * keyWidth);
}

//==============================================================================
bool MyMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Claims bound keys so that they are not passed on. The notes themselves come from
    // keyStateChanged(), which also sees releases.
    return keyPresses.contains (key);
}

// Compares every binding with the keys physically down, as the callback does not say which key
// changed. The return value tells whether a note started or ended.
bool MyMidiKeyboardComponent::keyStateChanged (bool)
{
    bool changed = false;
    constexpr int compared = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    // Shift, ctrl and alt must match the binding exactly. Pressing shift while a plain key is held
    // therefore ends its note.
    const int mods = currentModifiers().getRawFlags() & compared;

    for (int i = keyPresses.size(); --i >= 0;)
    {
        // With octave 5, offset 4 plays note 64.
        const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);

        // A binding past the last note plays nothing.
        if (! juce::isPositiveAndBelow (note, 128))
            continue;

        const auto& key = keyPresses.getReference (i);
        const bool down = keyIsDown (key.getKeyCode()) && (key.getModifiers().getRawFlags() & compared) == mods;

        if (down)
        {
            // Auto-repeat calls in here again while a key is held; the bit keeps the note from
            // being started twice.
            if (! keysPressed[(size_t) note])
            {
                keysPressed.set ((size_t) note);
                state.noteOn (midiChannel, note, velocity);
                changed = true;
            }
        }
        else if (keysPressed[(size_t) note])
        {
            keysPressed.reset ((size_t) note);
            state.noteOff (midiChannel, note, 0.0f);
            changed = true;
        }
    }

    return changed;
}

void MyMidiKeyboardComponent::focusLost (FocusChangeType)
{
    // Without focus the key releases may never arrive here, so held notes are ended now.
    resetAnyKeysInUse();
}

// Sends the note-offs on the current midiChannel, so it has to run before the channel changes.
void MyMidiKeyboardComponent::resetAnyKeysInUse()
{
    if (keysPressed.any())
    {
        for (int note = 127; note >= 0; --note)
            if (keysPressed[(size_t) note])
                state.noteOff (midiChannel, note, 0.0f);

        keysPressed.reset();
    }

    for (int i = maxSources; --i >= 0;)
    {
        const int note = mouseDownNotes[i];

        if (note >= 0)
        {
            state.noteOff (midiChannel, note, 0.0f);
            mouseDownNotes[i] = -1;
        }

        mouseOverNotes[i] = -1;
    }
}

//==============================================================================
void MyMidiKeyboardComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // Without an area there is no layout to compute; the scroll position stays as it was.
    if (w <= 0 || h <= 0)
        return;

    const float space = (float) (orientation == 0 ? w : h);

    if ((int) firstKey != rangeStart)
    {
        // Everything fits: nothing to scroll.
        if (getKeyPos (rangeEnd).getEnd() - getKeyPos (rangeStart).getStart() <= space)
        {
            firstKey = (float) rangeStart;
            sendChangeMessage();
            repaint();
        }
    }

    // Shown only while there are lower keys to scroll to.
    scrollDown->setVisible (canScroll && firstKey > (float) rangeStart);
    // Has to be 0 before the calculations below: getKeyPos() subtracts it, and they need positions
    // counted from the start of the range.
    xOffset = 0.0f;

    if (canScroll)
    {
        // Limited to half the space so that the two buttons cannot overlap: 20 pixels allow 10
        // each. The buttons lie over the outermost keys; the key layout does not make room for
        // them.
        const int buttonSize = juce::jmin (scrollButtonWidth, (int) space / 2);
        auto r = getLocalBounds();

        if (orientation == 0)
        {
            scrollDown->setBounds (r.removeFromLeft (buttonSize));
            scrollUp->setBounds (r.removeFromRight (buttonSize));
        }
        else if (orientation == 1)
        {
            scrollDown->setBounds (r.removeFromTop (buttonSize));
            scrollUp->setBounds (r.removeFromBottom (buttonSize));
        }
        else
        {
            scrollDown->setBounds (r.removeFromBottom (buttonSize));
            scrollUp->setBounds (r.removeFromTop (buttonSize));
        }

        const float endOfLastKey = getKeyPos (rangeEnd).getEnd();
        float factor = 0.0f;
        // Finds the first key that can start the view with the end of the range still filling it.
        // With range 0 to 127, key width 16 and black ratio 0.7, the last key ends at 1200; for a
        // space of 400 the point 800 falls on black key 85, so the result is 86, which starts at
        // exactly 800.
        const int lastStartKey = remappedXYToNote ({ endOfLastKey - space, 0.0f }, factor) + 1;

        if (lastStartKey >= 0 && (int) firstKey > lastStartKey)
        {
            firstKey = (float) juce::jlimit (rangeStart, rangeEnd, lastStartKey);
            sendChangeMessage();
        }

        // Uses the whole part of firstKey, so the view always begins at the edge of a key.
        xOffset = getKeyPos ((int) firstKey).getStart();
    }
    else
    {
        firstKey = (float) rangeStart;
    }

    // Needs the final xOffset: the button shows while the last key begins beyond the visible
    // space.
    scrollUp->setVisible (canScroll && getKeyPos (rangeEnd).getStart() > space);
    repaint();
}

void MyMidiKeyboardComponent::colourChanged()
{
    // drawBackground() covers the component with this colour, so it may claim to be opaque only if
    // the colour is.
    setOpaque (findColour (whiteNoteColourId).isOpaque());
    repaint();
}

//==============================================================================
void MyMidiKeyboardComponent::paint (juce::Graphics& g)
{
    // The order matters: background, white keys, shadow and front line, then black keys, which
    // overlap all of these.
    drawBackground (g);

    const auto lineColour = findColour (keySeparatorLineColourId);
    const auto textColour = findColour (textLabelColourId);
    const auto isOver = [this] (int note)
    {
        return std::find (std::begin (mouseOverNotes), std::end (mouseOverNotes), note) != std::end (mouseOverNotes);
    };

    for (int octave = 0; octave < 128; octave += 12)
    {
        for (const int offset : whiteNotes)
        {
            // The last octave goes past 127, up to 131; the range check drops those notes.
            const int note = octave + offset;

            if (note >= rangeStart && note <= rangeEnd)
                drawWhiteNote (note, g, getRectangleForKey (note), state.isNoteOnForChannels (midiInChannelMask, note),
                               isOver (note), lineColour, textColour);
        }
    }

    const float w = (float) getWidth();
    const float x = getKeyPos (rangeEnd).getEnd();
    const auto shadowColour = findColour (shadowColourId);

    // A five-pixel fade along the back of the keys, the edge where the black keys start.
    if (! shadowColour.isTransparent())
    {
        const auto clear = shadowColour.withAlpha (0.0f);

        switch (orientation)
        {
            case 0:
                g.setGradientFill (juce::ColourGradient (shadowColour, 0.0f, 0.0f, clear, 0.0f, 5.0f, false));
                g.fillRect (0.0f, 0.0f, x, 5.0f);
                break;
            case 1:
                g.setGradientFill (juce::ColourGradient (shadowColour, w - 1.0f, 0.0f, clear, w - 5.0f, 0.0f, false));
                g.fillRect (w - 5.0f, 0.0f, 5.0f, x);
                break;
            case 2:
                g.setGradientFill (juce::ColourGradient (shadowColour, 0.0f, 0.0f, clear, 5.0f, 0.0f, false));
                g.fillRect (0.0f, 0.0f, 5.0f, x);
                break;
            default: break;
        }
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (orientation)
        {
            case 0: g.fillRect (0.0f, (float) getHeight() - 1.0f, x, 1.0f); break;
            case 1: g.fillRect (0.0f, 0.0f, 1.0f, x); break;
            case 2: g.fillRect (w - 1.0f, 0.0f, 1.0f, x); break;
            default: break;
        }
    }

    const auto blackNoteColour = findColour (blackNoteColourId);

    for (int octave = 0; octave < 128; octave += 12)
    {
        for (const int offset : blackNotes)
        {
            const int note = octave + offset;

            if (note >= rangeStart && note <= rangeEnd)
                drawBlackNote (note, g, getRectangleForKey (note), state.isNoteOnForChannels (midiInChannelMask, note),
                               isOver (note), blackNoteColour);
        }
    }
}

void MyMidiKeyboardComponent::drawBackground (juce::Graphics& g)
{
    g.fillAll (findColour (whiteNoteColourId));
}

void MyMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // An idle white key adds no colour; the background already gives it its own.
    auto c = juce::Colours::transparentWhite;

    if (isDown)
        c = findColour (keyDownOverlayColourId);

    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    const auto text = getWhiteNoteText (note);

    if (text.isNotEmpty())
    {
        // Text shrinks with narrow keys: a key width of 10 gives 9, while 16 would give 14.4 and
        // is limited to 12.
        const float fontHeight = juce::jmin (12.0f, keyWidth * 0.9f);
        g.setColour (textColour);
        g.setFont (juce::Font (fontHeight).withHorizontalScale (0.8f));

        switch (orientation)
        {
            case 0: g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false); break;
            case 1: g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false); break;
            case 2: g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false); break;
            default: break;
        }
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (orientation)
        {
            // Each key draws the separator on its low-note side only, so neighbours do not draw it
            // twice.
            case 0: g.fillRect (area.withWidth (1.0f)); break;
            case 1: g.fillRect (area.withHeight (1.0f)); break;
            case 2: g.fillRect (area.withTop (area.getBottom() - 1.0f)); break;
            default: break;
        }

        // No key follows the last one, so it also draws the line on its high-note side, one pixel
        // outside its own area.
        if (note == rangeEnd)
        {
            switch (orientation)
            {
                case 0: g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f)); break;
                case 1: g.fillRect (area.expanded (0.0f, 1.0f).removeFromBottom (1.0f)); break;
                case 2: g.fillRect (area.expanded (0.0f, 1.0f).removeFromTop (1.0f)); break;
                default: break;
            }
        }
    }
}

void MyMidiKeyboardComponent::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour noteFillColour)
{
    auto c = noteFillColour;

    if (isDown)
        c = c.overlaidWith (findColour (keyDownOverlayColourId));

    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    // A pressed key gets an outline in place of the raised highlight below, which makes it look
    // pushed in.
    if (isDown)
    {
        g.setColour (noteFillColour);
        g.drawRect (area);
        return;
    }

    // Reduces each channel's distance from 255 by a factor of 1.4: 0 becomes 72 and 255 stays 255.
    const auto brighten = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / 1.4f); };
    g.setColour (juce::Colour (brighten (c.getRed()), brighten (c.getGreen()), brighten (c.getBlue()), c.getAlpha()));

    const float sideIndent = 1.0f / 8.0f;
    const float topIndent = 7.0f / 8.0f;
    const float w = area.getWidth();
    const float h = area.getHeight();

    switch (orientation)
    {
        // Leaves an eighth free on both sides and at the front: a key of 16 by 64 gets a highlight
        // of 12 by 56.
        case 0: g.fillRect (area.reduced (w * sideIndent, 0.0f).removeFromTop (h * topIndent)); break;
        case 1: g.fillRect (area.reduced (0.0f, h * sideIndent).removeFromRight (w * topIndent)); break;
        case 2: g.fillRect (area.reduced (0.0f, h * sideIndent).removeFromLeft (w * topIndent)); break;
        default: break;
    }
}

juce::String MyMidiKeyboardComponent::getWhiteNoteText (int note)
{
    // Labels each C only. With octaveNumForMiddleC at 3, note 60 reads C3 and note 72 reads C4.
    if (note % 12 == 0)
        return juce::MidiMessage::getMidiNoteName (note, true, true, octaveNumForMiddleC);

    return {};
}

void MyMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed,
                                                bool movesOctavesUp)
{
    g.fillAll (findColour (upDownButtonBackgroundColourId));

    // A fraction of a full turn, applied to a triangle that points right. Positive angles turn
    // clockwise on screen, so 0.25 points down, which is where the high notes are in orientation
    // 1.
    float angle = 0.0f;

    switch (orientation)
    {
        case 0: angle = movesOctavesUp ? 0.0f : 0.5f; break;
        case 1: angle = movesOctavesUp ? 0.25f : 0.75f; break;
        case 2: angle = movesOctavesUp ? 0.75f : 0.25f; break;
        default: break;
    }

    juce::Path path;
    path.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    path.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * angle, 0.5f, 0.5f));

    g.setColour (findColour (upDownButtonArrowColourId).withAlpha (isButtonPressed ? 1.0f : (isMouseOver ? 0.6f : 0.4f)));
    // The scaling keeps the triangle's proportions and leaves a one-pixel margin.
    g.fillPath (path, path.getTransformToScaleToFit (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, true));
}

//==============================================================================
void MyMidiKeyboardComponent::handleNoteOn (MyMidiKeyboardState*, int, int, float)
{
    // Only sets an atomic flag, because this runs on whichever thread changes the state, and
    // repainting belongs to the message thread.
    shouldCheckState.store (true);
}

void MyMidiKeyboardComponent::handleNoteOff (MyMidiKeyboardState*, int, int, float)
{
    shouldCheckState.store (true);
}

void MyMidiKeyboardComponent::timerCallback()
{
    // The flag is cleared before the keys are examined, so a change arriving during the scan sets
    // it again and is handled on the next tick.
    if (shouldCheckState.exchange (false))
        refreshChangedKeys();
}

void MyMidiKeyboardComponent::refreshChangedKeys()
{
    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        const bool down = state.isNoteOnForChannels (midiInChannelMask, note);

        // Repaints only keys that differ from the last scan. A note that starts and ends between
        // two scans causes no repaint here.
        if (keysCurrentlyDrawnDown[(size_t) note] != down)
        {
            keysCurrentlyDrawnDown.set ((size_t) note, down);
            repaintNote (note);
        }
    }
}
