#pragma once

// What every per-control host operation shares: finding the panel, holding a control of the
// expected kind for one operation, carrying a widget change to the message thread, and the create
// pattern. An id that names no control, or a control of another kind, gives nothing: the
// operation then returns its neutral result.

#include <juce_gui_basics/juce_gui_basics.h>
#include "gui/GuiThread.h"
#include <utility>

#include "KxModule.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace ControlOperations
{
/** The engine's skin of that name for the control's type, as the panel's lookup finds it; null
    when there is none. */
inline juce::Uuid LookupSkinIdFor (const KxComponent& control, const juce::String& skinName)
{
    juce::Uuid id;

    if (auto* panel = PanelOf (control.GetCore()))
        panel->LookupSkinId (id, skinName, control.GetTypeName());

    return id;
}

/** Any thread. The control with that id held for the operation (see KxControlUse). */
inline KxControlUse UseControl (KxCore* core, int id)
{
    auto* panel = PanelOf (core);
    return panel != nullptr ? panel->UseControlById (id) : KxControlUse();
}

/** A control of one kind held for one operation; empty when the id names no control or one of
    another kind. The kind is checked while the use holds the control, so the control cannot be
    half-destroyed meanwhile (controls retire from engine threads before their destructors run). */
template <class Kind>
class KindUse
{
public:
    KindUse() = default;
    explicit KindUse (KxControlUse&& found)
        : use (std::move (found)), control (use ? dynamic_cast<Kind*> (use.get()) : nullptr)
    {
        if (control == nullptr)
            use.Release();
    }

    Kind* get() const noexcept { return control; }
    Kind* operator->() const noexcept { return control; }
    explicit operator bool() const noexcept { return control != nullptr; }
    /** The underlying use, for helpers that take any control. */
    KxControlUse& Use() noexcept { return use; }

private:
    KxControlUse use;
    Kind* control = nullptr;
};

/** Any thread. The control with that id when it is a Kind. */
template <class Kind>
KindUse<Kind> UseControlOfKind (KxCore* core, int id)
{
    return KindUse<Kind> (UseControl (core, id));
}

/** The audio thread's form of UseControlOfKind: empty while another thread holds the control
    table (tableBusy, when given, says so), so the caller never waits. */
template <class Kind>
KindUse<Kind> TryUseControlOfKind (KxCore* core, int id, bool* tableBusy = nullptr)
{
    if (tableBusy != nullptr)
        *tableBusy = false;

    auto* panel = PanelOf (core);
    return KindUse<Kind> (panel != nullptr ? panel->TryUseControlById (id, tableBusy) : KxControlUse());
}

/** Applies a change to the control: at once on the message thread, else carried there (through
    its instance's MessageThreadWork) and applied when the control still exists. */
template <class Kind, class Change>
void ChangeOnMessageThread (Kind* control, Change&& change)
{
    if (control == nullptr)
        return;

    if (IsGuiThread())
    {
        change (*control);
        return;
    }

    juce::WeakReference<KxComponent> target (static_cast<KxComponent*> (control));
    PostToMessageThread (control->GetCore(), [target, change = std::forward<Change> (change)]() mutable
    {
        if (auto* kind = dynamic_cast<Kind*> (target.get()))
            change (*kind);
    });
}

/** Looks the control up by id and, when it is a Kind, changes it on the message thread. */
template <class Kind, class Change>
void ChangeControlOfKind (KxCore* core, int id, Change&& change)
{
    if (auto control = UseControlOfKind<Kind> (core, id))
        ChangeOnMessageThread (control.get(), std::forward<Change> (change));
}

/** The create pattern, message thread only (a widget is made and parented there): constructs the
    control, ties it to the engine's record and its two names, registers it, shows it as the
    panel's top-most child (below always-on-top children) and then lets initialise apply the
    family's first settings. Returns the new id; 0 without a panel or off the message thread. */
template <class Kind, class Initialise>
int CreateControl (KxCore* core, KxModuleControl* mc, const char* operationName, Initialise&& initialise)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return 0;

    if (! IsGuiThread())
    {
        juce::Logger::writeToLog (juce::String ("KxHost::") + operationName + "() called off the message thread: no control created");
        return 0;
    }

    auto* control = new Kind (core);
    control->moduleControl = mc;

    if (mc != nullptr)
    {
        control->SetName (TextFromOutsideBytes (mc->name, sizeof (mc->name)));
        control->SetDisplayName (TextFromOutsideBytes (mc->displayName, sizeof (mc->displayName)));
    }

    panel->RegisterEngineControl (control);

    if (auto* widget = control->GetComponent())
        panel->addAndMakeVisible (widget);

    initialise (*control);
    return control->GetControlId();
}
}
