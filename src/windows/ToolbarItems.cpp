/*
 * Implements the toolbar's items as JUCE toolbar components that draw themselves and report
 * clicks. Constructors take texts from ToolbarArtwork::Get and load them into skin sets, one
 * drawing per mouse state. resized() works out the content area, and paintButton() later clips to
 * it and calls the item's paintButtonArea. Clicks do not act here: the buttons and the preset
 * display send a change message, and the toolbar decides what follows and sets flags and texts
 * back on the item.
 */
#include "ToolbarItems.h"

#include "ToolbarArtwork.h"
#include "controls/KxLED.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"

namespace
{
using ToolbarArtwork::Role;

// An item without this drawing leaves the state as it was, and DrawState falls back to the normal
// one if nothing was loaded. The address passed on stays valid because Get keeps its strings.
void LoadDrawing (SkinImageSet& skin, int itemId, Role role, int state)
{
    const auto text = ToolbarArtwork::Get (itemId, role);

    if (! text.IsEmpty())
        skin.LoadFromMemory (text.data, text.size, state);
}

/** Draws a state at its natural size at the top-left; a state without a drawing draws the
    normal one, undimmed (the toolbar has no disabled drawings). */
void DrawState (SkinImageSet& skin, juce::Graphics& g, int state)
{
    if (! skin.HoldsImage (state))
        state = SkinImageSet::normal;

    if (! skin.HoldsImage (state))
        return;

    const auto natural = skin.GetHighQualitySize().withPosition (0, 0);
    skin.Draw (g, state, false, 0.0f, &natural, nullptr, 1.0f, 1.0f);
}

int DrawingWidth (const SkinImageSet& skin)
{
    return skin.HoldsImage (SkinImageSet::normal) ? skin.GetHighQualitySize().getWidth() : 0;
}

// The position is converted because the event may carry another component's coordinates. The far
// edges are exclusive: an item 38 wide accepts x from 0 to 37. At a release JUCE still reports the
// button that was let go, so isLeftButtonDown() tells which one it was.
bool IsReleaseClick (const juce::MouseEvent& e, juce::Component& item)
{
    const auto at = e.getEventRelativeTo (&item).getPosition();
    return e.mods.isLeftButtonDown() && at.x >= 0 && at.y >= 0 && at.x < item.getWidth() && at.y < item.getHeight();
}
}

// A null at any step of the chain, the core included, counts as no browser showing.
bool IsPresetBrowserShowing (KxCore* core)
{
    auto* root = core != nullptr ? core->guiManager.get() : nullptr;
    auto* presets = root != nullptr ? root->GetPresetManager() : nullptr;
    auto* browser = presets != nullptr ? presets->GetPresetDropList() : nullptr;
    return browser != nullptr && browser->IsOpen();
}

//==============================================================================
MyBorderToolbarItem::MyBorderToolbarItem (int itemId, const juce::String& label, bool usedAsButton)
    : juce::ToolbarItemComponent (itemId, label, usedAsButton)
{
}

// With text only the area is empty and paintButton skips the drawing. With icons and text the
// drawing gets 55 percent of the height: 40 pixels and border 0 give 22, which leaves the label
// the 18 below. The area is stored before contentAreaChanged is called.
void MyBorderToolbarItem::resized()
{
    const auto style = getStyle();

    if (style == juce::Toolbar::textOnly)
        contentArea = {};
    else if (style == juce::Toolbar::iconsWithText)
        contentArea = { border, border, getWidth() - 2 * border, juce::roundToInt (getHeight() * 0.55) };
    else
        contentArea = { border, border, getWidth() - 2 * border, getHeight() - 2 * border };

    contentAreaChanged (contentArea);
}

void MyBorderToolbarItem::paintButton (juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    if (drawsBackground)
        if (getToolbar() != nullptr)
            getLookAndFeel().paintToolbarButtonBackground (g, getWidth(), getHeight(), mouseOver, mouseDown, *this);

    if (getStyle() != juce::Toolbar::iconsOnly)
    {
        const int indent = contentArea.getX();
        int y = indent, h = getHeight() - indent * 2;

        if (getStyle() == juce::Toolbar::iconsWithText)
        {
            y = contentArea.getBottom() + indent / 2;
            h -= contentArea.getHeight();
        }

        getLookAndFeel().paintToolbarButtonLabel (g, indent, y, getWidth() - indent * 2, h, getButtonText(), *this);
    }

    if (! contentArea.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip is given in the item's coordinates, so it has to come before setOrigin; the
        // saved state undoes both afterwards.
        g.reduceClipRegion (contentArea);
        g.setOrigin (contentArea.getPosition());
        paintButtonArea (g, contentArea.getWidth(), contentArea.getHeight(), mouseOver, mouseDown);
    }
}

//==============================================================================
ClickReportingToolbarItem::ClickReportingToolbarItem (int itemId, const juce::String& label)
    : MyBorderToolbarItem (itemId, label), tooltipText (label)
{
}

// The change message is delivered later, from the message loop, so listeners run after this
// handler has finished. The suppress flag is cleared by each release, even one outside the item,
// so it covers one release at most.
void ClickReportingToolbarItem::mouseUp (const juce::MouseEvent& e)
{
    if (! suppressNextClick && IsReleaseClick (e, *this))
        sendChangeMessage();

    suppressNextClick = false;
    juce::Button::mouseUp (e);
}

int ClickReportingToolbarItem::GetDrawState (bool mouseOver, bool mouseDown) const
{
    if (! isEnabled())
        return SkinImageSet::disabled;

    return mouseDown ? SkinImageSet::pushed : mouseOver ? SkinImageSet::hover : SkinImageSet::normal;
}

//==============================================================================
CustomToolbarButton::CustomToolbarButton (int itemId, const juce::String& label)
    : ClickReportingToolbarItem (itemId, label), skin (this, {})
{
    skin.SetKeepTextures (true);

    if (itemId == 4 || itemId == 25 || itemId == 26)
    {
        const auto& png = ToolbarArtwork::GetRasterIcon();
        skin.LoadRasterState (png.getData(), (int) png.getSize(), SkinImageSet::normal, true, 1.0f, juce::Uuid::null());
    }
    else
    {
        LoadDrawing (skin, itemId, Role::normal, SkinImageSet::normal);
        LoadDrawing (skin, itemId, Role::hover, SkinImageSet::hover);
        LoadDrawing (skin, itemId, Role::pushed, SkinImageSet::pushed);
    }
}

// Returning false keeps the item out of a vertical toolbar. Otherwise the three equal sizes fix
// the width, so the toolbar neither stretches nor squeezes the item.
bool CustomToolbarButton::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = minimum = maximum = DrawingWidth (skin);
    return true;
}

void CustomToolbarButton::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    DrawState (skin, g, GetDrawState (mouseOver, mouseDown));
}

void CustomToolbarButton::SetQualityHighlighted (bool highlighted)
{
    if (getItemId() != 13 || highlighted == qualityHighlighted)
        return;

    qualityHighlighted = highlighted;
    // Only the normal drawing is replaced: under the mouse or pressed, item 13 looks the same at
    // either setting.
    LoadDrawing (skin, 13, highlighted ? Role::qualityHighlighted : Role::normal, SkinImageSet::normal);
}

//==============================================================================
CustomToolbarToggle::CustomToolbarToggle (int itemId, const juce::String& label)
    : ClickReportingToolbarItem (itemId, label), offSkin (this, {}), onSkin (this, {})
{
    LoadDrawing (offSkin, itemId, Role::normal, SkinImageSet::normal);
    LoadDrawing (offSkin, itemId, Role::hover, SkinImageSet::hover);
    LoadDrawing (offSkin, itemId, Role::pushed, SkinImageSet::pushed);

    if (itemId == 19)
    {
        LoadDrawing (onSkin, itemId, Role::toggleOnNormal, SkinImageSet::normal);
        LoadDrawing (onSkin, itemId, Role::toggleOnHover, SkinImageSet::hover);
        LoadDrawing (onSkin, itemId, Role::toggleOnPushed, SkinImageSet::pushed);
    }
}

bool CustomToolbarToggle::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = minimum = maximum = DrawingWidth (offSkin);
    return true;
}

void CustomToolbarToggle::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    DrawState (isOn ? onSkin : offSkin, g, GetDrawState (mouseOver, mouseDown));
}

// Sends no change message, so the toolbar can call it while handling one without setting off
// another.
void CustomToolbarToggle::SetOn (bool on)
{
    isOn = on;
    repaint();
}

//==============================================================================
MIDIButton::MIDIButton (int itemId, KxCore* owner, const juce::String& label)
    : CustomToolbarButton (itemId, label), led (std::make_unique<KxLED> (owner))
{
    addAndMakeVisible (*led);
    // The LED roles ignore the id, but Get files texts under it; passing 0 lets all instances
    // share the same two texts.
    const auto off = ToolbarArtwork::Get (0, Role::ledOff), on = ToolbarArtwork::Get (0, Role::ledOn);
    led->SetImages (off.data, off.size, on.data, on.size);
    led->setTopLeftPosition (5, 26);
    led->repaint();
    // Mouse events pass through the LED to the button; otherwise a click on it would not reach the
    // item's mouseUp.
    led->setInterceptsMouseClicks (false, false);
}

// Defined here because the header only forward-declares KxLED, and the unique_ptr needs the
// complete type to delete it.
MIDIButton::~MIDIButton() = default;

void MIDIButton::FlashLed (int milliseconds)
{
    ++flashes;
    led->Flash (milliseconds);
}

//==============================================================================
ToolbarPresetDisplay::ToolbarPresetDisplay (KxCore* owner)
    : MyBorderToolbarItem (presetItemId, "Preset"), normalSkin (this, {}), modifiedSkin (this, {}), core (owner)
{
    LoadDrawing (normalSkin, presetItemId, Role::normal, SkinImageSet::normal);
    LoadDrawing (normalSkin, presetItemId, Role::hover, SkinImageSet::hover);
    LoadDrawing (normalSkin, presetItemId, Role::pushed, SkinImageSet::pushed);
    LoadDrawing (modifiedSkin, presetItemId, Role::presetModifiedNormal, SkinImageSet::normal);
    LoadDrawing (modifiedSkin, presetItemId, Role::presetModifiedHover, SkinImageSet::hover);
    LoadDrawing (modifiedSkin, presetItemId, Role::presetModifiedPushed, SkinImageSet::pushed);
    addListener (this);
}

ToolbarPresetDisplay::~ToolbarPresetDisplay()
{
    // The listener part of this object is destroyed before the button base, so it is taken off the
    // list first.
    removeListener (this);
}

void ToolbarPresetDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The browser closes itself at this press; remember that it was open, so that the same
    // click does not open it again.
    browserWasOpen = IsPresetBrowserShowing (core);
    juce::Button::mouseDown (e);
}

void ToolbarPresetDisplay::buttonClicked (juce::Button*)
{
    if (! browserWasOpen)
        sendChangeMessage();
}

bool ToolbarPresetDisplay::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = minimum = maximum = DrawingWidth (normalSkin);
    return true;
}

juce::String ToolbarPresetDisplay::GetShownText() const
{
    return text.isEmpty() ? juce::String ("<") + "Select Preset" + ">" : text;
}

void ToolbarPresetDisplay::paintButtonArea (juce::Graphics& g, int, int, bool mouseOver, bool mouseDown)
{
    const int state = mouseDown ? SkinImageSet::pushed : mouseOver ? SkinImageSet::hover : SkinImageSet::normal;
    DrawState (modified ? modifiedSkin : normalSkin, g, state);

    g.setColour (state == SkinImageSet::pushed
                     ? juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId)
                     : juce::Colours::black);
    // The text area, x 20 to 224 and y 9 to 29, lies inside the field drawn by PresetDisplay. A
    // name that is too long ends in an ellipsis.
    g.drawText (GetShownText(), juce::Rectangle<float> (20.0f, 9.0f, 204.0f, 20.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
CustomGenericToolbarItem::CustomGenericToolbarItem (int itemId) : MyBorderToolbarItem (itemId, {}, false)
{
}

// The item can shrink to 5 pixels but does not grow past the hosted width. The pointer turns null
// when the engine deletes the control, and 250 is used then, as for a slot not yet filled.
bool CustomGenericToolbarItem::getToolbarItemSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    preferred = hosted != nullptr ? hosted->getWidth() : 250;
    minimum = 5;
    maximum = preferred;
    return true;
}

// Keeps the control's size and centres it in the item: 100 wide in a slot of 60, it lands at x -20
// and is cut by 20 on each side.
void CustomGenericToolbarItem::contentAreaChanged (const juce::Rectangle<int>&)
{
    if (hosted != nullptr)
        hosted->centreWithSize (hosted->getWidth(), hosted->getHeight());
}

void CustomGenericToolbarItem::SetComponent (juce::Component* component)
{
    // Set before setBounds, because a resize there leads to contentAreaChanged, which centres the
    // hosted control.
    hosted = component;

    if (component == nullptr)
        return;

    component->setVisible (true);
    addAndMakeVisible (component);
    setBounds (getX(), getY(), component->getWidth(), component->getHeight());
}
