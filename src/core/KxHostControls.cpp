// Host operations on any control by id, and on component containers. Each holds the control for
// the operation (a use), so the message thread cannot delete it meanwhile; an unknown id does
// nothing.
#include "KxHost.h"
#include "KxModule.h"

#include "controls/ControlOperations.h"

#include "AutoParameter.h"
#include "KxCore.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxComponentContainer.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

namespace
{
using ControlOperations::UseControl;

template <class Change>
void ChangeOnMessageThread (KxControlUse& use, Change&& change)
{
    ControlOperations::ChangeOnMessageThread (use.get(), std::forward<Change> (change));
}

/** A change to a component container, made on the message thread; nothing when the id names no
    container. A second control, when given, travels weakly and must still exist on arrival. */
template <class Change>
void ChangeContainer (KxCore* core, int containerId, Change&& change)
{
    ControlOperations::ChangeControlOfKind<KxComponentContainer> (core, containerId, std::forward<Change> (change));
}

template <class Change>
void ChangeContainerAndControl (KxCore* core, int containerId, int controlId, Change&& change)
{
    auto control = UseControl (core, controlId);

    if (! control)
        return;

    ChangeContainer (core, containerId, [target = juce::WeakReference<KxComponent> (control.get()),
                                         change = std::forward<Change> (change)] (KxComponentContainer& container) mutable
    {
        if (auto* c = target.get())
            change (container, *c);
    });
}
}

void KxHost::SetControlValue (int id, double value, bool notifyHost)
{
    if (auto control = UseControl (core, id))
    {
        control->bSuppressTooltipOnce = true;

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

    // A control retires through its core's panel: once the core is gone there is nothing to do.
    auto remove = [target, owner = juce::WeakReference<KxCore> (core)]() mutable
    {
        if (owner != nullptr)
            KxComponent::Destroy (target.get());
    };

    // A thread holding the message manager's lock (a plug-in wrapper closing an instance) may
    // delete widgets too; carried later, the deletion would outlive the instance.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager())
        remove();
    else
        PostToMessageThread (core, std::move (remove));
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

//==============================================================================
// Component containers. Every change but a group switch is carried to the message thread, where
// the lists and the component tree belong; a group switch records itself and follows there.

void KxHost::AddContainerGroup (int containerId, const char* groupName)
{
    ChangeContainer (core, containerId, [name = TextFromOutsideBytes (groupName)] (KxComponentContainer& c) { c.AddGroup (name); });
}

int KxHost::CreateContainer (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxComponentContainer> (core, mc, "CreateContainer", [] (KxComponentContainer&) {});
}

void KxHost::RemoveContainerGroup (int containerId, const char* groupName)
{
    ChangeContainer (core, containerId, [name = TextFromOutsideBytes (groupName)] (KxComponentContainer& c) { c.RemoveGroup (name); });
}

void KxHost::ShowContainerGroup (int containerId, const char* groupName)
{
    // ShowGroup carries itself to the message thread: a newer request replaces a waiting one.
    if (auto container = ControlOperations::UseControlOfKind<KxComponentContainer> (core, containerId))
        container->ShowGroup (TextFromOutsideBytes (groupName));
}

void KxHost::AddControlToContainerGroup (int containerId, int controlId, const char* groupName)
{
    ChangeContainerAndControl (core, containerId, controlId, [name = TextFromOutsideBytes (groupName)] (KxComponentContainer& container, KxComponent& control)
    {
        container.AddControlToGroup (&control, name);
    });
}

void KxHost::RemoveControlFromContainerGroup (int containerId, int controlId, const char* groupName)
{
    ChangeContainerAndControl (core, containerId, controlId, [name = TextFromOutsideBytes (groupName)] (KxComponentContainer& container, KxComponent& control)
    {
        container.RemoveControlFromGroup (&control, name);
    });
}

void KxHost::AddControlToContainer (int containerId, int controlId)
{
    ChangeContainerAndControl (core, containerId, controlId, [] (KxComponentContainer& container, KxComponent& control)
    {
        container.AddChildControl (&control);
    });
}

void KxHost::AddControlToContainer2 (int containerId, int controlId)
{
    AddControlToContainer (containerId, controlId);
}

void KxHost::ShowAllContainerControls (int containerId)
{
    ChangeContainer (core, containerId, [] (KxComponentContainer& c) { c.ShowAll(); });
}
