#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

#include "windows/SafeMsgDialog.h"

/** Shows the editor's message, question and text dialogs and its popup menus. The editor root
    holds one (its in-editor dialogs and JUCE's menus by default); tests put one of their own in its
    place, so no dialog waits for a user. Message thread. */
class DialogPresenter
{
public:
    /** Result codes of a closed dialog. */
    enum Result { cancel = SafeDialogListener::cancel, ok = SafeDialogListener::ok, no = SafeDialogListener::no,
                  yes = SafeDialogListener::yes };

    struct Request
    {
        enum class Kind { message, yesNo, yesNoCancel, textInput };

        juce::String dialogId, title, text;
        int iconKind = 0;                 // 0 none, 1 question, 2 warning, 3 information
        Kind kind = Kind::message;
        juce::String initialText;         // text input only
        juce::String checkBoxText;        // shown when not empty
        juce::String confirmText;         // text input: the OK button's text, "OK" when empty
        /** With a check box: told whether it was ticked, just before the dialog's answer. */
        std::function<void (bool ticked)> checkBoxClosed;
    };

    /** result: a Result; enteredText: what the text dialog holds when it closes. */
    using Closed = std::function<void (int result, const juce::String& enteredText)>;

    virtual ~DialogPresenter() = default;

    /** Shows the dialog and returns at once; onClosed runs on the message thread when the user
        closes it (never when the dialog goes with the editor). */
    virtual void Show (const Request& request, Closed onClosed) = 0;

    /** Shows the menu at a screen point and waits in its modal loop until it closes: the chosen
        item id, or 0 when nothing was chosen. Only for engine calls that must return the answer. */
    virtual int ShowMenu (const juce::PopupMenu& menu, juce::Point<int> screenPoint) = 0;

    /** Shows the menu at a screen point and returns at once; onClosed gets the chosen item id, or
        0, on the message thread when the menu closes. A presenter that shows real menus
        overrides it; by default the answer is ShowMenu's, given at once. */
    virtual void ShowMenuAsync (const juce::PopupMenu& menu, juce::Point<int> screenPoint, std::function<void (int)> onClosed)
    {
        const int chosen = ShowMenu (menu, screenPoint);

        if (onClosed)
            onClosed (chosen);
    }
    /** As ShowMenuAsync, for a menu that belongs to an item on screen: it opens under the item's
        screen area (above it where there is no room below). By default the answer comes as
        ShowMenuAsync's, at the area's bottom-left corner. */
    virtual void ShowMenuUnderAsync (const juce::PopupMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onClosed)
    {
        ShowMenuAsync (menu, screenArea.getBottomLeft(), std::move (onClosed));
    }
    /** Closes every dialog it shows, the last opened first, without an answer. */
    virtual void CloseAll() {}
};

/** The editor's own in-editor message dialogs (one SafeMsgDialog shown over the editor root, which
    a new dialog replaces without an answer) and JUCE's popup menus. The close box answers as
    Cancel. */
class EditorDialogPresenter : public DialogPresenter,
                              private SafeDialogListener
{
public:
    explicit EditorDialogPresenter (juce::Component& owner);
    ~EditorDialogPresenter() override;

    void Show (const Request& request, Closed onClosed) override;
    int ShowMenu (const juce::PopupMenu& menu, juce::Point<int> screenPoint) override;
    void ShowMenuAsync (const juce::PopupMenu& menu, juce::Point<int> screenPoint, std::function<void (int)> onClosed) override;
    void ShowMenuUnderAsync (const juce::PopupMenu& menu, juce::Rectangle<int> screenArea, std::function<void (int)> onClosed) override;
    /** Closes the owner's modal dialogs without answers. */
    void CloseAll() override;

    SafeMsgDialog& GetMessageDialog() noexcept { return *messageDialog; }

private:
    bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue) override;
    bool SafeDialogClosing (const juce::String& dialogId) override;
    void Answer (int result);

    juce::Component& owner;
    std::unique_ptr<SafeMsgDialog> messageDialog;
    Closed pending;
    std::function<void (bool)> pendingCheckBox;
    /** Answers posted for later check that the presenter is still there. */
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
};
