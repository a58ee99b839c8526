/*
 * Implements a small percentage knob for one end of a mapping's range, and the table cell that
 * holds it. The knob works from 0 to 1 and shows 0 to 100%. Dragging, typing and the popup menu
 * all change its value, which reaches the mapping through the slider listener that the table model
 * attaches. It also remembers where a drag began, because the listener needs that for undo.
 */
#include "ControllerMinMaxKnob.h"

#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "presets/PresetManager.h"

namespace
{
// The built-in drawings: a shaded disc, a ring with a marker, and the value ring unlit and lit.
const char* const knobBackSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 23 23" width="23" height="23">
<title>menu-knob-small-base</title>
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#ffffff"/><stop offset="0.15" stop-color="#fbfbfb"/><stop offset="0.3" stop-color="#eeeeef"/>
<stop offset="0.45" stop-color="#dadada"/><stop offset="0.6" stop-color="#bdbdbd"/><stop offset="0.75" stop-color="#979898"/>
<stop offset="0.9" stop-color="#6a6b6c"/><stop offset="1" stop-color="#5b5c5d"/></linearGradient></defs>
<circle cx="11.5" cy="11.5" r="11.5" fill="url(#g)"/></svg>)svg";

const char* const knobTopSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 23 23" width="23" height="23">
<title>menu-knob-small-dial-marker</title>
<defs><linearGradient id="m" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#3a3a39"/><stop offset="1" stop-color="#010101"/></linearGradient></defs>
<circle cx="11.5" cy="11.5" r="11" fill="none" stroke="#3a3a39" stroke-width="1"/>
<rect x="10" y="0.38" width="3" height="10" fill="url(#m)"/></svg>)svg";

const char* const dialOffSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33" width="33" height="33">
<title>menu-knob-small-volume-off</title>
<path d="M 5.893 27.107 A 15 15 0 1 1 27.107 27.107" fill="none" stroke="#a7a6a6" stroke-width="3"/></svg>)svg";

const char* const dialOnSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 33" width="33" height="33">
<path d="M 5.893 27.107 A 15 15 0 1 1 27.107 27.107" fill="none" stroke="#c747b2" stroke-width="3"/></svg>)svg";

}

ControllerMinMaxKnob::ControllerMinMaxKnob (KxCore& owner, bool prefix, double defaultValue)
    : KxKnob (&owner), namePrefix (prefix), returnValue (defaultValue)
{
    auto& drawing = GetDrawing();
    drawing.LoadSvgLayer (KnobDrawing::Layer::back, knobBackSvg);
    drawing.LoadSvgLayer (KnobDrawing::Layer::top, knobTopSvg);
    drawing.LoadSvgLayer (KnobDrawing::Layer::dialOff, dialOffSvg);
    drawing.LoadSvgLayer (KnobDrawing::Layer::dialOn, dialOnSvg);
    drawing.SetDialSize (5.0f);

    setSize (33, 33);
    bMappable = false;
    // Its own menu, and no automation or engine value behind it: it edits a mapping's range. Its
    // value bubble is the knob's, showing the percentage.
    bStandardValueControl = false;
    SetRange (0.0, 1.0, defaultValue, false, 0);
}

// Does nothing without a GUI, or while a preset is loading, since values set by the load are not
// edits by the user.
void ControllerMinMaxKnob::MarkPresetModified()
{
    auto* gui = FindGui (GetCore());

    if (gui == nullptr)
        return;

    if (auto* presets = gui->GetPresetManager(); presets != nullptr && presets->IsLoading())
        return;

    gui->SetDirty (true, false);
}

juce::String ControllerMinMaxKnob::GetValueText() const
{
    // One decimal is shown, so 0.256 reads "25.6%", with the name in front if namePrefix is set.
    const auto text = juce::String::formatted ("%.01f%%", GetValue() * 100.0);
    return namePrefix ? GetName() + ": " + text : text;
}

void ControllerMinMaxKnob::OnValueTextEntered (double value, const juce::String&)
{
    // The text is entered as a percentage: 25 becomes 0.25.
    SetValue (value * 0.01, true, true, true);
    MarkPresetModified();
}

void ControllerMinMaxKnob::startedDragging()
{
    // ControlMappingManager reads this when the drag ends to build the undo record.
    dragStartValue = getValue();
}

void ControllerMinMaxKnob::stoppedDragging()
{
    MarkPresetModified();
}

juce::PopupMenu ControllerMinMaxKnob::BuildMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (editValueItem, TRANS ("Edit Value"));
    // Greyed out while the value already is the default.
    menu.addItem (returnToDefaultItem, TRANS ("Return To Default Value"), GetValue() != returnValue);
    return menu;
}

// An id that matches neither item changes nothing.
void ControllerMinMaxKnob::ApplyMenuChoice (int itemId)
{
    if (itemId == editValueItem)
    {
        if (auto* gui = FindGui (GetCore()))
            gui->EditControlValue (this);
    }
    else if (itemId == returnToDefaultItem)
    {
        SetValue (returnValue, true, true, true);
    }
}

void ControllerMinMaxKnob::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    KxKnob::mouseUp (e);

    // Releasing the popup button after a drag opens no menu.
    if (! IsPopupClick (e) || e.mouseWasDraggedSinceMouseDown())
        return;

    auto* gui = FindGui (GetCore());

    if (gui == nullptr)
        return;

    // The table may delete the cell while the menu is open; the choice then does nothing.
    const juce::WeakReference<KxComponent> self (this);
    gui->GetDialogPresenter().ShowMenuAsync (BuildMenu(), e.getScreenPosition(), [self] (int chosen)
    {
        if (auto* knob = dynamic_cast<ControllerMinMaxKnob*> (self.get()))
            knob->ApplyMenuChoice (chosen);
    });
}

//==============================================================================
ControlKnobContainer::ControlKnobContainer (KxCore& core) : knob (core, false, 0.0)
{
    addAndMakeVisible (knob);
}

void ControlKnobContainer::resized()
{
    // Keeps the knob square and centred, 5 pixels from the top and 4 from the bottom. A cell of 60
    // by 36 gives side 27 at x 30 - 13 = 17.
    const int side = getHeight() - 9;
    knob.setBounds (getWidth() / 2 - side / 2, 5, side, side);
}
