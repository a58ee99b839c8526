#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>

/** An integer field's behaviour: a range that may be given reversed, a step, typed text read as
    a number, vertical drags over the whole range and wheel steps. It knows its owner component
    only to ask whether it is enabled; the owner hears of changed numbers through ValueChanged and
    of the numeric mode through SetNumericMode.

    Message thread only: text from other threads reaches it through the owner's queued text. */
class CNumberEditor
{
public:
    static constexpr int defaultMinimum = -999999999;
    static constexpr int defaultMaximum = 999999999;
    static constexpr int dragTravel = 200;
    static constexpr int fineDragTravel = 1000;
    /** The longest number the editor lets the user type. */
    static constexpr int maxTypedCharacters = 12;

    explicit CNumberEditor (juce::Component* owner);
    virtual ~CNumberEditor();

    /** A number changed by correction, a drag or the wheel; the base does nothing. */
    virtual void ValueChanged (int newValue);
    virtual void SetNumericMode (bool on);

    /** Not empty, only "-0123456789", and at most one '-', which must come first. */
    static bool IsValidNumberText (const juce::String& text);
    /** A valid text as a 64-bit integer, saturating at its limits; a lone "-" is 0. */
    static std::int64_t ReadNumber (const juce::String& validText);

    /** A valid number within the range becomes the value as it is; anything else brings back the
        current value (clamped into the range, which may be reversed) and announces it, so the
        owner can rewrite the text. */
    void SetValueFromText (const juce::String& text);
    /** Both ends as given; a value beyond either is clamped and announced. */
    void SetRange (int min, int max);
    /** Steps of 0 or less are ignored. */
    void SetStep (int newStep);
    void SetWheelEnabled (bool on) noexcept { wheelEnabled = on; }

    /** The characters the editor accepts: digits, and '-' unless both ends are 0 or more. */
    juce::String AllowedCharacters() const;

    void MouseDown (const juce::MouseEvent& e);
    void MouseDrag (const juce::MouseEvent& e);
    void MouseUp (const juce::MouseEvent& e);
    void MouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    /** The same without an event: a left press at y, a drag to y, a wheel movement. */
    void BeginDrag (float y, bool fine);
    void DragTo (float y);
    void EndDrag() noexcept { dragging = false; }
    void Wheel (float deltaY, bool reversed);

    int GetNumber() const noexcept { return value; }
    int GetMinimum() const noexcept { return minimum; }
    int GetMaximum() const noexcept { return maximum; }
    int GetStep() const noexcept { return step; }
    bool IsNumericMode() const noexcept { return numericMode; }
    bool IsWheelEnabled() const noexcept { return wheelEnabled; }
    bool IsDragging() const noexcept { return dragging; }

protected:
    int Lower() const noexcept { return juce::jmin (minimum, maximum); }
    int Higher() const noexcept { return juce::jmax (minimum, maximum); }
    int Clamp (std::int64_t v) const noexcept { return (int) juce::jlimit ((std::int64_t) Lower(), (std::int64_t) Higher(), v); }
    bool OwnerEnabled() const { return owner == nullptr || owner->isEnabled(); }
    /** Stores a new number and announces it when it differs from the value. */
    void MoveTo (int newValue);

private:
    juce::Component* owner;
    int minimum = defaultMinimum;
    int maximum = defaultMaximum;
    int value = -1;
    int step = 1;
    bool dragging = false;
    bool fine = false;
    int dragStartY = 0;
    int startValue = 0;
    bool numericMode = false;
    bool wheelEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (CNumberEditor)
};
