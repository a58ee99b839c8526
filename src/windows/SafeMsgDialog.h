#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>
#include <vector>

#include "SafeDialog.h"

/** The one reusable content of every message box: a message with one button, a yes/no or
    yes/no/cancel question and a one-line text input, with an optional icon and, for messages and
    yes/no questions, a check box. Each Show lays the content out anew and shows it centred over
    the owner in a new modal SafeDialog, replacing any dialog still open (which then gives no
    answer). Nothing blocks: the answer reaches the outer listener later as
    SafeDialogResult (dialog id, result code, user value); the close box gives no result, only
    SafeDialogClosing.

    Keys: every button answers to its key ('o', 'y', 'n', 'c', Return for the text input's OK)
    while the focus is anywhere in the dialog; Escape is the close box.

    Message thread only. */
class SafeMsgDialog : public juce::Component,
                      public juce::Button::Listener,
                      public SafeDialogListener,
                      private juce::AsyncUpdater,
                      private juce::FocusChangeListener
{
public:
    enum IconType { noIcon = 0, questionIcon = 1, warningIcon = 2, informationIcon = 3 };

    static constexpr float maxTextWidth = 500.0f;
    static constexpr int margin = 10, buttonWidth = 70, buttonHeight = 24, iconSize = 46;
    static constexpr int minimumWidth = 120, minimumTextInputWidth = 250, minimumHeight = 80;

    SafeMsgDialog (SafeDialogListener* outerListener, juce::Component* owner);
    ~SafeMsgDialog() override;

    void ShowMessage (const juce::String& dialogId, int iconType, const juce::String& title, const juce::String& body,
                      const juce::String& buttonText, juce::var userValue);
    void ShowMessageWithToggle (const juce::String& dialogId, int iconType, const juce::String& title,
                                const juce::String& body, const juce::String& toggleText, const juce::String& buttonText,
                                juce::var userValue);
    void ShowYesNo (const juce::String& dialogId, int iconType, const juce::String& title, const juce::String& body,
                    const juce::String& yesText, const juce::String& noText, juce::var userValue);
    void ShowYesNoWithToggle (const juce::String& dialogId, int iconType, const juce::String& title,
                              const juce::String& body, const juce::String& toggleText, const juce::String& yesText,
                              const juce::String& noText, juce::var userValue);
    /** Always with the question icon. */
    void ShowYesNoCancel (const juce::String& dialogId, const juce::String& title, const juce::String& body,
                          const juce::String& yesText, const juce::String& noText, const juce::String& cancelText,
                          juce::var userValue);
    void ShowTextInput (const juce::String& dialogId, int iconType, const juce::String& title, const juce::String& body,
                        const juce::String& initialText, juce::var userValue, const juce::String& okText);

    /** The text field's text, or empty without one; read by the listener inside SafeDialogResult. */
    juce::String GetInputText() const;
    /** The dialog exists and shows this content (owners use it not to ask twice). */
    bool IsShowing() const;

    /** The window currently showing this content, or null. */
    SafeDialog* GetDialog() const noexcept { return dialog.get(); }
    /** The visible buttons, left to right. */
    juce::Array<juce::TextButton*> GetVisibleButtons() const;
    juce::TextEditor* GetTextEditor() const noexcept { return textEditor.get(); }
    juce::Component* GetDefaultComponent() const noexcept { return defaultComponent; }
    juce::Rectangle<int> GetIconBounds() const { return icon.getBounds(); }
    juce::Rectangle<int> GetLabelBounds() const { return label.getBounds(); }
    /** The built-in icon of a type; an invalid image for any other value. */
    static juce::Image GetIconImage (int iconType);

    juce::ToggleButton toggleButton;
    juce::var userValue;

    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool SafeDialogClosing (const juce::String& dialogId) override;

private:
    struct ButtonChoice
    {
        juce::String text;
        int code;
        juce::KeyPress key;
    };

    void Prepare (int iconType, const juce::String& body, juce::var value);
    void Layout();
    void SetButtons (const std::vector<ButtonChoice>& choices, bool centred);
    void ShowDialog (const juce::String& dialogId, const juce::String& title, const juce::String& body);
    void handleAsyncUpdate() override;
    void globalFocusChanged (juce::Component* focused) override;

    std::array<std::unique_ptr<juce::TextButton>, 3> buttons;
    std::array<juce::KeyPress, 3> keys;
    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Label label;
    juce::ImageComponent icon;
    std::unique_ptr<SafeDialog> dialog;
    SafeDialogListener* outerListener;
    juce::Component* owner;
    juce::Component* defaultComponent = nullptr;
    int buttonsTop = 0;

    JUCE_DECLARE_NON_COPYABLE (SafeMsgDialog)
};
