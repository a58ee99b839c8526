#pragma once

#include <map>
#include <memory>
#include <vector>

#include "MyMidiKeyboardComponent.h"
#include "gui/SkinImageSet.h"

class ControlSkin;

/** Receives the notes a skinned keyboard passes on: each channel and note once until released. */
class NorvaneKeyboardListener
{
public:
    virtual ~NorvaneKeyboardListener() = default;
    virtual void OnKeyboardNoteOn (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/) {}
    virtual void OnKeyboardNoteOff (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/) {}
};

/** The keyboard put on screen: drawn from a skin (one image set per key of the octave and a top C)
    or from colours, with per-note texts, labels naming the bound computer keys, a held-note list
    through which every note reaches one NorvaneKeyboardListener at most once per channel and note,
    a sustain mode that holds note-offs back, and its own scroll arrows.

    Threads: message thread, except handleNoteOn and handleNoteOff, which run where the state
    changes (the message thread in this system) and call the listener from there. */
class MyKeyboardComponent : public MyMidiKeyboardComponent
{
public:
    MyKeyboardComponent (MyMidiKeyboardState& state, int orientation);
    ~MyKeyboardComponent() override;

    //==============================================================================
    void SetKeyText (int note, const juce::String& text);
    void RemoveKeyText (int note);
    void ClearKeyTexts();
    juce::String GetKeyText (int note) const;
    /** Binds the key to the offset, replacing its label, and draws it as the offset's label. */
    void SetKeyPressForNote (const juce::KeyPress& key, int noteOffset);
    void RemoveKeyPressForNote (int noteOffset);
    void ClearKeyPresses();
    /** Sets the label octave and the binding octave. */
    void SetKeyPressBaseOctave (int octave);
    void SetShowKeyLabels (bool show);
    bool GetShowKeyLabels() const noexcept { return showKeyLabels; }
    /** Turning sustain off releases every held note, the most recent first. */
    void SetSustain (bool on);
    bool GetSustain() const noexcept { return sustain; }
    bool IsNoteHeld (int note) const;
    bool IsNoteHeldOnChannel (int channel, int note) const;
    size_t GetHeldCount() const noexcept { return heldNotes.size(); }
    /** Does nothing for a skin without sections; skin mode needs the seven white keys and "topC". */
    virtual void LoadSkin (const ControlSkin& skin);
    void ClearKeyImages();
    bool IsSkinMode() const noexcept { return skinMode; }
    bool HasTransparentBackground() const noexcept { return transparentBackground; }

    // Set directly by the owner.
    void SetKeyboardListener (NorvaneKeyboardListener* listener) noexcept { keyboardListener = listener; }
    NorvaneKeyboardListener* GetKeyboardListener() const noexcept { return keyboardListener; }
    void SetWheelTarget (juce::Component* target) noexcept { wheelTarget = target; }
    void SetCustomFont (const juce::Font& font, bool use) { customFont = font; useCustomFont = use; repaint(); }
    void SetBlackKeyTextColour (juce::Colour c) { blackKeyTextColour = c; repaint(); }
    juce::Colour GetBlackKeyTextColour() const noexcept { return blackKeyTextColour; }
    juce::Colour GetPlayOverlayColour() const noexcept { return playOverlayColour; }
    juce::Colour GetArrowHoverColour() const noexcept { return arrowHoverColour; }
    juce::Colour GetArrowPushedColour() const noexcept { return arrowPushedColour; }
    juce::Colour GetArrowBorderColour() const noexcept { return arrowBorderColour; }

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void colourChanged() override;
    void drawBackground (juce::Graphics& g) override;
    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    juce::String getWhiteNoteText (int note) override;
    void drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed, bool movesOctavesUp) override;
    void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) override;

private:
    struct HeldNote
    {
        int channel, note;
    };

    void DrawKeyImage (SkinImageSet& images, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver);
    void DrawKeyLabel (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int bottomTrim);
    void ReleaseHeld (MyMidiKeyboardState* source, int channel, int note, float velocity);

    std::map<int, juce::String> noteTexts;
    juce::Colour blackKeyTextColour { 0xFFFFFFFF };
    juce::Colour playOverlayColour { 0x80FFA500 };
    juce::Colour arrowHoverColour { 0xFFFFFFFF };
    juce::Colour arrowPushedColour { 0xFFFFFFFF };
    juce::Colour arrowBorderColour { 0xFF828182 };
    bool showKeyLabels = false;
    juce::Component* wheelTarget = nullptr;
    std::map<int, juce::KeyPress> keyLabels;
    int labelOctave = 6;
    bool sustain = false;
    std::vector<HeldNote> heldNotes;
    NorvaneKeyboardListener* keyboardListener = nullptr;
    juce::Font customFont;
    bool useCustomFont = false;
    bool skinMode = false;
    bool transparentBackground = false;
    std::vector<std::unique_ptr<SkinImageSet>> keyImages;
    std::unique_ptr<SkinImageSet> topCImage;

    JUCE_DECLARE_NON_COPYABLE (MyKeyboardComponent)
};
