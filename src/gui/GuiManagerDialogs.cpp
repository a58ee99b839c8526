// The editor root's dialogs and the engine's preference pages.
#include "GuiManager.h"

#include "DialogPresenter.h"
#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"

namespace
{
void Present (GuiManager& root, const DialogPresenter::Request& request, const juce::String& userValue)
{
    // The answer may come after the root is gone.
    const juce::Component::SafePointer<GuiManager> self (&root);
    root.GetDialogPresenter().Show (request, [self, dialogId = request.dialogId, userValue] (int result, const juce::String& entered)
    {
        if (self != nullptr)
            self->OnDialogResult (dialogId, result, userValue, entered);
    });
}
}

void GuiManager::ShowMessage (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                              int iconKind, bool question, const juce::String& userValue, bool withCheckBox,
                              const juce::String& checkBoxText)
{
    DialogPresenter::Request request;
    request.dialogId = dialogId;
    request.title = title;
    request.text = text;
    request.iconKind = iconKind;
    request.kind = question ? DialogPresenter::Request::Kind::yesNo : DialogPresenter::Request::Kind::message;

    if (withCheckBox)
        request.checkBoxText = checkBoxText;

    Present (*this, request, userValue);
}

void GuiManager::ShowModuleTextInput (const juce::String& dialogId, int iconKind, const juce::String& title,
                                      const juce::String& prompt, const juce::String& initialText,
                                      const juce::String& userValue)
{
    DialogPresenter::Request request;
    request.dialogId = dialogId;
    request.title = title;
    request.text = prompt;
    request.iconKind = iconKind;
    request.kind = DialogPresenter::Request::Kind::textInput;
    request.initialText = initialText;

    Present (*this, request, userValue);
}

void GuiManager::OnDialogResult (const juce::String& dialogId, int result, const juce::String& userValue,
                                 const juce::String& enteredText)
{
    if (OnFileDropAnswer (dialogId, result, userValue, enteredText))
        return;

    auto* module = core.module;

    if (module == nullptr)
        return;

    // The engine reads the texts during the call.
    const juce::String tag (userValue);

    if (dialogId == "ModuleQuestion")
    {
        module->Dispatch (nullptr, (int) KxModuleOpcode::QuestionAnswered, result == DialogPresenter::yes ? 1.0 : 0.0,
                          0, 0, 0, tag.toRawUTF8());
    }
    else if (dialogId == "ModuleText" && result == DialogPresenter::ok)
    {
        const juce::String entered (enteredText);
        const KxTextEntered texts { tag.toRawUTF8(), entered.toRawUTF8() };
        module->Dispatch (nullptr, (int) KxModuleOpcode::TextEntered, 0.0, 0, 0, 0, &texts);
    }
}

void GuiManager::ShowDialog (const DialogPresenter::Request& request, const juce::String& userValue)
{
    Present (*this, request, userValue);
}

DialogPresenter& GuiManager::GetDialogPresenter()
{
    if (dialogPresenter == nullptr)
        dialogPresenter = std::make_unique<AlertWindowPresenter>();

    return *dialogPresenter;
}

void GuiManager::SetDialogPresenter (std::unique_ptr<DialogPresenter> presenter)
{
    dialogPresenter = std::move (presenter);
}

void GuiManager::AddEnginePreferencePage (PrefPage* page)
{
    enginePreferencePages.add (page);
}

void GuiManager::RemoveEnginePreferencePage (PrefPage* page)
{
    enginePreferencePages.removeFirstMatchingValue (page);
}
