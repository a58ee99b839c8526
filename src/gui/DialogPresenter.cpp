#include "DialogPresenter.h"

#include "windows/SafeDialogManager.h"

EditorDialogPresenter::EditorDialogPresenter (juce::Component& ownerComponent)
    : owner (ownerComponent), messageDialog (std::make_unique<SafeMsgDialog> (static_cast<SafeDialogListener*> (this), &ownerComponent))
{
}

EditorDialogPresenter::~EditorDialogPresenter()
{
    pending = nullptr;
    pendingCheckBox = nullptr;
    messageDialog.reset();
}

void EditorDialogPresenter::Show (const Request& request, Closed onClosed)
{
    // The dialog shown before is replaced and never answers.
    pending = std::move (onClosed);
    pendingCheckBox = request.checkBoxClosed;

    auto& d = *messageDialog;
    const bool withCheckBox = request.checkBoxText.isNotEmpty();

    switch (request.kind)
    {
        case Request::Kind::message:
            if (withCheckBox)
                d.ShowMessageWithToggle (request.dialogId, request.iconKind, request.title, request.text, request.checkBoxText, {}, {});
            else
                d.ShowMessage (request.dialogId, request.iconKind, request.title, request.text, {}, {});
            break;

        case Request::Kind::yesNo:
            if (withCheckBox)
                d.ShowYesNoWithToggle (request.dialogId, request.iconKind, request.title, request.text, request.checkBoxText, {}, {}, {});
            else
                d.ShowYesNo (request.dialogId, request.iconKind, request.title, request.text, {}, {}, {});
            break;

        case Request::Kind::yesNoCancel:
            d.ShowYesNoCancel (request.dialogId, request.title, request.text, {}, {}, {}, {});
            break;

        case Request::Kind::textInput:
            d.ShowTextInput (request.dialogId, request.iconKind, request.title, request.text, request.initialText, {},
                             request.confirmText);
            break;
    }
}

void EditorDialogPresenter::Answer (int result)
{
    // Taken first: the answer may show the next dialog, which brings its own callback.
    auto onClosed = std::move (pending);
    auto checkBox = std::move (pendingCheckBox);
    pending = nullptr;
    pendingCheckBox = nullptr;

    const auto text = messageDialog->GetInputText();

    if (checkBox)
        checkBox (messageDialog->toggleButton.getToggleState());

    if (onClosed)
        onClosed (result, text);
}

bool EditorDialogPresenter::SafeDialogResult (const juce::String&, int result, juce::var)
{
    Answer (result);
    return true;
}

bool EditorDialogPresenter::SafeDialogClosing (const juce::String&)
{
    // Answered once the dialog has closed, so that an answer that shows the next dialog does not
    // replace the one still closing.
    auto onClosed = std::move (pending);
    auto checkBox = std::move (pendingCheckBox);
    pending = nullptr;
    pendingCheckBox = nullptr;

    juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (aliveToken), onClosed, checkBox,
                                      text = messageDialog->GetInputText(),
                                      ticked = messageDialog->toggleButton.getToggleState()]
    {
        if (alive.expired())
            return;

        if (checkBox)
            checkBox (ticked);

        if (onClosed)
            onClosed (DialogPresenter::cancel, text);
    });

    return true;
}

void EditorDialogPresenter::CloseAll()
{
    // A close-box answer still on its way is dropped too.
    aliveToken = std::make_shared<bool> (true);
    pending = nullptr;
    pendingCheckBox = nullptr;

    if (auto* manager = SafeDialogManager::GetInstanceIfExists())
        manager->CloseAllModalDialogs (SafeDialog::FindFrame (&owner));

    if (auto* dialog = messageDialog->GetDialog(); dialog != nullptr && dialog->IsOpen())
        dialog->Close();
}

int EditorDialogPresenter::ShowMenu (const juce::PopupMenu& menu, juce::Point<int> screenPoint)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // The engine waits for the answer: this is one of the few places with a modal loop.
    auto shown = menu;
    return shown.showMenu (juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 }));
   #else
    juce::ignoreUnused (menu, screenPoint);
    return 0;
   #endif
}

void EditorDialogPresenter::ShowMenuAsync (const juce::PopupMenu& menu, juce::Point<int> screenPoint,
                                          std::function<void (int)> onClosed)
{
    // A point gives JUCE nothing to align to: the menu opens beside it, as a context menu does.
    ShowMenuUnderAsync (menu, { screenPoint.x, screenPoint.y, 0, 0 }, std::move (onClosed));
}

void EditorDialogPresenter::ShowMenuUnderAsync (const juce::PopupMenu& menu, juce::Rectangle<int> screenArea,
                                               std::function<void (int)> onClosed)
{
    auto shown = menu;   // the menu's window keeps a copy of its own
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (screenArea),
                        [onClosed] (int chosen)
                        {
                            if (onClosed)
                                onClosed (chosen);
                        });
}
