// Host services the engine calls to shape the panel and the editor.
#include "KxHost.h"

#include "KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

void KxHost::SetInitialSize (int width, int height)
{
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;

    if (gui != nullptr && gui->GetContainer() != nullptr)
        gui->GetContainer()->SetInitialSize (width, height, false);
}
