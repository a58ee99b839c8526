/*
 * Arranges the panel's controls for one layout and fits the panel, and the editor around it, to
 * the layout's size. Apply does this at once on the GUI thread; from another thread it posts a
 * message that the layout receives itself, and that path also resizes the surrounding components
 * by the difference in size. Both paths go through ArrangePanel and may then post a second
 * message, which repeats only the control update and only if this layout is still the selected
 * one. When the core has no panel, nothing is changed.
 */
#include "KxLayout.h"
#include "gui/GuiThread.h"

#include "KxHost.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
const juce::String updateControlsMessage ("UpdateControls");
const juce::String secondUpdateMessage ("UpdateControlsForAAXPlugin");

}

KxLayout::KxLayout (KxCore* owner, const juce::String& layoutName, int layoutWidth, int layoutHeight)
    : core (owner), name (layoutName), width (layoutWidth), height (layoutHeight)
{
    addActionListener (this);
    // Makes the weak references' shared holders here (the broadcaster's is made lazily when a
    // message is posted), so threads that find the layout or post to it only copy them.
    const juce::WeakReference<KxLayout> self (this);
    const juce::WeakReference<juce::ActionBroadcaster> broadcaster (this);
}

KxLayout::~KxLayout()
{
    removeActionListener (this);
    // Weak references to the layout read null from here on, while its members still exist.
    masterReference.clear();
}

void KxLayout::AddControl (KxComponent* control, int x, int y)
{
    if (control == nullptr || ContainsControl (control) || control->IsInsideComponentContainer())
        return;

    entries.add ({ control, x, y });
}

bool KxLayout::AddControlById (int controlId, int x, int y)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return false;

    auto control = panel->FindControlById (controlId);

    if (control == nullptr)
        return false;

    AddControl (control.get(), x, y);
    return true;
}

bool KxLayout::ContainsControl (const KxComponent* control) const
{
    for (const auto& entry : entries)
        if (entry.control.get() == control)
            return true;

    return false;
}

// Stops after one removal, since the later entries have then moved down by one. A null argument
// matches an entry whose control has been deleted.
void KxLayout::RemoveControl (const KxComponent* control)
{
    for (int i = 0; i < entries.size(); ++i)
    {
        if (entries.getReference (i).control.get() == control)
        {
            entries.remove (i);
            return;
        }
    }
}

void KxLayout::UpdateControls (bool force)
{
    if (! force && core != nullptr && core->host != nullptr && core->host->GetSelectedLayoutName() != name)
        return;

    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return;

    // Everything is hidden before anything is shown, so controls of the layout shown before
    // disappear without this layout knowing them. Controls inside a container are left alone.
    for (auto* control : panel->CopyControlTable())
        if (! control->IsInsideComponentContainer())
            control->SetVisible (false);

    // Runs backwards because entries may be removed on the way: taking out index 2 of 5 shifts
    // only 3 and 4, which are already done.
    for (int i = entries.size(); --i >= 0;)
    {
        const auto entry = entries.getReference (i);
        auto* control = entry.control.get();

        if (control == nullptr)
            continue;

        if (control->IsInsideComponentContainer())
        {
            entries.remove (i);
            continue;
        }

        control->SetPosition (entry.x, entry.y);
        control->SetVisible (true);
    }
}

void KxLayout::Apply()
{
    if (! IsGuiThread())
    {
        // The listener callback runs later on the message thread, so the caller returns before the
        // panel has changed.
        sendActionMessage (updateControlsMessage);
        return;
    }

    if (ArrangePanel() != nullptr)
        PostSecondUpdateIfNeeded();
}

KxContainer* KxLayout::ArrangePanel()
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return nullptr;

    UpdateControls (true);
    panel->contentSize = { 0, 0, width, height };
    panel->SetInitialSize (width, height, true);
    return panel;
}

void KxLayout::actionListenerCallback (const juce::String& message)
{
    if (message == secondUpdateMessage)
    {
        UpdateControls (false);
        return;
    }

    if (message != updateControlsMessage)
        return;

    auto* panel = ArrangePanel();

    if (panel == nullptr)
        return;

    if (auto* gui = core->guiManager.get())
    {
        // The editor's own resizing has normally sized the panel already; then both are 0.
        const int dw = width - panel->getWidth();
        // Both differences must be taken before setBounds, after which they would be 0. With a
        // layout 600 wide and a panel 500 wide, dw is 100, and a 520 wide editor grows to 620.
        const int dh = height - panel->getHeight();
        panel->setBounds (panel->getX(), panel->getY(), width, height);
        panel->contentSize = { 0, 0, panel->getWidth(), panel->getHeight() };
        gui->setSize (gui->getWidth() + dw, gui->getHeight() + dh);

        if (core->processor != nullptr)
            if (auto* editor = core->processor->getActiveEditor())
                editor->setSize (editor->getWidth() + dw, editor->getHeight() + dh);

        // Called explicitly because setSize does not call resized when the size stays the same.
        gui->resized();
    }

    PostSecondUpdateIfNeeded();
}

bool KxLayout::NeedsSecondUpdate (const juce::String& programFileName)
{
    return programFileName.endsWithIgnoreCase ("aaxplugin");
}

void KxLayout::PostSecondUpdateIfNeeded()
{
    // Posted, not called directly, so the second update runs after the current call has returned
    // to the message loop.
    if (NeedsSecondUpdate (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName()))
        sendActionMessage (secondUpdateMessage);
}
