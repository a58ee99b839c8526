#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "KxComponent.h"

/** A control that holds other controls as children and sorts them into named groups, so that one
    call shows the controls of one group and hides the others (pages, alternative panels).

    Children and group members are held weakly: the container never owns them, and a control
    deleted while listed simply drops out of every list. Several groups may share a name (lookups
    find the first); a control may be a member of several groups.

    Thread rule: ShowGroup (and AddGroup when it shows the first group) may be called from any
    thread; off the message thread the switch is recorded and made later on the message thread, a
    newer request replacing a waiting one. AddChildControl and RemoveChildControl off the message
    thread are queued like the base's. Everything else is for the message thread; the host carries
    engine calls there. */
class KxComponentContainer : public juce::Component,
                             public KxComponent
{
public:
    /** Not opaque; the container takes no clicks itself, its children do. */
    explicit KxComponentContainer (KxCore* core);
    ~KxComponentContainer() override;

    //==============================================================================
    int GetNumGroups() const noexcept { return groups.size(); }
    /** Empty outside 0..count-1. */
    juce::String GetGroupName (int index) const;
    void ClearGroups();
    /** Appends an empty group (names may repeat). The first group of a visible container is shown
        at once, which hides every child. */
    void AddGroup (const juce::String& groupName);
    /** Deletes every group of that name; their members stay children. */
    void RemoveGroup (const juce::String& groupName);
    /** Shows the members of the first group of that name, then hides every other child. An
        unknown name changes nothing. Any thread (see the class comment). */
    void ShowGroup (const juce::String& groupName);
    /** Every child visible. */
    void ShowAll();
    /** Whether the first group of that name lists the control. */
    bool IsControlInGroup (KxComponent* control, const juce::String& groupName) const;

    /** Makes the control a child when it is not yet one, then a member of the first group of that
        name (once). Nothing for a null control or an empty name. */
    void AddControlToGroup (KxComponent* control, const juce::String& groupName);
    /** Removes the control from the first group of that name; it stays a child. */
    void RemoveControlFromGroup (KxComponent* control, const juce::String& groupName);

    /** The children still alive, in order of adding. */
    juce::Array<KxComponent*> GetChildren() const;
    /** The members still alive of the first group of that name. */
    juce::Array<KxComponent*> GetGroupMembers (const juce::String& groupName) const;

    //==============================================================================
    void handleAsyncUpdate() override;
    /** Unloads the skin, then deletes the container (message thread). */
    void UnloadAndDelete() override;
    /** Adds the control to the children (once) and its widget to this component, visibility
        unchanged. False for null or when either has no widget. */
    bool AddChildControl (KxComponent* control) override;
    /** Removes the control from every group and from the children, and its widget from this
        component. False for null or when either has no widget. */
    bool RemoveChildControl (KxComponent* control) override;

private:
    using ControlList = juce::Array<juce::WeakReference<KxComponent>>;

    struct Group
    {
        juce::String name;
        ControlList members;
    };

    Group* FindGroup (const juce::String& groupName) const;
    void ShowGroupNow (const juce::String& groupName);

    juce::OwnedArray<Group> groups;
    ControlList children;

    // A switch asked for off the message thread, made in handleAsyncUpdate.
    juce::SpinLock pendingLock;
    bool groupSwitchPending = false;
    juce::String pendingGroupName;

    JUCE_DECLARE_NON_COPYABLE (KxComponentContainer)
};
