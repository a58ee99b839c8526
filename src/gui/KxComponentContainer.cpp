/*
 * Keeps a list of child controls and named groups over them, and shows one group by hiding every
 * child outside it. Both lists hold weak references, so a deleted control reads as null and is
 * skipped or purged. The lists belong to the message thread: a group switch asked for elsewhere is
 * parked under a spin lock until the async update applies it, while adding or removing a child
 * goes through the base's queue.
 */
#include "KxComponentContainer.h"
#include "gui/GuiThread.h"

namespace
{
using ControlList = juce::Array<juce::WeakReference<KxComponent>>;

// A dead entry reads as null and would match a null control, so callers pass a control known to be
// non-null.
bool Lists (const ControlList& list, const KxComponent* control)
{
    for (const auto& entry : list)
        if (entry.get() == control)
            return true;

    return false;
}

/** Drops every entry of the control and every entry whose control is gone. */
void RemoveFrom (ControlList& list, const KxComponent* control)
{
    list.removeIf ([control] (const juce::WeakReference<KxComponent>& entry)
                   {
                       return entry.get() == nullptr || entry.get() == control;
                   });
}

juce::Array<KxComponent*> Alive (const ControlList& list)
{
    juce::Array<KxComponent*> result;

    for (const auto& entry : list)
        if (auto* control = entry.get())
            result.add (control);

    return result;
}
}

// The container is its own widget, so the base receives this object in both roles.
KxComponentContainer::KxComponentContainer (KxCore* owner) : KxComponent (owner, this)
{
    setOpaque (false);
    // Clicks pass through the container's empty areas but still reach its children.
    setInterceptsMouseClicks (false, true);
}

KxComponentContainer::~KxComponentContainer()
{
    // Retiring comes first: once no engine thread can use the container, no new update can be
    // triggered after the cancel.
    RetireFromEngineThreads();
    cancelPendingUpdate();
}

juce::String KxComponentContainer::GetGroupName (int index) const
{
    if (auto* group = groups[index])
        return group->name;

    return {};
}

void KxComponentContainer::ClearGroups()
{
    groups.clear();
}

KxComponentContainer::Group* KxComponentContainer::FindGroup (const juce::String& groupName) const
{
    for (auto* group : groups)
        if (group->name == groupName)
            return group;

    return nullptr;
}

void KxComponentContainer::AddGroup (const juce::String& groupName)
{
    groups.add (new Group { groupName, {} });

    // The first group is shown while still empty, which hides every child already present.
    if (groups.size() == 1 && isVisible())
        ShowGroup (groupName);
}

void KxComponentContainer::RemoveGroup (const juce::String& groupName)
{
    // Counts down so that a removal does not shift entries still to be visited.
    for (int i = groups.size(); --i >= 0;)
        if (groups.getUnchecked (i)->name == groupName)
            groups.remove (i);
}

void KxComponentContainer::ShowGroup (const juce::String& groupName)
{
    if (IsGuiThread())
    {
        ShowGroupNow (groupName);
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        // A later request overwrites a waiting one: "A" then "B" before the update runs shows only
        // "B".
        pendingGroupName = groupName;
        groupSwitchPending = true;
    }

    triggerAsyncUpdate();
}

void KxComponentContainer::ShowGroupNow (const juce::String& groupName)
{
    auto* group = FindGroup (groupName);

    // An unknown name leaves visibility as it is.
    if (group == nullptr)
        return;

    // Members first, so a control in the shown group is never hidden in between.
    juce::Array<KxComponent*> others;

    for (auto* child : Alive (children))
    {
        if (Lists (group->members, child))
            child->SetVisible (true);
        else
            others.add (child);
    }

    for (auto* child : others)
        child->SetVisible (false);
}

void KxComponentContainer::ShowAll()
{
    for (auto* child : Alive (children))
        child->SetVisible (true);
}

bool KxComponentContainer::IsControlInGroup (KxComponent* control, const juce::String& groupName) const
{
    auto* group = FindGroup (groupName);
    return control != nullptr && group != nullptr && Lists (group->members, control);
}

void KxComponentContainer::AddControlToGroup (KxComponent* control, const juce::String& groupName)
{
    if (control == nullptr || groupName.isEmpty())
        return;

    // Runs before the group lookup, so an unknown group name still makes the control a child.
    if (! Lists (children, control))
        AddChildControl (control);

    if (auto* group = FindGroup (groupName); group != nullptr && ! Lists (group->members, control))
        group->members.add (control);
}

void KxComponentContainer::RemoveControlFromGroup (KxComponent* control, const juce::String& groupName)
{
    if (control == nullptr || groupName.isEmpty())
        return;

    if (auto* group = FindGroup (groupName))
        RemoveFrom (group->members, control);
}

juce::Array<KxComponent*> KxComponentContainer::GetChildren() const
{
    return Alive (children);
}

juce::Array<KxComponent*> KxComponentContainer::GetGroupMembers (const juce::String& groupName) const
{
    auto* group = FindGroup (groupName);
    return group != nullptr ? Alive (group->members) : juce::Array<KxComponent*>();
}

//==============================================================================
void KxComponentContainer::handleAsyncUpdate()
{
    KxComponent::handleAsyncUpdate();

    juce::String groupName;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);

        // The update may have been triggered for other work, so the flag tells whether a switch is
        // waiting.
        if (! groupSwitchPending)
            return;

        groupSwitchPending = false;
        groupName = std::exchange (pendingGroupName, {});
    }

    // Runs after the lock is released, so other threads never spin while controls change
    // visibility.
    ShowGroupNow (groupName);
}

void KxComponentContainer::UnloadAndDelete()
{
    UnloadSkin();
    // May delete this object, so nothing may follow it.
    KxComponent::Destroy (this);
}

bool KxComponentContainer::AddChildControl (KxComponent* control)
{
    if (control == nullptr)
        return false;

    // The lists belong to the message thread: the base's queued job calls back here there.
    if (! IsGuiThread())
        return KxComponent::AddChildControl (control);

    // Null matches no live control, so this only purges dead entries.
    RemoveFrom (children, nullptr);

    if (! Lists (children, control))
        children.add (control);

    auto* widget = control->GetComponent();

    if (widget == nullptr)
        return false;

    // Leaves the widget's visible flag alone; showing it is up to the group calls.
    addChildComponent (widget);
    return true;
}

bool KxComponentContainer::RemoveChildControl (KxComponent* control)
{
    if (control == nullptr)
        return false;

    if (! IsGuiThread())
        return KxComponent::RemoveChildControl (control);

    // Without this, group membership would return if the control were added again.
    for (auto* group : groups)
        RemoveFrom (group->members, control);

    RemoveFrom (children, control);

    auto* widget = control->GetComponent();

    if (widget == nullptr)
        return false;

    removeChildComponent (widget);
    return true;
}
