// The engine's layouts: made, filled, deleted and selected by name. Engine threads may call every
// one of these; what touches a layout's entries or deletes one is carried to the message thread.
#include "KxHost.h"

#include "KxCore.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/KxLayout.h"

namespace
{
/** The message thread, or a thread holding the message manager's lock (a plug-in wrapper closing
    an instance). */
bool MayDeleteHere()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}
}

int KxHost::CreateLayout (const char* name, int width, int height)
{
    auto* panel = PanelOf (core);

    // Without a panel the layout would have no owner: it is not made at all.
    if (panel == nullptr)
        return 0;

    panel->AddLayout (new KxLayout (core, TextFromOutsideBytes (name), width, height));
    return 1;
}

void KxHost::DeleteLayout (const char* name)
{
    auto remove = [weakCore = juce::WeakReference<KxCore> (core), layoutName = TextFromOutsideBytes (name)]
    {
        if (auto* panel = PanelOf (weakCore.get()))
            panel->DeleteLayout (layoutName);
    };

    if (MayDeleteHere())
        remove();
    else if (PanelOf (core) != nullptr)
        PostToMessageThread (core, std::move (remove));
}

bool KxHost::AddControlToLayout (const char* layoutName, int controlId, int x, int y)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return false;

    const auto name = TextFromOutsideBytes (layoutName);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        auto* layout = panel->FindLayout (name);

        if (layout == nullptr)
            return false;

        layout->AddControlById (controlId, x, y);
        return true;
    }

    juce::WeakReference<KxLayout> layout;

    if (! panel->FindLayoutWeak (name, layout))
        return false;

    // A layout's entries are the message thread's: the control is added there, when both remain.
    if (auto control = panel->UseControlById (controlId))
    {
        PostToMessageThread (core, [layout, target = juce::WeakReference<KxComponent> (control.get()), x, y]
        {
            if (auto* l = layout.get())
                if (auto* c = target.get())
                    l->AddControl (c, x, y);
        });
    }

    return true;
}

void KxHost::SelectLayout (const char* name)
{
    if (name == nullptr || *name == 0 || ! StoreSelectedLayoutName (name))
        return;

    // A name without a layout yet is still remembered.
    if (auto* panel = PanelOf (core))
        panel->ApplyLayout (TextFromOutsideBytes (name));
}
