/*
 * Presents one control to the host as a parameter with a normalised value and a name. The value is
 * kept here as an atomic, so getValue does not need the control, while setValue stores a change
 * and then passes it on. Other questions from the host look the control up by id through
 * UseControl and fall back to fixed answers when it is not found. SetControl makes and ends the
 * link to a control.
 */
#include "AutoParameter.h"

#include <limits>

#include "KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

AutoParameter::AutoParameter (const juce::String& newName, const juce::String& newSecondaryName, KxComponent* target)
    : name (newName), secondaryName (newSecondaryName), control (target)
{
    if (target != nullptr)
    {
        buttonFlag = IsButtonControl (*target);
        controlId = target->GetControlId();
        core = target->GetCore();
    }
}

AutoParameter::~AutoParameter()
{
    // Turns the weak references to this parameter null before its members go.
    masterReference.clear();
}

bool AutoParameter::IsButtonControl (const KxComponent& target)
{
    // Toggles are buttons that stay down.
    const auto type = target.GetTypeName();
    return type == "button" || type == "toggle";
}

// Looks the control up anew on each call instead of following the stored pointer. A missing id,
// core, GUI or container gives an empty result, which callers must test before use.
KxControlUse AutoParameter::UseControl() const
{
    // Pairs with the release store in SetControl, which sets core first: whoever sees the new id
    // also sees its core.
    const int id = controlId.load (std::memory_order_acquire);
    auto* owner = core.load (std::memory_order_acquire);

    if (id == 0 || owner == nullptr)
        return {};

    auto* gui = owner->guiManager.get();
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;
    return panel != nullptr ? panel->UseControlById (id) : KxControlUse();
}

//==============================================================================
float AutoParameter::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void AutoParameter::setValue (float newValue)
{
    if (newValue == getValue())
        return;

    if (IsButton())
        newValue = newValue >= 0.5f ? 1.0f : 0.0f;

    // Compared again because a button's value has been snapped: 0.7 sent to a button already at 1
    // becomes 1 and changes nothing.
    if (newValue == getValue())
        return;

    // Stored before the control is told, so the same value coming back during that call ends at
    // the first comparison.
    StoreValue (newValue);

    if (auto use = UseControl())
        use->SetNormalizedValueThreadSafe (newValue, true, true, false);
}

float AutoParameter::getDefaultValue() const
{
    // The default is in the control's own units and has to be converted to a proportion.
    if (auto use = UseControl())
        return (float) use->ValueToProportion (use->defaultValue);

    return 0.0f;
}

juce::String AutoParameter::getName (int maximumLength) const
{
    if (maximumLength <= 0)
        return {};

    juce::String first, second;

    {
        // The lock covers only the two copies; the text is put together after it is released.
        const juce::SpinLock::ScopedLockType sl (nameLock);
        first = name;
        second = secondaryName;
    }

    juce::String composed;

    // The names "Cutoff" and "Filter" give "Cutoff (Filter)", which a maximumLength of 6 cuts to
    // "Cutoff". Equal names are shown once.
    if (second.isEmpty())
        composed = first;
    else if (second == first)
        composed = second;
    else
        composed = first + " (" + second + ")";

    return composed.substring (0, maximumLength);
}

juce::String AutoParameter::getLabel() const
{
    return {};
}

int AutoParameter::getNumSteps() const
{
    // A step count of 0 or less is not passed to the host, which gets the largest int instead.
    if (auto use = UseControl())
        if (const int steps = use->GetNumSteps(); steps > 0)
            return steps;

    return std::numeric_limits<int>::max();
}

bool AutoParameter::isDiscrete() const
{
    if (auto use = UseControl())
        return use->IsStepped();

    return false;
}

bool AutoParameter::isMetaParameter() const
{
    return static_cast<bool> (UseControl());
}

//==============================================================================
juce::String AutoParameter::GetPrimaryName() const
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    return name;
}

juce::String AutoParameter::GetSecondaryName() const
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    return secondaryName;
}

void AutoParameter::SetNames (const juce::String& newName, const juce::String& newSecondaryName)
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    name = newName;
    secondaryName = newSecondaryName;
}

void AutoParameter::SetSecondaryName (const juce::String& text)
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    secondaryName = text;
}

// SetControl (nullptr) leaves the button flag and the value alone, so they are reset here.
void AutoParameter::Unbind()
{
    SetNames ({}, {});
    SetControl (nullptr);
    buttonFlag = false;
    StoreValue (0.0f);
}

// A component is bound and its current value taken over; null releases the control held so far.
void AutoParameter::SetControl (KxComponent* target)
{
    if (target != nullptr)
    {
        buttonFlag = IsButtonControl (*target);
        core = target->GetCore();
        controlId.store (target->GetControlId(), std::memory_order_release);
        control = target;
        target->SetAutoParameter (this);
        // Hosts read what the engine plays from the start, and a host's first 0 is not mistaken
        // for the value already held.
        StoreValue ((float) target->GetNormalizedValue());
        return;
    }

    if (auto* previous = control.get())
    {
        auto* held = previous->ReleaseAutoParameter();

        // The control may hand back a different parameter than this one. That one is deleted here
        // unless the processor owns it, and this object never deletes itself.
        if (held != nullptr && held != this && ! held->IsOwnedByProcessor())
            delete held;
    }

    // From here on UseControl finds nothing, so host calls get the fallback answers.
    controlId.store (0, std::memory_order_release);
    control = nullptr;
}
