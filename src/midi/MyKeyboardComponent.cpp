#include "MyKeyboardComponent.h"

#include <algorithm>
#include <cmath>

#include "gui/ControlSkin.h"

namespace
{
/** A positive number from a skin item; false when it is missing, not a number or not above 0. */
bool ReadPositiveNumber (const juce::var& value, double& number)
{
    double read = 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
            return false;

        read = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble())
    {
        read = (double) value;
    }
    else
    {
        return false;
    }

    if (! std::isfinite (read) || read <= 0.0)
        return false;

    number = read;
    return true;
}

/** Hexadecimal text as 0xAARRGGBB: other characters are skipped and the last eight digits count;
    nothing gives a fully transparent colour. */
juce::Colour ReadColour (const juce::var& value)
{
    return juce::Colour (value.toString().getHexValue32());
}
}

MyKeyboardComponent::MyKeyboardComponent (MyMidiKeyboardState& s, int o) : MyMidiKeyboardComponent (s, o)
{
}

MyKeyboardComponent::~MyKeyboardComponent()
{
    ClearKeyImages();
}

//==============================================================================
void MyKeyboardComponent::SetKeyText (int note, const juce::String& text)
{
    noteTexts[note] = text;
    repaint();
}

void MyKeyboardComponent::RemoveKeyText (int note)
{
    noteTexts.erase (note);
    repaint();
}

void MyKeyboardComponent::ClearKeyTexts()
{
    noteTexts.clear();
    repaint();
}

juce::String MyKeyboardComponent::GetKeyText (int note) const
{
    const auto found = noteTexts.find (note);
    return found != noteTexts.end() ? found->second : juce::String();
}

void MyKeyboardComponent::SetKeyPressForNote (const juce::KeyPress& key, int noteOffset)
{
    keyLabels[noteOffset] = key;
    setKeyPressForNote (key, noteOffset);
    repaint();
}

void MyKeyboardComponent::RemoveKeyPressForNote (int noteOffset)
{
    keyLabels.erase (noteOffset);
    removeKeyPressForNote (noteOffset);
    repaint();
}

void MyKeyboardComponent::ClearKeyPresses()
{
    keyLabels.clear();
    clearKeyMappings();
    repaint();
}

void MyKeyboardComponent::SetKeyPressBaseOctave (int octave)
{
    labelOctave = octave;
    setKeyPressBaseOctave (octave);
    repaint();
}

void MyKeyboardComponent::SetShowKeyLabels (bool show)
{
    showKeyLabels = show;
    repaint();
}

//==============================================================================
bool MyKeyboardComponent::IsNoteHeld (int note) const
{
    return std::any_of (heldNotes.begin(), heldNotes.end(), [note] (const HeldNote& h) { return h.note == note; });
}

bool MyKeyboardComponent::IsNoteHeldOnChannel (int channel, int note) const
{
    return std::any_of (heldNotes.begin(), heldNotes.end(),
                        [=] (const HeldNote& h) { return h.note == note && h.channel == channel; });
}

void MyKeyboardComponent::handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity)
{
    MyMidiKeyboardComponent::handleNoteOn (source, channel, note, velocity);

    // The state tells every note-on; the listener hears a channel and note once until released.
    if (IsNoteHeldOnChannel (channel, note))
        return;

    if (keyboardListener != nullptr)
    {
        keyboardListener->OnKeyboardNoteOn (source, channel, note, velocity);
        heldNotes.push_back ({ channel, note });
    }
    else if (sustain)
    {
        heldNotes.push_back ({ channel, note });
    }

    repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

void MyKeyboardComponent::handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity)
{
    MyMidiKeyboardComponent::handleNoteOff (source, channel, note, velocity);
    ReleaseHeld (source, channel, note, velocity);
}

void MyKeyboardComponent::ReleaseHeld (MyMidiKeyboardState* source, int channel, int note, float velocity)
{
    if (! IsNoteHeld (note))
        return;

    if (! sustain)
    {
        if (keyboardListener != nullptr)
            keyboardListener->OnKeyboardNoteOff (source, channel, note, velocity);

        const auto found = std::find_if (heldNotes.begin(), heldNotes.end(),
                                         [=] (const HeldNote& h) { return h.note == note && h.channel == channel; });

        if (found != heldNotes.end())
            heldNotes.erase (found);
    }

    repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

void MyKeyboardComponent::SetSustain (bool on)
{
    if (sustain == on)
        return;

    sustain = on;

    if (! on)
    {
        // Copied first: the listener may play or release notes meanwhile.
        const auto held = heldNotes;

        for (auto i = held.rbegin(); i != held.rend(); ++i)
            ReleaseHeld (nullptr, i->channel, i->note, 0.0f);

        heldNotes.clear();
        repaint();
    }
}

//==============================================================================
void MyKeyboardComponent::ClearKeyImages()
{
    keyImages.clear();
    topCImage.reset();
    skinMode = false;
}

void MyKeyboardComponent::LoadSkin (const ControlSkin& skin)
{
    if (skin.GetSectionCount() == 0)
        return;

    ClearKeyImages();

    const char* const sections[] = { "C", "C-sharp", "D", "D-sharp", "E", "F", "F-sharp", "G", "G-sharp", "A", "A-sharp", "B" };
    bool whiteKeysLoaded = true;

    for (int i = 0; i < 12; ++i)
    {
        auto images = std::make_unique<SkinImageSet> (this, juce::String());
        const bool loaded = images->LoadFromSkin (skin, sections[i]);
        keyImages.push_back (std::move (images));

        // The black keys may be left out of a skin.
        const bool black = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;

        if (! black && ! loaded)
            whiteKeysLoaded = false;
    }

    topCImage = std::make_unique<SkinImageSet> (this, juce::String());
    skinMode = topCImage->LoadFromSkin (skin, "topC") && whiteKeysLoaded;

    const auto item = [&skin] (const char* section, const char* name, const char* property)
    {
        return skin.GetItemProperty (section, name, property);
    };

    setScrollButtonsVisible (item ("Shapes", "showArrowButtons", "showab").toString() == "yes");

    double keyWidthValue = getKeyWidth(), widthRatio = getBlackNoteWidthProportion();
    double lengthRatio = getBlackNoteLengthProportion(), buttonWidth = getScrollButtonWidth();
    ReadPositiveNumber (item ("Shapes", "whiteKeyWidth", "wkwidth"), keyWidthValue);
    ReadPositiveNumber (item ("Shapes", "blackKeyWidthRatio", "bkwr"), widthRatio);
    ReadPositiveNumber (item ("Shapes", "blackKeyLengthRatio", "bklr"), lengthRatio);
    ReadPositiveNumber (item ("Shapes", "scrollbuttonWidth", "sbw"), buttonWidth);

    const char* const both = "ColorsUsedWithSkinOrColorMode";
    const char* const colourOnly = "ColorsOnlyUsedInColorOnlyMode";

    playOverlayColour = ReadColour (item (both, "playOverlayColor", "playcolor"));
    setColour (keySeparatorLineColourId, ReadColour (item (both, "keySepLineColor", "kslcolor")));
    setColour (textLabelColourId, ReadColour (item (both, "textLabelColor", "tlcolor")));
    blackKeyTextColour = ReadColour (item (both, "blackKeytextLabelColor", "bktlcolor"));
    setColour (upDownButtonBackgroundColourId, ReadColour (item (both, "upDownButtonBackColor", "butbackcolor")));
    setColour (upDownButtonArrowColourId, ReadColour (item (both, "upDownButtonArrowColor", "arrowcolor")));
    arrowHoverColour = ReadColour (item (both, "upDownButtonArrowColorHover", "arrowcolorHover"));
    arrowPushedColour = ReadColour (item (both, "upDownButtonArrowColorPushed", "arrowcolorPushed"));
    arrowBorderColour = ReadColour (item (both, "upDownButtonArrowBorder", "arrowborder"));
    setColour (whiteNoteColourId, ReadColour (item (colourOnly, "whiteNotecolor", "wncolor")));
    setColour (blackNoteColourId, ReadColour (item (colourOnly, "blackNotecolor", "bncolor")));
    setColour (mouseOverKeyOverlayColourId, ReadColour (item (colourOnly, "mouseOverColor", "mocolor")));
    setColour (keyDownOverlayColourId, ReadColour (item (colourOnly, "KeyDownOverColor", "kdocolor")));
    transparentBackground = item (both, "transparentBackground", "transb").toString() == "yes";

    setKeyWidth ((float) keyWidthValue);
    setBlackNoteWidthProportion ((float) widthRatio);
    setBlackNoteLengthProportion ((float) lengthRatio);
    setScrollButtonWidth ((int) buttonWidth);

    colourChanged();
}

//==============================================================================
void MyKeyboardComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The panel scrolls, never the keyboard.
    if (wheelTarget != nullptr)
        wheelTarget->mouseWheelMove (e, wheel);
}

void MyKeyboardComponent::colourChanged()
{
    setOpaque (! transparentBackground && findColour (whiteNoteColourId).getAlpha() == 255);
    repaint();
}

void MyKeyboardComponent::drawBackground (juce::Graphics& g)
{
    if (skinMode)
    {
        if (! transparentBackground)
            g.fillAll (juce::Colours::black);
    }
    else
    {
        g.fillAll (findColour (whiteNoteColourId));
    }
}

void MyKeyboardComponent::DrawKeyImage (SkinImageSet& images, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver)
{
    const auto destination = area.toNearestInt();
    const int imageState = isDown ? SkinImageSet::pushed : (isOver ? SkinImageSet::hover : SkinImageSet::normal);

    // Images are drawn with the context's opacity, which the last colour set (maybe a transparent
    // overlay) would decide.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    images.Draw (g, imageState, getOrientation() == 2, juce::MathConstants<float>::halfPi, &destination, nullptr, 1.0f, 1.0f);
}

void MyKeyboardComponent::DrawKeyLabel (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int bottomTrim)
{
    if (! showKeyLabels || note < 12 * labelOctave)
        return;

    const auto found = keyLabels.find (note - 12 * labelOctave);

    if (found == keyLabels.end() || found->second.getKeyCode() == 0)
        return;

    auto r = area.toNearestInt();
    r = r.withTrimmedBottom (juce::jmin (r.getHeight(), bottomTrim));
    g.setColour (colour);
    g.drawFittedText (found->second.getTextDescription(), r, juce::Justification::centredBottom, 1);
}

void MyKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                         juce::Colour lineColour, juce::Colour textColour)
{
    if (useCustomFont)
        g.setFont (customFont);

    const bool held = IsNoteHeld (note);

    if (skinMode)
    {
        const int i = note % 12;

        if (i < (int) keyImages.size())
        {
            auto& images = (i == 0 && note == getRangeEnd() && topCImage != nullptr) ? *topCImage : *keyImages[(size_t) i];
            DrawKeyImage (images, g, area, isDown, isOver);
        }
    }
    else
    {
        auto c = juce::Colours::transparentWhite;

        if (isDown)
            c = findColour (keyDownOverlayColourId);

        if (isOver)
            c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

        if (held)
            c = c.overlaidWith (findColour (keyDownOverlayColourId));

        g.setColour (c);
        g.fillRect (area);
    }

    if (held)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
    }

    // The note's text and the separator lines as the plain keyboard draws them.
    MyMidiKeyboardComponent::drawWhiteNote (note, g, area, false, false, lineColour, textColour);
    DrawKeyLabel (note, g, area, textColour, 2);
}

void MyKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                         juce::Colour noteFillColour)
{
    if (useCustomFont)
        g.setFont (customFont);

    const bool held = IsNoteHeld (note);

    if (skinMode)
    {
        const int i = note % 12;

        if (i < (int) keyImages.size())
            DrawKeyImage (*keyImages[(size_t) i], g, area, isDown, isOver);
    }
    else
    {
        if (held)
            noteFillColour = noteFillColour.overlaidWith (findColour (keyDownOverlayColourId));

        MyMidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
    }

    if (held)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
    }

    const auto text = GetKeyText (note);

    if (text.isNotEmpty())
    {
        g.setColour (blackKeyTextColour);
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredBottom, 1);
    }

    DrawKeyLabel (note, g, area, blackKeyTextColour, 5);
}

juce::String MyKeyboardComponent::getWhiteNoteText (int note)
{
    return GetKeyText (note);
}

void MyKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed, bool movesOctavesUp)
{
    g.fillAll (findColour (upDownButtonBackgroundColourId));

    const float a = 0.6f * (float) w;
    const float left = ((float) w - a) / 2.0f;
    const float y = (float) h / 2.0f;

    juce::Path arrow;

    if (movesOctavesUp)
        arrow.addTriangle (left, y - a / 2.0f, left + a, y, left, y + a / 2.0f);
    else
        arrow.addTriangle (left, y, left + a, y - a / 2.0f, left + a, y + a / 2.0f);

    if (getOrientation() != 0)
    {
        const auto centre = arrow.getBounds().getCentre();
        arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, centre.x, centre.y));
    }

    g.setColour (isButtonPressed ? arrowPushedColour
                                 : (isMouseOver ? arrowHoverColour : findColour (upDownButtonArrowColourId)));
    g.fillPath (arrow);
    g.setColour (arrowBorderColour);
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}
