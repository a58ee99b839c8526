#include "DialogPresenter.h"

namespace
{
juce::MessageBoxIconType IconFor (int iconKind)
{
    switch (iconKind)
    {
        case 1: return juce::MessageBoxIconType::QuestionIcon;
        case 2: return juce::MessageBoxIconType::WarningIcon;
        case 3: return juce::MessageBoxIconType::InfoIcon;
        default: return juce::MessageBoxIconType::NoIcon;
    }
}
}

void AlertWindowPresenter::Show (const Request& request, Closed onClosed)
{
    auto* window = new juce::AlertWindow (request.title, request.text, IconFor (request.iconKind));
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);

    if (request.kind == Request::Kind::textInput)
        window->addTextEditor ("text", request.initialText);

    juce::Component::SafePointer<juce::ToggleButton> checkBox;

    if (request.checkBoxText.isNotEmpty())
    {
        auto* box = new juce::ToggleButton (request.checkBoxText);
        box->setSize (260, 24);
        window->addCustomComponent (box);
        checkBox = box;
    }

    switch (request.kind)
    {
        case Request::Kind::yesNo:
            window->addButton ("Yes", yes, juce::KeyPress ('y'));
            window->addButton ("No", no, juce::KeyPress ('n'));
            break;
        case Request::Kind::yesNoCancel:
            window->addButton ("Yes", yes, juce::KeyPress ('y'));
            window->addButton ("No", no, juce::KeyPress ('n'));
            window->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        case Request::Kind::textInput:
            window->addButton (request.confirmText.isNotEmpty() ? request.confirmText : juce::String ("OK"), ok,
                               juce::KeyPress (juce::KeyPress::returnKey));
            window->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));
            break;
        case Request::Kind::message:
            window->addButton ("OK", ok, juce::KeyPress (juce::KeyPress::returnKey));
            break;
    }

    // The callback runs before the window is deleted, so the text is still there to read.
    open.removeIf ([] (const auto& p) { return p == nullptr; });
    open.add (safeWindow);

    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, checkBox, onClosed,
                                                                         checkBoxClosed = request.checkBoxClosed] (int result)
    {
        // Closed by CloseAll: no answer.
        if (safeWindow != nullptr && safeWindow->getProperties().contains ("closedWithoutAnswer"))
            return;

        const auto text = safeWindow != nullptr ? safeWindow->getTextEditorContents ("text") : juce::String();

        if (checkBoxClosed)
            checkBoxClosed (checkBox != nullptr && checkBox->getToggleState());

        if (onClosed)
            onClosed (result, text);
    }), true);
}

void AlertWindowPresenter::CloseAll()
{
    for (int i = open.size(); --i >= 0;)
    {
        if (auto* window = open.getReference (i).getComponent())
        {
            window->getProperties().set ("closedWithoutAnswer", true);
            window->exitModalState (0);
        }
    }

    open.clear();
}

int AlertWindowPresenter::ShowMenu (const juce::PopupMenu& menu, juce::Point<int> screenPoint)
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

void AlertWindowPresenter::ShowMenuAsync (const juce::PopupMenu& menu, juce::Point<int> screenPoint,
                                          std::function<void (int)> onClosed)
{
    auto shown = menu;   // the menu's window keeps a copy of its own
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 }),
                        [onClosed] (int chosen)
                        {
                            if (onClosed)
                                onClosed (chosen);
                        });
}
