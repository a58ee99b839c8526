// Host operations on any control by id. Each holds the control for the operation (a use), so
// the message thread cannot delete it meanwhile; an unknown id does nothing.
#include "KxHost.h"

#include "AutoParameter.h"
#include "KxCore.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

namespace
{
KxControlUse UseControl (KxCore* core, int id)
{
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    auto* panel = gui != nullptr ? gui->GetContainer() : nullptr;
    return panel != nullptr ? panel->UseControlById (id) : KxControlUse();
}

/** Widget changes the control does not queue itself: at once on the message thread, else carried
    there and applied when the control still exists. */
template <class Change>
void ChangeOnMessageThread (KxControlUse& use, Change&& change)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        change (*use.get());
        return;
    }

    juce::WeakReference<KxComponent> target (use.get());
    juce::MessageManager::callAsync ([target, change = std::forward<Change> (change)]() mutable
    {
        if (auto* control = target.get())
            change (*control);
    });
}
}

void KxHost::SetControlValue (int id, double value, bool notifyHost)
{
    if (auto control = UseControl (core, id))
    {
        // Silently: the host learns the value when it next asks, without a change message.
        if (! notifyHost)
            if (auto* parameter = control->GetAutoParameter())
                parameter->StoreValue ((float) control->ValueToProportion (value));

        control->SetValueFromModule (value);

        if (notifyHost && control->HasAutomationParameter())
            control->NotifyHost();
    }
}

void KxHost::SetControlAutomationIndex (int id, int index)
{
    // The parameter list is the message thread's: it is built there at binding.
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [index] (KxComponent& c) { c.SetAutomationIndex (index); });
}

void KxHost::SetMPEValue (int dimension, int channel, double value, double altValue, bool mark)
{
    if (auto* manager = core != nullptr ? core->mpeManager.get() : nullptr)
        manager->SetMPEValue (dimension, channel, value, altValue, mark);
}

bool KxHost::AddChildControl (int parentId, int childId)
{
    auto parent = UseControl (core, parentId);
    auto child = UseControl (core, childId);
    return parent && child && parent->AddChildControl (child.get());
}

bool KxHost::RemoveChildControl (int parentId, int childId)
{
    auto parent = UseControl (core, parentId);
    auto child = UseControl (core, childId);
    return parent && child && parent->RemoveChildControl (child.get());
}

void KxHost::SetControlZOrder (int id, int index)
{
    if (auto control = UseControl (core, id))
        control->SetZOrder (index);
}

void KxHost::SetControlTransparency (int id, double transparency)
{
    if (auto control = UseControl (core, id))
        control->SetTransparency (transparency);
}

void KxHost::SetControlSkin (int id, const char* skinName)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [name = TextFromOutsideBytes (skinName)] (KxComponent& c) { c.SetSkinByName (name); });
}

void KxHost::SetControlEnabled (int id, bool enabled)
{
    if (auto control = UseControl (core, id))
        control->SetEnabled (enabled);
}

void KxHost::SetControlVisible (int id, bool visible)
{
    if (auto control = UseControl (core, id))
        control->SetVisible (visible);
}

void KxHost::SetControlPosition (int id, int x, int y)
{
    if (auto control = UseControl (core, id))
        control->SetPosition (x, y);
}

void KxHost::SetControlSize (int id, int width, int height)
{
    if (auto control = UseControl (core, id))
        control->SetSize (width, height);
}

void KxHost::SetControlInterceptsMouse (int id, bool enabled)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [enabled] (KxComponent& c) { c.SetMouseEnabled (enabled); });
}

void KxHost::DeleteControl (int id)
{
    auto control = UseControl (core, id);

    if (! control)
        return;

    juce::WeakReference<KxComponent> target (control.get());
    // The deletion waits for every use of the control to end, this one included.
    control.Release();

    auto remove = [target]() mutable { KxComponent::Destroy (target.get()); };

    if (juce::MessageManager::existsAndIsCurrentThread())
        remove();
    else
        juce::MessageManager::callAsync (std::move (remove));
}

void KxHost::DisableControlUndo (int id)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [] (KxComponent& c) { c.bUndoEnabled = false; });
}

void KxHost::SetControlMouseWhenDisabled (int id, bool enabled)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [enabled] (KxComponent& c) { c.SetMouseWhenDisabled (enabled); });
}

void KxHost::BringControlToFront (int id, bool takeFocus)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [takeFocus] (KxComponent& c)
        {
            if (auto* widget = c.GetComponent())
                widget->toFront (takeFocus);
        });
}

void KxHost::SendControlToBack (int id)
{
    if (auto control = UseControl (core, id))
        ChangeOnMessageThread (control, [] (KxComponent& c)
        {
            if (auto* widget = c.GetComponent())
                widget->toBack();
        });
}
