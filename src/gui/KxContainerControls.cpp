// The panel's control table and layouts: under one lock so that engine threads can look controls
// up while the message thread adds and removes them.
#include "KxContainer.h"
#include "gui/GuiThread.h"

#include <algorithm>

#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/KxComponent.h"
#include "gui/KxLayout.h"

//==============================================================================
void KxContainer::RegisterControl (KxComponent* control)
{
    if (control == nullptr)
        return;

    {
        const juce::ScopedLock sl (controlTableLock);
        // After every control with an equal id.
        const auto place = std::upper_bound (controlTable.begin(), controlTable.end(), control->GetControlId(),
                                             [] (int value, const KxComponent* c) { return value < c->GetControlId(); });
        // Inserting id 5 into 2, 5, 5, 9 gives position 3, before the 9. The binary search in
        // FindInTable relies on this order, so a control's id must not change while it is listed.
        controlTable.insert ((int) (place - controlTable.begin()), control);
    }

    // The second argument extends listening to the widget's nested children, so moves over them
    // reach the panel as well.
    if (auto* widget = control->GetComponent())
        widget->addMouseListener (this, true);
}

void KxContainer::RegisterEngineControl (KxComponent* control)
{
    if (control == nullptr)
        return;

    RegisterControl (control);
    // RegisterControl has released the lock by now, so another thread can find the control in the
    // table shortly before it is listed here.
    const juce::ScopedLock sl (controlTableLock);
    engineControls.add (control);
}

void KxContainer::UnregisterControl (KxComponent* control)
{
    if (control == nullptr)
        return;

    // The control must still have its widget when it is unregistered, otherwise the panel cannot
    // be taken off its listeners.
    if (auto* widget = control->GetComponent())
        widget->removeMouseListener (this);

    {
        const juce::ScopedLock sl (controlTableLock);
        // From here no lookup by id can hand out a new use of the control; uses taken earlier are
        // unaffected. Only one entry goes, so a control registered twice would stay listed once.
        controlTable.removeFirstMatchingValue (control);
        engineControls.removeFirstMatchingValue (control);
    }

    // The table lock was released with the block above, which keeps the two locks from ever being
    // nested.
    const juce::ScopedLock sl (layoutLock);

    for (auto* layout : layouts)
        layout->RemoveControl (control);
}

//==============================================================================
KxLayout* KxContainer::FindLayoutLocked (const juce::String& layoutName) const
{
    // Layouts may be unnamed; an empty name matches none of them rather than the first unnamed
    // one.
    if (layoutName.isEmpty())
        return nullptr;

    for (auto* layout : layouts)
        if (layout->GetName().isNotEmpty() && layout->GetName() == layoutName)
            return layout;

    return nullptr;
}

// The pointer outlives the lock, which holds only on the message thread, where layouts are
// deleted.
KxLayout* KxContainer::FindLayout (const juce::String& layoutName)
{
    const juce::ScopedLock sl (layoutLock);
    return FindLayoutLocked (layoutName);
}

bool KxContainer::FindLayoutWeak (const juce::String& layoutName, juce::WeakReference<KxLayout>& found)
{
    const juce::ScopedLock sl (layoutLock);
    auto* layout = FindLayoutLocked (layoutName);
    // Set under the lock, while the layout is still listed and so cannot be in deletion. When
    // nothing matches, any earlier reference in found is cleared.
    found = layout;
    return layout != nullptr;
}

void KxContainer::AddLayout (KxLayout* layout)
{
    if (layout == nullptr)
        return;

    const juce::ScopedLock sl (layoutLock);

    // The array owns its entries, so a layout listed twice would be deleted twice.
    if (! layouts.contains (layout))
        layouts.add (layout);
}

void KxContainer::DeleteLayout (const juce::String& layoutName)
{
    // Declared outside the locked block so that the layout's destructor runs after the lock is
    // released.
    std::unique_ptr<KxLayout> removed;

    {
        const juce::ScopedLock sl (layoutLock);

        // removeAndReturn hands over ownership without deleting; an unknown name leaves the
        // pointer empty and nothing happens.
        if (auto* layout = FindLayoutLocked (layoutName))
            removed.reset (layouts.removeAndReturn (layouts.indexOf (layout)));
    }
}

void KxContainer::ApplyLayout (const juce::String& layoutName)
{
    if (IsGuiThread())
    {
        // Layouts are deleted on this thread only, so the one found stays while it is applied;
        // applying it outside the lock lets engine threads add layouts meanwhile.
        if (auto* layout = FindLayout (layoutName))
            layout->Apply();

        return;
    }

    // Off the message thread Apply only posts a message to the layout.
    const juce::ScopedLock sl (layoutLock);

    // The lock stays held through Apply, so the message thread cannot take the layout off the list
    // and delete it between the search and the post.
    if (auto* layout = FindLayoutLocked (layoutName))
        layout->Apply();
}

int KxContainer::GetNumLayouts() const
{
    const juce::ScopedLock sl (layoutLock);
    return layouts.size();
}

KxComponent* KxContainer::FindInTable (int id) const
{
    // Gives the first entry whose id is not below the one sought. In 2, 5, 5, 9 a search for 5
    // stops at the first 5; a search for 6 stops at 9, fails the comparison and yields null.
    const auto found = std::lower_bound (controlTable.begin(), controlTable.end(), id,
                                         [] (const KxComponent* c, int value) { return c->GetControlId() < value; });

    if (found != controlTable.end() && (*found)->GetControlId() == id)
        return *found;

    return nullptr;
}

KxControlUse KxContainer::UseControlById (int id)
{
    // Done before the search, so the counter also moves past an id that names no control yet.
    KxComponent::ReserveControlId (id);
    // Controls are deleted on the message thread, so a use held there needs no count; a deletion
    // on that same thread would otherwise wait for its own caller.
    const bool counted = ! IsGuiThread();

    // Taken inside the lock: a control leaves the table under it before it waits for its uses.
    const juce::ScopedLock sl (controlTableLock);

    if (auto* control = FindInTable (id))
        return KxControlUse (control, counted);

    return {};
}

KxControlUse KxContainer::TryUseControlById (int id, bool* tableBusy)
{
    KxComponent::ReserveControlId (id);
    const bool counted = ! IsGuiThread();
    // The lock is re-entrant: the attempt fails only while another thread holds it, not when this
    // thread already does.
    const juce::ScopedTryLock sl (controlTableLock);

    if (tableBusy != nullptr)
        *tableBusy = ! sl.isLocked();

    if (! sl.isLocked())
        return {};

    if (auto* control = FindInTable (id))
        return KxControlUse (control, counted);

    return {};
}

juce::WeakReference<KxComponent> KxContainer::FindControlById (int id)
{
    KxComponent::ReserveControlId (id);

    const juce::ScopedLock sl (controlTableLock);
    return FindInTable (id);
}

juce::WeakReference<KxComponent> KxContainer::GetControlAt (int index)
{
    const juce::ScopedLock sl (controlTableLock);

    if (! juce::isPositiveAndBelow (index, controlTable.size()))
        return {};

    return controlTable.getUnchecked (index);
}

juce::WeakReference<KxComponent> KxContainer::FindControlByName (const juce::String& controlName)
{
    const juce::ScopedLock sl (controlTableLock);

    // The table is sorted by id, not name, so this is a linear walk; of equal names the lowest id
    // wins.
    for (auto* control : controlTable)
        if (control->GetName() == controlName)
            return control;

    return {};
}

juce::Array<KxComponent*> KxContainer::CopyControlTable()
{
    const juce::ScopedLock sl (controlTableLock);
    // The copy is made before the lock is released. Later changes to the table do not disturb a
    // walk over it, but a control deleted during the walk leaves a dangling pointer, so walks that
    // may delete controls need weak references, as in RefreshValueTexts.
    return controlTable;
}

std::vector<KxControlUse> KxContainer::UseControlTable()
{
    const bool counted = ! IsGuiThread();
    std::vector<KxControlUse> uses;

    // Taken inside the lock: a control leaves the table under it before it waits for its uses.
    const juce::ScopedLock sl (controlTableLock);
    uses.reserve ((size_t) controlTable.size());

    for (auto* control : controlTable)
        uses.push_back (KxControlUse (control, counted));

    return uses;
}

void KxContainer::RepaintAllControls()
{
    // Controls are deleted on the message thread only, so the copy stays valid here.
    for (auto* control : CopyControlTable())
        if (control->GetComponent() != nullptr)
            control->Repaint ({}, false);

    repaint();
}

void KxContainer::ApplyKnobStyle (juce::Slider::SliderStyle style)
{
    for (auto* control : CopyControlTable())
        if (control->GetTypeName() == "knob")
            if (auto* slider = dynamic_cast<juce::Slider*> (control->GetComponent()))
                slider->setSliderStyle (style);
}

void KxContainer::OnPrefsChanged()
{
    // Settings that have not been created yet are not created for this; only the repaint below
    // then happens.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        ApplyKnobStyle (prefs->KnobStyle);

        // Comparing first spares the engine a theme change when some other setting changed.
        // Without an engine currentTheme stays as it was, so the difference is still seen on a
        // later call.
        if (prefs->activeTheme != currentTheme && core.module != nullptr)
            SetTheme (prefs->activeTheme);
    }

    RepaintAllControls();
}
