#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>

#include "MyMidiKeyboardState.h"

/** The on-screen piano keyboard: a range of notes as white and black keys, horizontal (0),
    vertical facing left (1) or vertical facing right (2). The mouse (each source on its own) and
    bound computer keys play notes into the state; the keys the state holds on the displayed
    channels are drawn down; octave buttons and the wheel scroll it.

    Threads: message thread only, except handleNoteOn and handleNoteOff, which may come from the
    thread that changed the state and only raise a flag that the 50 ms timer turns into repaints. */
class MyMidiKeyboardComponent : public juce::Component,
                                public MyMidiKeyboardStateListener,
                                public juce::ChangeBroadcaster,
                                private juce::Timer
{
public:
    /** The ids JUCE's look-and-feel already knows for its keyboards, so unset colours come from it. */
    enum ColourIds
    {
        whiteNoteColourId = 0x1005000,
        blackNoteColourId = 0x1005001,
        keySeparatorLineColourId = 0x1005002,
        mouseOverKeyOverlayColourId = 0x1005003,
        keyDownOverlayColourId = 0x1005004,
        textLabelColourId = 0x1005005,
        shadowColourId = 0x1005006,
        upDownButtonBackgroundColourId = 0x1004000,
        upDownButtonArrowColourId = 0x1004001
    };

    static constexpr int maxSources = 32;

    MyMidiKeyboardComponent (MyMidiKeyboardState& state, int orientation);
    ~MyMidiKeyboardComponent() override;

    //==============================================================================
    // Setters that lay out do so only when the value changed.
    void setKeyWidth (float pixels);
    float getKeyWidth() const noexcept { return keyWidth; }
    void setScrollButtonWidth (int pixels);
    int getScrollButtonWidth() const noexcept { return scrollButtonWidth; }
    void setOrientation (int newOrientation);
    int getOrientation() const noexcept { return orientation; }
    void setScrollButtonsVisible (bool canScroll);
    bool areScrollButtonsVisible() const noexcept { return canScroll; }
    void setBlackNoteWidthProportion (float ratio);
    float getBlackNoteWidthProportion() const noexcept { return blackNoteWidthRatio; }
    void setBlackNoteLengthProportion (float ratio);
    float getBlackNoteLengthProportion() const noexcept { return blackNoteLengthRatio; }
    /** Both clamped to 0..127; the first visible key is kept inside. */
    void setAvailableRange (int lowest, int highest);
    int getRangeStart() const noexcept { return rangeStart; }
    int getRangeEnd() const noexcept { return rangeEnd; }
    void setLowestVisibleKey (int note);
    /** Clamped into the range; a change of its whole part sends a change message. */
    void setLowestVisibleKeyFloat (float note);
    int getLowestVisibleKey() const noexcept { return (int) firstKey; }
    float getLowestVisibleKeyFloat() const noexcept { return firstKey; }
    /** A new channel first releases every key held by mouse or computer key; kept in 1..16. */
    void setMidiChannel (int channel);
    int getMidiChannel() const noexcept { return midiChannel; }
    /** The channel mask whose held notes are drawn down. */
    void setMidiChannelsToDisplay (int channelMask) { midiInChannelMask = channelMask; repaint(); }
    /** Clamped to 0..1; fromMousePosition scales it by the click position along the key. */
    void setVelocity (float velocity, bool fromMousePosition);
    float getVelocity() const noexcept { return velocity; }
    bool isVelocityFromMousePosition() const noexcept { return useMousePositionForVelocity; }
    void setKeyPressForNote (const juce::KeyPress& key, int noteOffset);
    void removeKeyPressForNote (int noteOffset);
    /** Releases the keys in use, then removes every binding. */
    void clearKeyMappings();
    int getNumKeyMappings() const noexcept { return keyPresses.size(); }
    /** The bindings, in order: key i plays note offset i. */
    const juce::Array<juce::KeyPress>& getKeyPresses() const noexcept { return keyPresses; }
    const juce::Array<int>& getKeyPressNotes() const noexcept { return keyPressNotes; }
    /** Releases every note held by computer keys and mouse sources. */
    void resetAnyKeysInUse();
    /** The octave whose C the binding offsets count from; unchecked. */
    void setKeyPressBaseOctave (int octave) { keyMappingOctave = octave; }
    int getKeyPressBaseOctave() const noexcept { return keyMappingOctave; }
    void setOctaveForMiddleC (int octave);
    int getOctaveForMiddleC() const noexcept { return octaveNumForMiddleC; }

    /** Tests replace the physical key state (default: juce::KeyPress::isKeyCurrentlyDown and the
        real-time modifiers). */
    void setKeyStateSource (std::function<bool (int)> isKeyDown, std::function<juce::ModifierKeys()> modifiers);

    //==============================================================================
    // Geometry along the key axis, after scrolling.
    juce::Range<float> getKeyPos (int note) const;
    juce::Rectangle<float> getRectangleForKey (int note) const;
    float getKeyStartPosition (int note) const { return getKeyPos (note).getStart(); }
    float getBlackNoteLength() const;
    /** The note at a point of the component (-1 for none), with the velocity factor the point
        gives. */
    int getNoteAndVelocityAtPosition (juce::Point<float> position, float& velocityFactor);
    /** The scroll offset in pixels. */
    float getScrollOffset() const noexcept { return xOffset; }
    juce::Button& getScrollDownButton() const { return *scrollDown; }
    juce::Button& getScrollUpButton() const { return *scrollUp; }
    /** The timer's step: repaints the keys whose drawn state changed. */
    void refreshChangedKeys();
    bool isKeyDrawnDown (int note) const { return juce::isPositiveAndBelow (note, 128) && keysCurrentlyDrawnDown[(size_t) note]; }

    //==============================================================================
    // Operations for derived keyboards, in slot order.
    virtual void drawBackground (juce::Graphics& g);
    virtual void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour noteFillColour);
    virtual juce::String getWhiteNoteText (int note);
    virtual void drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed, bool movesOctavesUp);
    virtual bool mouseDownOnKey (int note, const juce::MouseEvent& e);
    virtual bool mouseDraggedToKey (int note, const juce::MouseEvent& e);
    virtual void mouseUpOnKey (int note, const juce::MouseEvent& e);
    virtual juce::Range<float> getKeyPosition (int note, float keyWidth) const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void colourChanged() override;

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override;

protected:
    void timerCallback() override;
    /** Repaints the smallest whole-pixel rectangle around a key of the range. */
    void repaintNote (int note);
    /** The mouse step of one source (0..31): hover, press and release of the key at the point. */
    void updateNoteUnderMouse (juce::Point<float> position, bool isDown, int sourceIndex);

    MyMidiKeyboardState& state;

private:
    class UpDownButton;

    int xyToNote (juce::Point<float> position, float& velocityFactor);
    int remappedXYToNote (juce::Point<float> position, float& velocityFactor) const;
    void updateMouse (const juce::MouseEvent& e, bool isDown);
    bool isHeldBySource (int note) const;

    float blackNoteLengthRatio = 0.7f;
    float blackNoteWidthRatio = 0.7f;
    float xOffset = 0.0f;
    float keyWidth = 16.0f;
    int scrollButtonWidth = 12;
    int orientation;
    int midiChannel = 1;
    int midiInChannelMask = 0xffff;
    float velocity = 1.0f;
    int mouseOverNotes[maxSources];
    int mouseDownNotes[maxSources];
    std::bitset<128> keysPressed, keysCurrentlyDrawnDown;
    std::atomic<bool> shouldCheckState { false };
    int rangeStart = 0, rangeEnd = 127;
    float firstKey = 48.0f;
    bool canScroll = true;
    bool useMousePositionForVelocity = true;
    std::unique_ptr<juce::Button> scrollDown, scrollUp;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    int keyMappingOctave = 6;
    int octaveNumForMiddleC = 3;
    std::function<bool (int)> keyIsDown;
    std::function<juce::ModifierKeys()> currentModifiers;

    JUCE_DECLARE_NON_COPYABLE (MyMidiKeyboardComponent)
};
