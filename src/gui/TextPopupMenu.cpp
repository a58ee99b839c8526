/*
 * Opens the same text menu in two ways, one answering through a callback and one by waiting. Both
 * get the editor root from the panel's core and place the menu with TextPopupMenuAnchor. Menu ids
 * are list index + 1, so both take 1 off the answer and an id of 0 comes out as -1.
 */
#include "TextPopupMenu.h"

#include "DialogPresenter.h"
#include "GuiManager.h"
#include "KxComponent.h"
#include "KxContainer.h"
#include "core/KxCore.h"

juce::Point<int> TextPopupMenuAnchor (KxContainer& panel, KxComponent* target)
{
    auto anchor = juce::Desktop::getMousePosition();
    auto* widget = target != nullptr ? target->GetComponent() : nullptr;

    if (widget == nullptr)
        return anchor;

    double zoom = 1.0;

    if (auto* gui = FindGui (panel.GetCore()); gui != nullptr && gui->isTransformed())
    {
        const auto t = gui->getTransform();
        zoom = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
    }

    // The corner is in screen coordinates but the width is unscaled: at zoom 1.5, a widget 100
    // wide with its corner at 200 is centred on 275.
    const auto corner = widget->localPointToGlobal (juce::Point<int>());
    return { corner.x + (int) (widget->getWidth() * 0.5 * zoom), corner.y + (int) (widget->getHeight() * 0.5 * zoom) };
}

void ShowTextPopupMenu (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target,
                        std::function<void (int)> onChosen)
{
    auto* gui = FindGui (panel.GetCore());
    const auto menu = BuildTextPopupMenu (items, tickedIndex);

    if (gui == nullptr || menu.getNumItems() == 0)
    {
        if (onChosen)
            onChosen (-1);

        return;
    }

    // The lambda holds its own copy of onChosen, as this function returns before the menu closes.
    gui->GetDialogPresenter().ShowMenuAsync (menu, TextPopupMenuAnchor (panel, target), [onChosen] (int chosenId)
    {
        if (onChosen)
            onChosen (chosenId - 1);
    });
}

int ShowTextPopupMenuAndWait (KxContainer& panel, const juce::StringArray& items, int tickedIndex, KxComponent* target)
{
    auto* gui = FindGui (panel.GetCore());
    const auto menu = BuildTextPopupMenu (items, tickedIndex);

    if (gui == nullptr || menu.getNumItems() == 0)
        return -1;

    return gui->GetDialogPresenter().ShowMenu (menu, TextPopupMenuAnchor (panel, target)) - 1;
}
