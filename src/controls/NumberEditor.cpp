/*
 * Turns typed text, vertical drags and wheel steps into one integer kept within a range that may
 * run backwards. Typed text is checked as a plain integer and read with saturation before it may
 * replace the value. A drag is measured from the value and pixel saved at the press, and the wheel
 * adds or subtracts one step. Arithmetic is done in 64 bits and narrowed only after a range check
 * or clamp, and the owner hears of results through ValueChanged.
 */
#include "NumberEditor.h"

#include <cmath>
#include <limits>

namespace
{
/** A pixel position as the drag arithmetic holds it: to the nearest integer, within 32 bits. */
int PixelOf (float y)
{
    // NaN and infinity have no integer value, so they are caught before the cast.
    if (! std::isfinite (y))
        return 0;

    // The limits are applied in double because a float cannot hold 2147483647 exactly.
    return (int) juce::jlimit (-2147483648.0, 2147483647.0, std::round ((double) y));
}
}

CNumberEditor::CNumberEditor (juce::Component* ownerComponent) : owner (ownerComponent) {}
CNumberEditor::~CNumberEditor() = default;

void CNumberEditor::ValueChanged (int) {}
void CNumberEditor::SetNumericMode (bool on) { numericMode = on; }

bool CNumberEditor::IsValidNumberText (const juce::String& text)
{
    if (text.isEmpty())
        return false;

    int index = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (c == '-')
        {
            if (index != 0)
                return false;
        }
        else if (c < '0' || c > '9')
        {
            return false;
        }
    }

    return true;
}

// Each check runs before the multiplication, so n itself never overflows. With n at
// 922337203685477580, a further 7 still fits the positive limit, while an 8 returns the maximum.
std::int64_t CNumberEditor::ReadNumber (const juce::String& validText)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    const bool negative = validText.startsWithChar ('-');
    std::int64_t n = 0;

    for (auto p = validText.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            continue;

        const int digit = (int) (c - '0');

        // Accumulated towards the sign's own limit, so the most negative number is reachable.
        if (negative)
        {
            if (n < (least + digit) / 10)
                return least;

            n = n * 10 - digit;
        }
        else
        {
            if (n > (most - digit) / 10)
                return most;

            n = n * 10 + digit;
        }
    }

    return n;
}

void CNumberEditor::SetValueFromText (const juce::String& text)
{
    if (IsValidNumberText (text))
    {
        const auto n = ReadNumber (text);

        // The range test comes before the cast to int, so 4294967297 is rejected rather than
        // wrapping to 1.
        if (n >= Lower() && n <= Higher())
        {
            value = (int) n;
            return;
        }
    }

    // Limited within the range's two ends whichever way round it was given: a reversed range
    // must keep a current value that lies inside it.
    value = Clamp (value);
    // Announced even when the number stayed the same: with range 0..10 and value 5, typing "50"
    // reports 5 again. Accepted text returns earlier without an announcement.
    ValueChanged (value);
}

void CNumberEditor::SetRange (int min, int max)
{
    // Both ends are stored first because Clamp reads them. With min above max, the test below
    // holds for every value, so a reversed range always announces.
    minimum = min;
    maximum = max;

    if (value < min || value > max)
    {
        value = Clamp (value);
        ValueChanged (value);
    }
}

void CNumberEditor::SetStep (int newStep)
{
    if (newStep > 0)
        step = newStep;
}

juce::String CNumberEditor::AllowedCharacters() const
{
    return minimum >= 0 && maximum >= 0 ? "0123456789" : "0123456789-";
}

void CNumberEditor::MoveTo (int newValue)
{
    if (newValue != value)
    {
        // Stored before the call, so a handler that asks GetNumber sees the new number.
        value = newValue;
        ValueChanged (newValue);
    }
}

//==============================================================================
void CNumberEditor::BeginDrag (float y, bool fineDrag)
{
    startValue = value;
    dragging = true;
    fine = fineDrag;
    dragStartY = PixelOf (y);
}

void CNumberEditor::DragTo (float y)
{
    if (! numericMode || ! dragging || minimum == maximum || ! OwnerEnabled())
        return;

    // Upward movement counts as positive. In a 0..100 range, 20 pixels up add 20 * 100 / 200 = 10,
    // or 2 in a fine drag.
    const std::int64_t travel = fine ? fineDragTravel : dragTravel;
    // Both factors fit 32 bits, so the product stays within 64.
    const std::int64_t distance = (std::int64_t) dragStartY - PixelOf (y);
    const std::int64_t width = std::abs ((std::int64_t) maximum - (std::int64_t) minimum);
    const std::int64_t bounded = juce::jlimit ((std::int64_t) std::numeric_limits<int>::min(), (std::int64_t) std::numeric_limits<int>::max(), distance);
    std::int64_t change = bounded * width / travel;

    // Multiples of the step count from the start value. Dragging up from 0 in 0..100 with step 30,
    // 199 pixels give 99, snapped to 90; at 200 pixels the snapping is skipped and 100 is reached.
    if (step > 1 && distance < travel)
    {
        const std::int64_t snapped = (std::abs (change) / step) * step;
        change = distance < 0 ? -snapped : snapped;
    }

    // Subtracting for a reversed range keeps an upward drag heading for maximum.
    const std::int64_t moved = minimum <= maximum ? (std::int64_t) startValue + change : (std::int64_t) startValue - change;
    MoveTo (Clamp (moved));
}

void CNumberEditor::Wheel (float deltaY, bool reversed)
{
    // A wheel step during a drag would be lost at the next movement, which recomputes from
    // startValue.
    if (! numericMode || ! wheelEnabled || dragging || ! OwnerEnabled())
        return;

    std::int64_t next = (std::int64_t) value + step;

    if (deltaY < 0.0f || (deltaY > 0.0f && reversed))
        next = (std::int64_t) value - step;

    MoveTo (Clamp (next));
}

void CNumberEditor::MouseDown (const juce::MouseEvent& e)
{
    if (numericMode && e.mods.isLeftButtonDown())
        BeginDrag (e.position.y, e.mods.isCtrlDown());
}

void CNumberEditor::MouseDrag (const juce::MouseEvent& e)
{
    DragTo (e.position.y);
}

void CNumberEditor::MouseUp (const juce::MouseEvent&)
{
    EndDrag();
}

void CNumberEditor::MouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    Wheel (wheel.deltaY, wheel.isReversed);
}
