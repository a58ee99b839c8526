#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

#include "KxCurveControl.h"

/** The curve cell of the MIDI-mapping and MPE tables: a curve control in link mode 1 whose value
    (point 1's y) stands for a curve amount from -1 to 1, shown and typed as a percentage
    ("Linear", "+50.0% (Exp)", "-50.0% (Log)"). A right click offers "Edit Value" and "Return To
    Default Value". Listeners hear of edits as change messages and read the amount back with
    CurveAmountFromValue (GetValue()).

    Amounts follow the sign of MPE curves (MPEAssignmentManager::ShapeByCurve): below 0 the
    response is exponential, above 0 logarithmic.

    The static conversions may be called from any thread; the control belongs to the message
    thread. */
class MyCurveControl : public KxCurveControl
{
public:
    explicit MyCurveControl (KxCore* core);

    //==============================================================================
    /** The control value of a curve amount: (amount + 1) / 2. */
    static double ValueFromCurveAmount (double amount);
    /** The curve amount of a control value: 2 value - 1, limited to -1..1. */
    static double CurveAmountFromValue (double value);

    /** The text of a value: "Linear" at 0.5, below it "+x% (Exp)", above it "-x% (Log)", x being
        the amount's size in percent with one decimal. Empty for a value that is not a number. */
    static juce::String TextForValue (double value);
    /** The value typed text asks for, given the number read from it: 0.5 when the text holds
        "lin" (in lower case, as all three words) or the number is 0; otherwise the percentage toward "exp" or "log" as the
        text names it, else by the number's sign (positive is exponential). Limited to 0..1; empty
        when the number is not finite and the text does not ask for linear. */
    static std::optional<double> ValueForText (double number, const juce::String& text);
    /** Typed text read whole: its number as the value editor reads it, then ValueForText. */
    static std::optional<double> ParseValueText (const juce::String& text);

    //==============================================================================
    enum MenuItemIds { editValueItem = 1, returnToDefaultItem = 2 };
    /** The right-click menu; "Return To Default Value" is enabled while the value is not 0.5. */
    juce::PopupMenu BuildMenu() const;
    /** Carries out a chosen item: opens the value editor, or returns to 0.5 and announces the
        change. Other ids do nothing. */
    void ApplyMenuChoice (int itemId);

    //==============================================================================
    juce::String GetValueText() const override { return TextForValue (GetValue()); }
    bool HasContextMenu() const override { return false; }
    /** Applies ValueForText and announces the change; text it cannot read changes nothing. */
    void OnValueTextEntered (double value, const juce::String& text) override;
    /** A right click that did not move opens the menu at the press. */
    void mouseUp (const juce::MouseEvent& e) override;

    static constexpr double linearValue = 0.5;

private:
    JUCE_DECLARE_NON_COPYABLE (MyCurveControl)
};
