/*
 * Builds a control's menu entries, shows them through the GUI manager's dialog presenter and hands
 * the chosen id back to ControlContextMenu for the control.
 */
#include "KxComponent.h"

#include "ControlContextMenu.h"
#include "DialogPresenter.h"
#include "GuiManager.h"
#include "core/KxCore.h"

void KxComponent::ShowContextMenu (juce::Point<int> screenPosition, bool learnItemsOnly)
{
    auto* gui = core != nullptr ? core->guiManager.get() : nullptr;
    const auto entries = ControlContextMenu::Build (*this, learnItemsOnly);

    // The entries are built before this check; with no GUI manager or an empty list, no menu
    // opens.
    if (gui == nullptr || entries.empty())
        return;

    juce::Logger::writeToLog ("Before popup");

    // The control may be deleted while the menu is open; the choice then does nothing.
    const juce::WeakReference<KxComponent> self (this);
    gui->GetDialogPresenter().ShowMenuAsync (ControlContextMenu::ToPopupMenu (entries), screenPosition, [self] (int chosenId)
    {
        if (auto* control = self.get())
            ControlContextMenu::Act (*control, chosenId);

        juce::Logger::writeToLog ("Exit popup");
    });
}
