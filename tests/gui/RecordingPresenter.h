#pragma once

#include <vector>
#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"

/** Records each dialog and menu instead of showing it; the test answers the dialogs. */
class RecordingPresenter : public DialogPresenter
{
public:
    struct Shown
    {
        Request request;
        Closed onClosed;
    };

    void Show (const Request& request, Closed onClosed) override { shown.push_back ({ request, std::move (onClosed) }); }

    int ShowMenu (const juce::PopupMenu& menu, juce::Point<int>) override
    {
        menus.push_back (menu);
        return menuAnswer;
    }

    void CloseAll() override { ++closeAllCalls; }

    /** The last dialog shown with that id, or null. */
    const Shown* Find (const juce::String& dialogId) const
    {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->request.dialogId == dialogId)
                return &*it;

        return nullptr;
    }

    std::vector<Shown> shown;
    std::vector<juce::PopupMenu> menus;
    int menuAnswer = 0;
    int closeAllCalls = 0;
};

/** Puts a new presenter of that kind in the editor root's hands; the root owns it. */
template <typename Presenter = RecordingPresenter>
Presenter* UseRecordingPresenter (GuiManager& root)
{
    auto presenter = std::make_unique<Presenter>();
    auto* raw = presenter.get();
    root.SetDialogPresenter (std::move (presenter));
    return raw;
}
