// What the typing-keyboard window's keys, buttons and sliders do, and the MIDI they send.
#include "MTK.h"

#include <cmath>

#include "KxKeyboard.h"
#include "MTKArtwork.h"
#include "MTKDrawing.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/ColorComponent.h"

namespace
{
// Indices into the control keys, in the order AddControlKeys makes them.
enum ControlKey
{
    bendDownMinus, bendUpPlus, bendDownUnderscore, bendUpEquals, bendDownPad, bendUpPad,
    firstDigit, lastDigit = firstDigit + 9,
    octaveDownKey, octaveUpKey, stepDownKey, stepUpKey,
    sustainKey, sustainLockKey,
    numControlKeys
};

constexpr float digitModulation[] = { 0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 1.0f };
constexpr float glideStep = 0.05f;
constexpr int glideIntervalMs = 10;

bool IsBlackNote (int note)
{
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}
}

//==============================================================================
const juce::Array<int>& MTK::UpperRowScanCodes()
{
    static const juce::Array<int> codes { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A };
    return codes;
}

const juce::Array<int>& MTK::LowerRowScanCodes()
{
    static const juce::Array<int> codes { 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28 };
    return codes;
}

void MTK::AddControlKeys()
{
    controlKeys.add (juce::KeyPress ('-', 0, '-'));
    controlKeys.add (juce::KeyPress ('+', 0, '+'));
    controlKeys.add (juce::KeyPress ('_', 0, '_'));
    controlKeys.add (juce::KeyPress ('=', 0, '='));
    controlKeys.add (juce::KeyPress (juce::KeyPress::numberPadSubtract, 0, '-'));
    controlKeys.add (juce::KeyPress (juce::KeyPress::numberPadAdd, 0, '+'));

    for (char digit = '0'; digit <= '9'; ++digit)
        controlKeys.add (juce::KeyPress (digit, 0, (juce::juce_wchar) digit));

    for (const char key : { 'z', 'x', 'c', 'v' })
        controlKeys.add (juce::KeyPress (key, 0, (juce::juce_wchar) key));

    controlKeys.add (juce::KeyPress (juce::KeyPress::tabKey, 0, 0));
    controlKeys.add (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    jassert (controlKeys.size() == numControlKeys);
}

void MTK::SetKeyStateSource (std::function<bool (int)> isKeyDown, std::function<juce::ModifierKeys()> modifiers)
{
    keyIsDown = isKeyDown;
    currentModifiers = modifiers;
    keyboard->GetKeyboard().setKeyStateSource (std::move (isKeyDown), std::move (modifiers));
}

void MTK::SetLayoutSource (std::function<juce::Array<int> (const juce::Array<int>&)> layout)
{
    layoutSource = std::move (layout);
}

//==============================================================================
bool MTK::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (suspended)
        return false;

    if (keyboard->GetKeyboard().keyPressed (key))
        return true;

    return controlKeys.contains (key);
}

bool MTK::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (suspended)
        return false;

    if (keyboard->GetKeyboard().keyStateChanged (isKeyDown))
        return true;

    constexpr int compared = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    const int mods = currentModifiers().getRawFlags() & compared;
    bool changed = false;

    for (int i = controlKeys.size(); --i >= 0;)
    {
        const auto& key = controlKeys.getReference (i);
        const bool down = keyIsDown (key.getKeyCode()) && (key.getModifiers().getRawFlags() & compared) == mods;

        if (down == (bool) controlKeyDown[i])
            continue;

        if (i < controlKeyDown.size())
            controlKeyDown.set (i, down);

        changed = true;

        switch (i)
        {
            case bendDownMinus: case bendDownUnderscore: case bendDownPad:
                if (down ? bendTarget != -1.0f : bendTarget != 0.0f)
                    GlideTo (down ? -1.0f : 0.0f);
                break;

            case bendUpPlus: case bendUpEquals: case bendUpPad:
                if (down ? bendTarget != 1.0f : bendTarget != 0.0f)
                    GlideTo (down ? 1.0f : 0.0f);
                break;

            case octaveDownKey: if (down) ShiftOctave (-1); break;
            case octaveUpKey:   if (down) ShiftOctave (1); break;
            case stepDownKey:   if (down) StepKeys (-1); break;
            case stepUpKey:     if (down) StepKeys (1); break;

            case sustainLockKey:
                if (down)
                {
                    auto& keys = keyboard->GetKeyboard();
                    SetSustain (! keys.GetSustain());
                    sustainLocked = keys.GetSustain();
                }
                break;

            case sustainKey:
                if (! sustainLocked)
                    SetSustain (down);
                break;

            default:
                if (down && i >= firstDigit && i <= lastDigit)
                    SendModulation (digitModulation[i - firstDigit]);
                break;
        }
    }

    return changed;
}

void MTK::GlideTo (float target)
{
    stopTimer();
    bendTarget = target;
    startTimer (glideIntervalMs);
}

void MTK::timerCallback()
{
    bendCurrent += bendTarget > bendCurrent ? glideStep : -glideStep;
    bendCurrent = juce::jlimit (-1.0f, 1.0f, bendCurrent);

    if (std::abs (bendTarget - bendCurrent) < glideStep)
    {
        bendCurrent = bendTarget;
        stopTimer();
    }

    SendPitchBend (bendCurrent);
}

//==============================================================================
void MTK::SendPitchBend (float bend)
{
    auto* output = keyboard->GetMidiListener();

    if (output == nullptr)
        return;

    const int v = juce::jlimit (0, 16383, (int) ((bend + 1.0f) * 8192.0f));
    output->OnMidiMessage (juce::MidiMessage (0xE0, v & 0x7F, (v >> 7) & 0x7F, 0.0));
    bendSlider->setValue (bend, juce::dontSendNotification);
    bendSlider->repaint();
}

void MTK::SendModulation (float value)
{
    if (value == modulation)
        return;

    auto* output = keyboard->GetMidiListener();

    if (output == nullptr)
        return;

    output->OnMidiMessage (juce::MidiMessage (0xB0, 0x01, ((int) (value * 127.0f)) & 0x7F, 0.0));
    modulation = value;
    modSlider->setValue (value, juce::dontSendNotification);
    modSlider->repaint();
}

//==============================================================================
void MTK::sliderValueChanged (juce::Slider* slider)
{
    if (slider == velocitySlider.get())
    {
        velocity = (int) slider->getValue();
        keyboard->GetKeyboard().setVelocity (juce::jlimit (0.0f, 1.0f, (float) slider->getValue() / 127.0f), false);
        velocityAmountLabel->setText (juce::String (velocity), juce::dontSendNotification);
    }
    else if (slider == bendSlider.get())
    {
        // A bend from the mouse is immediate: no glide.
        const float bend = juce::jlimit (-1.0f, 1.0f, (float) slider->getValue());

        if (bend != bendTarget)
        {
            stopTimer();
            bendCurrent = bendTarget = bend;
            SendPitchBend (bend);
        }
    }
    else if (slider == modSlider.get())
    {
        SendModulation ((float) slider->getValue());
    }
}

void MTK::sliderDragEnded (juce::Slider* slider)
{
    // The bend springs back when the mouse lets go.
    if (slider == bendSlider.get())
        bendSlider->setValue (0.0, juce::sendNotificationAsync);
}

void MTK::buttonClicked (juce::Button* button)
{
    if (button == sustainButton.get())
        SetSustain (! keyboard->GetKeyboard().GetSustain());
    else if (button == resetButton.get())
        Reset();
    else if (button == expandButton.get())
        ShowControls (true);
    else if (button == collapseButton.get())
        ShowControls (false);
    else if (button == octaveButtons[0].get())
        ShiftOctave (-1);
    else if (button == octaveButtons[1].get())
        ShiftOctave (1);
    else if (button == stepButtons[0].get())
        StepKeys (-1);
    else if (button == stepButtons[1].get())
        StepKeys (1);
}

void MTK::ShowControls (bool show)
{
    if (controlsPanel->isVisible() == show)
        return;

    controlsPanel->setVisible (show);
    collapsedStrip->setVisible (! show);
    resized();
}

void MTK::SetSustain (bool on)
{
    auto& keys = keyboard->GetKeyboard();

    if (keys.GetSustain() == on)
        return;

    keys.SetSustain (on);
    SetSustainArtwork (on);
    sustainButton->repaint();
}

void MTK::SetSustainArtwork (bool on)
{
    const auto picture = on ? MTKArtwork::Picture::sustainOn : MTKArtwork::Picture::sustainOff;
    const auto clear = juce::Colours::transparentBlack;
    sustainButton->setImages (false, true, false,
                              MTKArtwork::Draw (picture, 0), 1.0f, clear,
                              MTKArtwork::Draw (picture, 1), 1.0f, clear,
                              MTKArtwork::Draw (picture, 2), 1.0f, clear, 0.4f);
}

//==============================================================================
void MTK::LayoutKeys (int start)
{
    auto& keys = keyboard->GetKeyboard();
    keys.ClearKeyPresses();
    keys.repaint();

    const int a = ((start % 12) + 12) % 12;
    const auto upper = layoutSource (UpperRowScanCodes());
    const auto lower = layoutSource (LowerRowScanCodes());
    int whites = 0;

    // A black key takes the upper-row key right of the white key before it.
    for (int k = a; k < a + 18; ++k)
    {
        if (IsBlackNote (k))
        {
            keys.SetKeyPressForNote (juce::KeyPress (juce::jmax (0, upper[whites]), 0, 0), k);
        }
        else if (whites < 10)
        {
            keys.SetKeyPressForNote (juce::KeyPress (juce::jmax (0, lower[whites]), 0, 0), k);
            ++whites;
        }
    }
}

void MTK::StepKeys (int direction)
{
    int lowest = 128;

    for (const int offset : keyboard->GetKeyboard().getKeyPressNotes())
        lowest = juce::jmin (lowest, offset);

    int start = lowest + direction;

    // Also refuses any start below note 0. Past B of the highest octave there is no octave to
    // step into: the layout would fall back to that octave's C.
    if ((unsigned int) (start + octave * 12) > 108u || (start > 11 && octave >= 8))
        return;

    if (start < 0)
    {
        ShiftOctave (-1);
        start += 12;
    }
    else if (start > 11)
    {
        ShiftOctave (1);
        start -= 12;
    }

    LayoutKeys (start);
    ScrollToMappedKeys();
    repaint();
}

void MTK::ShiftOctave (int direction)
{
    auto& keys = keyboard->GetKeyboard();
    const int newOctave = juce::jlimit (0, 8, octave + direction);

    // A key held now would be released on a note of the new octave and leave the old one on.
    if (newOctave != octave)
        keys.resetAnyKeysInUse();

    octave = newOctave;
    keys.SetKeyPressBaseOctave (octave);
    keys.repaint();
    ScrollToMappedKeys();
    repaint();
}

void MTK::Reset()
{
    auto& keys = keyboard->GetKeyboard();
    velocity = 90;
    keys.setVelocity ((float) velocity / 127.0f, false);

    octave = 5;
    LayoutKeys (0);
    keys.SetKeyPressBaseOctave (octave);
    keys.repaint();

    velocitySlider->setValue (90.0, juce::sendNotificationAsync);
    modSlider->setValue (0.0, juce::sendNotificationAsync);
    bendSlider->setValue (0.0, juce::sendNotificationAsync);
    SetSustain (false);

    controlKeyDown.clearQuick();
    controlKeyDown.insertMultiple (0, false, controlKeys.size());
    ScrollToMappedKeys();
    repaint();
}
