/*
 * Maps curve amounts of -1 to 1 onto control values of 0 to 1, with 0.5 as the straight line, and
 * translates those values to and from percentages. Typed text and the popup menu both end in
 * SetValue followed by a change message to the listeners.
 */
#include "MyCurveControl.h"

#include <cmath>

#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxToolTip.h"

MyCurveControl::MyCurveControl (KxCore* owner) : KxCurveControl (owner)
{
    SetLinkMode (1);
}

//==============================================================================
double MyCurveControl::ValueFromCurveAmount (double amount)
{
    // An amount of -1 gives 0, 0 gives 0.5 and 1 gives 1. The amount is not limited here, unlike
    // in the reverse direction.
    return (amount + 1.0) * 0.5;
}

double MyCurveControl::CurveAmountFromValue (double value)
{
    return juce::jlimit (-1.0, 1.0, 2.0 * value - 1.0);
}

juce::String MyCurveControl::TextForValue (double value)
{
    // The sign is turned round for display: 0.25 gives d = -0.5 and "+50.0% (Exp)", 0.75 gives
    // "-50.0% (Log)". A NaN fails all three tests and gives an empty text.
    const double d = 2.0 * value - 1.0;

    if (d == 0.0)
        return "Linear";

    if (d < 0.0)
        return juce::String::formatted ("+%0.1f%% (Exp)", -100.0 * d);

    if (d > 0.0)
        return juce::String::formatted ("-%0.1f%% (Log)", 100.0 * d);

    return {};
}

std::optional<double> MyCurveControl::ValueForText (double number, const juce::String& text)
{
    // Tested before the finite check, so "lin" wins over whatever number came with it.
    if (text.contains ("lin") || number == 0.0)
        return linearValue;

    if (! std::isfinite (number))
        return std::nullopt;

    // The inverse of TextForValue: 50 gives 0.25 and -50 gives 0.75. A word overrides the sign, so
    // -50 with "exp" also gives 0.25. Numbers beyond 100 end at the limits: 150 gives -0.25, which
    // becomes 0.
    double result = 0.5 - number / 200.0;

    if (text.contains ("exp"))
        result = 0.5 - std::abs (number) / 200.0;
    else if (text.contains ("log"))
        result = 0.5 + std::abs (number) / 200.0;

    return juce::jlimit (0.0, 1.0, result);
}

std::optional<double> MyCurveControl::ParseValueText (const juce::String& text)
{
    const auto number = KxToolTip::ParseTypedNumber (text);

    if (! number)
        return text.contains ("lin") ? std::optional<double> (linearValue) : std::nullopt;

    return ValueForText (*number, text);
}

//==============================================================================
juce::PopupMenu MyCurveControl::BuildMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (editValueItem, TRANS ("Edit Value"));
    // Greyed out while the value is already the linear one.
    menu.addItem (returnToDefaultItem, TRANS ("Return To Default Value"), GetValue() != linearValue);
    return menu;
}

// Other ids do nothing, such as the 0 JUCE reports for a dismissed menu.
void MyCurveControl::ApplyMenuChoice (int itemId)
{
    if (itemId == editValueItem)
    {
        if (auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr)
            gui->EditControlValue (this);
    }
    else if (itemId == returnToDefaultItem)
    {
        SetValue (linearValue, true, true, true);
        sendChangeMessage();
    }
}

void MyCurveControl::OnValueTextEntered (double value, const juce::String& text)
{
    // Text that gives no value leaves the control unchanged and sends no message.
    if (const auto result = ValueForText (value, text))
    {
        SetValue (*result, true, true, true);

        // The engine may have deleted the control as it heard the value.
        if (! IsRetired())
            sendChangeMessage();
    }
}

void MyCurveControl::mouseUp (const juce::MouseEvent& e)
{
    KxCurveControl::mouseUp (e);

    // A right-button drag opens no menu.
    if (! IsPopupClick (e) || e.mouseWasDraggedSinceMouseDown())
        return;

    auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr;

    if (gui == nullptr)
        return;

    // The cell may be deleted while the menu is open; the choice then does nothing.
    const juce::WeakReference<KxComponent> self (this);
    gui->GetDialogPresenter().ShowMenuAsync (BuildMenu(), e.getMouseDownScreenPosition(), [self] (int chosen)
    {
        if (auto* cell = dynamic_cast<MyCurveControl*> (self.get()))
            cell->ApplyMenuChoice (chosen);
    });
}
