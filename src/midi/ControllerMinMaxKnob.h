#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/KxKnob.h"

/** The small range knob of the mapping and MPE tables: a knob with its own built-in drawing,
    showing its value as a percentage (optionally after its name), never learnable and without the
    panel's right-click menu; a right click offers "Edit Value" and "Return To Default Value".
    It remembers the value a drag began with, for the table's undo step, and marks the preset
    modified when a drag ends or a value is typed. Message thread. */
class ControllerMinMaxKnob : public KxKnob
{
public:
    ControllerMinMaxKnob (KxCore& core, bool namePrefix, double defaultValue);

    void SetReturnValue (double value) noexcept { returnValue = value; }
    double GetReturnValue() const noexcept { return returnValue; }
    double GetDragStartValue() const noexcept { return dragStartValue; }

    enum MenuItemIds { editValueItem = 1, returnToDefaultItem = 2 };
    /** The right-click menu; "Return To Default Value" is enabled while the value differs from it. */
    juce::PopupMenu BuildMenu() const;
    void ApplyMenuChoice (int itemId);

    // KxComponent
    /** "%.01f%%" of the value times 100, after "<name>: " with the name prefix. */
    juce::String GetValueText() const override;
    bool HasContextMenu() const override { return false; }
    /** A typed number is a percentage. */
    void OnValueTextEntered (double value, const juce::String& text) override;

    // juce::Slider
    void mouseUp (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    void MarkPresetModified();

    bool namePrefix = false;
    double returnValue = 0.0;
    double dragStartValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ControllerMinMaxKnob)
};

/** The mapping table's range cell: one knob, square, centred below a 5-pixel margin. */
class ControlKnobContainer : public juce::Component
{
public:
    explicit ControlKnobContainer (KxCore& core);

    ControllerMinMaxKnob& GetKnob() noexcept { return knob; }
    void resized() override;

private:
    ControllerMinMaxKnob knob;

    JUCE_DECLARE_NON_COPYABLE (ControlKnobContainer)
};
