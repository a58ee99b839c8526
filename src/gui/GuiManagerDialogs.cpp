// The editor root's dialogs and the engine's preference pages.
#include "GuiManager.h"
#include "windows/prefs/KxPreferencePanel.h"

#include "DialogPresenter.h"
#include "core/KxCore.h"
#include "windows/AboutBox.h"

namespace
{
DialogPresenter::Request MakeRequest (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                                      int iconKind, DialogPresenter::Request::Kind kind)
{
    DialogPresenter::Request request;
    request.dialogId = dialogId;
    request.title = title;
    request.text = text;
    request.iconKind = iconKind;
    request.kind = kind;
    return request;
}

// The dialog helpers below all end here. The id and userValue are captured by value and handed to
// OnDialogResult with the answer, so the caller's strings need not outlive the call.
void Present (GuiManager& root, DialogPresenter::Request request, const juce::String& userValue)
{
    // The answer may come after the root is gone.
    const juce::Component::SafePointer<GuiManager> self (&root);
    // Shared by the two callbacks: checkBoxClosed writes it and the result callback reads it, so
    // the presenter has to report the box before the result. It is on the heap because the dialog
    // may close after this function has returned, and it stays false without a check box.
    auto ticked = std::make_shared<bool> (false);

    if (request.checkBoxText.isNotEmpty())
        request.checkBoxClosed = [ticked] (bool on) { *ticked = on; };

    root.GetDialogPresenter().Show (request, [self, dialogId = request.dialogId, userValue, ticked] (int result, const juce::String& entered)
    {
        if (self != nullptr)
            self->OnDialogResult (dialogId, result, userValue, entered, *ticked);
    });
}
}

void GuiManager::ShowMessage (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                              int iconKind, bool question, const juce::String& userValue, bool withCheckBox,
                              const juce::String& checkBoxText)
{
    auto request = MakeRequest (dialogId, title, text, iconKind,
                                question ? DialogPresenter::Request::Kind::yesNo : DialogPresenter::Request::Kind::message);

    // Present connects the box only when this text is not empty, so a text passed with
    // withCheckBox false has no effect.
    if (withCheckBox)
        request.checkBoxText = checkBoxText;

    // Raised before presenting, so a presenter that answers from within Show still has its answer
    // lower the flag last.
    questionShowing = true;
    Present (*this, request, userValue);
}

void GuiManager::ShowQuestion (const juce::String& dialogId, const juce::String& title, const juce::String& text,
                               int iconKind, bool withCancel, const juce::String& userValue)
{
    questionShowing = true;
    Present (*this, MakeRequest (dialogId, title, text, iconKind,
                                 withCancel ? DialogPresenter::Request::Kind::yesNoCancel : DialogPresenter::Request::Kind::yesNo),
             userValue);
}

void GuiManager::ShowRefreshMessage (const juce::String& title, const juce::String& text)
{
    // The id "refresh" makes OnDialogResult request the user's products once the message is
    // closed, whatever the result.
    ShowMessage ("refresh", title, text, 3, false, {}, false, {});
}

void GuiManager::ShowModuleTextInput (const juce::String& dialogId, int iconKind, const juce::String& title,
                                      const juce::String& prompt, const juce::String& initialText,
                                      const juce::String& userValue)
{
    auto request = MakeRequest (dialogId, title, prompt, iconKind, DialogPresenter::Request::Kind::textInput);
    request.initialText = initialText;

    Present (*this, request, userValue);
}

// For requests with fields the other helpers do not take, such as the confirmText that
// ImportArchive sets.
void GuiManager::ShowDialog (const DialogPresenter::Request& request, const juce::String& userValue)
{
    Present (*this, request, userValue);
}

DialogPresenter& GuiManager::GetDialogPresenter()
{
    // Created on first use, so a presenter set earlier through SetDialogPresenter is used instead.
    // Setting a null one brings the default back at the next call.
    if (dialogPresenter == nullptr)
        dialogPresenter = std::make_unique<EditorDialogPresenter> (*this);

    return *dialogPresenter;
}

void GuiManager::SetDialogPresenter (std::unique_ptr<DialogPresenter> presenter)
{
    // Takes ownership and destroys the previous presenter, so a reference obtained earlier from
    // GetDialogPresenter must not be used afterwards.
    dialogPresenter = std::move (presenter);
}

void GuiManager::AddEnginePreferencePage (PrefPage* page)
{
    // Without a preference panel the call does nothing. The page is not remembered here for a
    // panel created later, so the panel has to exist first.
    if (preferencePanel != nullptr)
        preferencePanel->AddEnginePage (page);
}

void GuiManager::RemoveEnginePreferencePage (PrefPage* page)
{
    if (preferencePanel != nullptr)
        preferencePanel->RemoveEnginePage (page);
}

void GuiManager::DropEnginePreferencePages()
{
    if (preferencePanel != nullptr)
        preferencePanel->DropEnginePages();
}

void GuiManager::SetEnginePreferencePagesFirst (bool first) noexcept
{
    if (preferencePanel != nullptr)
        preferencePanel->SetEnginePagesFirst (first);
}

juce::Array<PrefPage*> GuiManager::GetEnginePreferencePages() const
{
    // No panel gives an empty array, so callers can loop over the result without a test.
    return preferencePanel != nullptr ? preferencePanel->GetEnginePages() : juce::Array<PrefPage*>();
}

bool GuiManager::AreEnginePreferencePagesFirst() const noexcept
{
    return preferencePanel != nullptr && preferencePanel->AreEnginePagesFirst();
}

void GuiManager::ShowAboutBox()
{
    if (aboutBox == nullptr)
        aboutBox = std::make_unique<AboutBox> (&core);

    aboutBox->Show();
}
