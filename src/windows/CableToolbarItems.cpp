/*
 * Implements two toolbar items that edit the cables' transparency and colour through popups opened
 * beneath them. A change travels upwards as change messages: from the slider through its popup to
 * the transparency item, or from the swatch to the colour item, and from there to whoever listens.
 * Values set from outside the popup slider are silent, so a refresh is not taken for an edit. Each
 * item notes at the press whether its popup was open, because that same press closes the popup and
 * the release must not open it again.
 */
#include "CableToolbarItems.h"

#include "ColorSquare.h"
#include "PopupInEditor.h"
#include "ToolbarArtwork.h"
#include "controls/CableMgr.h"
#include "controls/CableSettings.h"
#include "controls/KxSlider.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"

namespace
{
using ToolbarArtwork::Role;

/** The cable manager's level, or the stored one when the instance has no cable layer. */
double CurrentTransparency (KxCore* core)
{
    // The live level wins, then the stored one; a default-made CableSettings is the last resort,
    // so there is a value even without an instance or settings.
    if (auto* cables = core != nullptr ? GetCableMgr (core) : nullptr)
        return cables->GetTransparency();

    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        return prefs->cableSettings.transparency;

    return CableSettings().transparency;
}
}

//==============================================================================
// The slider is no engine control: built without the instance, it stays out of the undo history,
// MIDI learn and the value bubbles, which all reach the instance through it.
PopupSlider::PopupSlider (KxCore*, double minimum, double maximum) : slider (std::make_unique<KxSlider> (nullptr))
{
    const auto bar = ToolbarArtwork::Get (0, Role::sliderBar), knob = ToolbarArtwork::Get (0, Role::sliderKnob);
    slider->LoadImages (bar.data, bar.size, knob.data, knob.size);
    slider->addListener (this);
    addAndMakeVisible (*slider);
    // The size is taken from the slider once; the popup has no resized of its own, so a later
    // change of the slider's size would not be followed.
    setSize (slider->getWidth(), slider->getHeight());
    // Eleven positions make ten steps: with the range 0 to 1 used by the transparency item they
    // lie 0.1 apart.
    slider->SetRange (minimum, maximum, minimum, 11);   // ten steps
}

PopupSlider::~PopupSlider()
{
    // The popup may be deleted while open, and the desktop would then keep a pointer to a dead
    // listener. Removing a listener that is not registered does no harm.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    slider->removeListener (this);
}

double PopupSlider::GetValue() const
{
    return slider->getValue();
}

void PopupSlider::SetValue (double value)
{
    slider->setValue (value, juce::dontSendNotification);
}

void PopupSlider::sliderValueChanged (juce::Slider*)
{
    // Change messages are delivered later on the message thread and may be merged, so listeners
    // should read GetValue rather than count on one message per value.
    sendChangeMessage();
}

// Only detaches the popup; its owner keeps it and can open it again. Without a parent this does
// nothing more than unregister.
void PopupSlider::Close()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void PopupSlider::mouseDown (const juce::MouseEvent& e)
{
    // Every press in the process arrives here while the popup is open; the slider handles its own.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    Close();
}

void PopupSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

//==============================================================================
CustomToolbarColorPicker::CustomToolbarColorPicker (int itemId, const juce::String& label)
    : MyBorderToolbarItem (itemId, label), skin (this, {}), swatch (std::make_unique<ColorCircle>())
{
    int state = SkinImageSet::normal;

    // The roles are listed in the order of the states, and state++ relies on normal, hover and
    // pushed being consecutive values.
    for (auto role : { Role::colourItemNormal, Role::colourItemHover, Role::colourItemPushed })
    {
        const auto text = ToolbarArtwork::Get (0, role);
        skin.LoadFromMemory (text.data, text.size, state++);
    }

    swatch->SetOutlineThickness (0);
    // Lets presses fall through to the item beneath; otherwise the swatch would swallow them and
    // the button would never be clicked.
    swatch->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*swatch);
    swatch->addChangeListener (this);
    addListener (this);
}

CustomToolbarColorPicker::~CustomToolbarColorPicker()
{
    removeListener (this);
    swatch->removeChangeListener (this);
}

juce::Colour CustomToolbarColorPicker::GetColour() const
{
    return swatch->GetColour();
}

bool CustomToolbarColorPicker::IsRandom() const
{
    return swatch->IsRandom();
}

void CustomToolbarColorPicker::ShowCableColour (juce::Colour colour, bool random)
{
    swatch->SetColour (colour);
    swatch->SetRandom (random);
    swatch->repaint();
}

bool CustomToolbarColorPicker::IsPaletteOpen() const
{
    return swatch->GetPicker().getParentComponent() != nullptr;
}

// JUCE calls the pressed component before the global mouse listeners, so the palette is still
// attached at this point and its state can be noted.
void CustomToolbarColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // The palette closes itself at this press; the click that follows must not reopen it.
    if (IsPaletteOpen())
        pickerWasOpen = true;

    juce::Button::mouseDown (e);
}

void CustomToolbarColorPicker::buttonClicked (juce::Button*)
{
    if (! pickerWasOpen)
    {
        auto& picker = swatch->GetPicker();
        // The palette sends a change message even when a press picks nothing, so it must start
        // from the swatch's values or it would report those of an earlier opening.
        picker.SetColour (swatch->GetColour());
        picker.SetRandom (swatch->IsRandom());
        // The item's lower left corner, expressed relative to the swatch. For an item 40 wide and
        // 30 high the swatch sits at (11, 7), so (0, 30) becomes (-11, 23).
        ShowPopupInEditor (picker, *swatch, swatch->getLocalPoint (this, juce::Point<int> (0, getHeight())));
    }

    pickerWasOpen = false;
}

bool CustomToolbarColorPicker::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    // Returning false tells the toolbar that the item is not for vertical use.
    if (vertical)
        return false;

    preferred = minimum = maximum = 40;
    return true;
}

void CustomToolbarColorPicker::paintButtonArea (juce::Graphics& g, int width, int height, bool mouseOver, bool mouseDown)
{
    // Pushed is tested first because a pressed button normally has the mouse over it too.
    const int state = mouseDown ? SkinImageSet::pushed : mouseOver ? SkinImageSet::hover : SkinImageSet::normal;
    const juce::Rectangle<int> bounds (0, 0, width, height);
    skin.Draw (g, state, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);
}

void CustomToolbarColorPicker::contentAreaChanged (const juce::Rectangle<int>&)
{
    // The size comes first, since centring works from the current size.
    swatch->setSize (16, 16);
    swatch->setCentrePosition (getLocalBounds().getCentre());
    swatch->setTopLeftPosition (swatch->getX() - 1, swatch->getY());
}

void CustomToolbarColorPicker::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == swatch.get())
        sendChangeMessage();
}

//==============================================================================
CustomTransparencyButton::CustomTransparencyButton (KxCore* core, int itemId, const juce::String& label)
    : CustomToolbarButton (itemId, label), popup (core, 0.0, 1.0)
{
    popup.addChangeListener (this);
    // Sends nothing, although the item is already listening to the popup.
    popup.SetValue (CurrentTransparency (core));
}

CustomTransparencyButton::~CustomTransparencyButton()
{
    popup.removeChangeListener (this);
}

// The base class is deliberately left out of both mouse methods, so no button click arises; the
// release opens the popup directly.
void CustomTransparencyButton::mouseDown (const juce::MouseEvent&)
{
    if (popup.IsOpen())
        popupWasOpen = true;
}

void CustomTransparencyButton::mouseUp (const juce::MouseEvent&)
{
    if (! popupWasOpen)
        ShowPopupInEditor (popup, *this, { 0, getHeight() });

    popupWasOpen = false;
}

juce::String CustomTransparencyButton::getTooltip()
{
    // The cast drops any fraction: 0.5 reads 50%, and 0.456 would read 45%.
    return getName() + " (" + juce::String ((int) (popup.GetValue() * 100.0)) + "%)";
}

void CustomTransparencyButton::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &popup)
        sendChangeMessage();
}
