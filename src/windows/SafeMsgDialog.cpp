/*
 * Builds message boxes from one set of reusable controls and turns button clicks and keys into
 * result codes for the outer listener. Each Show method follows the same order: Prepare hides what
 * the last message used, the optional toggle or text field is made visible, Layout sizes the
 * content from what is visible, SetButtons places the buttons by that size, and ShowDialog puts it
 * all into a new dialog. Clicks and matched keys both end in buttonClicked, while the close box
 * goes through SafeDialogClosing. Controls outlive a single message, so visibility and parent
 * decide whether a button belongs to the current one.
 */
#include "SafeMsgDialog.h"
#include "SafeDialogManager.h"

namespace
{
// Paints one icon on a transparent square of iconSize pixels; an unknown type gives an invalid
// image, which Prepare treats as no icon.
juce::Image DrawIcon (int iconType)
{
    constexpr int size = SafeMsgDialog::iconSize;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;

    auto drawLetter = [&] (const juce::String& letter, juce::Colour colour, juce::Rectangle<float> area)
    {
        g.setColour (colour);
        // The height of the area is also the font height, so the rectangles passed in set the
        // letter size: for the question mark 46 - 12 = 34.
        g.setFont (juce::Font (area.getHeight(), juce::Font::bold));
        g.drawText (letter, area, juce::Justification::centred, false);
    };

    switch (iconType)
    {
        case SafeMsgDialog::questionIcon:
            g.setColour (juce::Colour (0xff2f6fd0));
            g.fillEllipse (1.0f, 1.0f, s - 2.0f, s - 2.0f);
            drawLetter ("?", juce::Colours::white, { 0.0f, 6.0f, s, s - 12.0f });
            break;

        case SafeMsgDialog::warningIcon:
        {
            juce::Path triangle;
            triangle.addTriangle (s / 2.0f, 2.0f, s - 2.0f, s - 4.0f, 2.0f, s - 4.0f);
            g.setColour (juce::Colour (0xfff5c518));
            g.fillPath (triangle);
            g.setColour (juce::Colour (0xff3a2e00));
            g.strokePath (triangle, juce::PathStrokeType (1.5f));
            drawLetter ("!", juce::Colours::black, { 0.0f, 14.0f, s, s - 22.0f });
            break;
        }

        case SafeMsgDialog::informationIcon:
        {
            juce::Path page;
            page.addRoundedRectangle (7.0f, 2.0f, s - 14.0f, s - 4.0f, 3.0f);
            g.setColour (juce::Colour (0xff3c7fd8));
            g.fillPath (page);
            drawLetter ("i", juce::Colours::white, { 0.0f, 8.0f, s, s - 16.0f });
            break;
        }

        default:
            return {};
    }

    return image;
}

juce::String OrDefault (const juce::String& text, const char* fallback)
{
    // Only the fallback is translated; text from the caller is shown as given.
    return text.isNotEmpty() ? text : juce::translate (fallback);
}
}

SafeMsgDialog::SafeMsgDialog (SafeDialogListener* listener, juce::Component* ownerComponent)
    : outerListener (listener), owner (ownerComponent)
{
    // The buttons are created once and become children only when SetButtons first needs them,
    // which is why other methods check the parent as well as the visibility.
    for (auto& button : buttons)
    {
        button = std::make_unique<juce::TextButton>();
        button->addListener (this);
        button->setWantsKeyboardFocus (true);
        button->setVisible (false);
    }

    toggleButton.setSize (500, buttonHeight);
    addChildComponent (toggleButton);

    label.setJustificationType (juce::Justification::topLeft);
    label.setWantsKeyboardFocus (false);
    label.getProperties().set ("multiLine", "on");
    addAndMakeVisible (label);

    icon.setImagePlacement (juce::RectanglePlacement::centred);
    icon.setWantsKeyboardFocus (false);
    addAndMakeVisible (icon);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

SafeMsgDialog::~SafeMsgDialog()
{
    // Teardown order matters: focus callbacks and the pending update are stopped first, then the
    // dialog goes while this object, its listener and content, is still whole.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    cancelPendingUpdate();
    textEditor.reset();
    dialog.reset();

    for (auto& button : buttons)
        button.reset();
}

juce::Image SafeMsgDialog::GetIconImage (int iconType)
{
    // Drawn once per process; the message thread is the only user.
    static std::array<juce::Image, 4> cache;

    // Also keeps the index below within the cache; slot 0, for noIcon, stays empty.
    if (iconType < questionIcon || iconType > informationIcon)
        return {};

    auto& image = cache[(size_t) iconType];

    if (! image.isValid())
        image = DrawIcon (iconType);

    // The copy shares its pixels with the cached image, so drawing into it would change the icon
    // for every user.
    return image;
}

//==============================================================================
void SafeMsgDialog::Prepare (int iconType, const juce::String& body, juce::var value)
{
    userValue = value;

    const auto image = GetIconImage (iconType);
    icon.setImage (image, juce::RectanglePlacement::centred);
    // Without an image the icon shrinks to 0 x 0, and Layout moves the label left: its x is 10 + 0
    // + 10 = 20 instead of 10 + 46 + 10 = 66.
    icon.setSize (image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);

    label.setText (body, juce::dontSendNotification);

    // Clears all three slots, so a one-button message after a three-button one leaves no old
    // button or key active.
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setVisible (false);
        keys[i] = {};
    }

    toggleButton.setVisible (false);

    // A text field is kept only while a text input shows.
    if (textEditor != nullptr)
        textEditor->setVisible (false);
}

// Sizes the content around the measured text, from top to bottom: label, text field, button row,
// toggle. The toggle and text field take up room only if they are already visible, so they must be
// shown before this runs. Without an icon, a text of 200 x 15 gives a label of 200 x 55 at (20,
// 10), a width of 230, buttonsTop 75 and a height of 75 + 24 + 20 = 119.
void SafeMsgDialog::Layout()
{
    juce::AttributedString text;
    text.append (label.getText(), juce::Font());
    juce::TextLayout layout;
    layout.createLayout (text, maxTextWidth);
    const int tw = (int) std::ceil (layout.getWidth());
    const int th = (int) std::ceil (layout.getHeight());

    icon.setTopLeftPosition (margin, margin);
    label.setBounds (icon.getRight() + margin, margin, tw, juce::jmax (40, th + 4 * margin));

    int w = juce::jmax (minimumWidth, label.getRight() + margin);
    int h = label.getBottom() + margin;

    if (textEditor != nullptr && textEditor->isVisible())
    {
        w = juce::jmax (minimumTextInputWidth, w);
        // The right edge works out as w - margin, whatever the icon's width: with w = 250 and no
        // icon, x is 20 and the width 220, ending at 240.
        textEditor->setBounds (label.getX(), h, w - 2 * margin - icon.getRight(), buttonHeight);
        h += textEditor->getHeight();
    }

    // The bottom of the label or text field; SetButtons puts the row one margin below it.
    buttonsTop = h;
    int contentHeight;

    if (toggleButton.isVisible())
    {
        // Sits directly under the button row. With h = 75 it starts at 109 and ends at 133, and
        // the height of 143 leaves one margin below.
        toggleButton.setTopLeftPosition (margin, h + margin + buttonHeight);
        contentHeight = h + buttonHeight + toggleButton.getHeight() + 2 * margin;
    }
    else
    {
        contentHeight = h + buttonHeight + 2 * margin;
    }

    setSize (w, juce::jmax (minimumHeight, contentHeight));
}

// Places the choices from left to right and stores each one's key and result code. There must be
// no more than three choices, and Layout must have run, since its width and buttonsTop are used
// here. Centring ignores the index, so it suits a single button only.
void SafeMsgDialog::SetButtons (const std::vector<ButtonChoice>& choices, bool centred)
{
    const int w = getWidth();
    const int count = (int) choices.size();

    for (int i = 0; i < count; ++i)
    {
        auto& button = *buttons[(size_t) i];
        const auto& choice = choices[(size_t) i];

        if (button.getButtonText() != choice.text)
        {
            button.setButtonText (choice.text);
            button.repaint();
        }

        // Keys are matched here, not through the button's shortcut, which would answer a second
        // time when the key is released.
        button.clearShortcuts();
        keys[(size_t) i] = choice.key;
        // The result code travels as the component ID and is read back as a number in
        // buttonClicked.
        button.setComponentID (juce::String (choice.code));

        // The row is aligned to the right. For three buttons and w = 300, the x positions are 60,
        // 140 and 220, the last one ending one margin before the edge.
        const int x = centred ? w / 2 - buttonWidth / 2 : w - margin - buttonWidth - (count - 1 - i) * (buttonWidth + margin);
        button.setBounds (x, buttonsTop + margin, buttonWidth, buttonHeight);
        button.setVisible (true);
        addAndMakeVisible (button);
    }
}

void SafeMsgDialog::ShowDialog (const juce::String& dialogId, const juce::String& title, const juce::String& body)
{
    juce::Logger::writeToLog ("MsgDlg: " + title + ". Body => " + body);

    // Replacing the dialog calls no result method here, so the earlier message ends without an
    // answer.
    dialog.reset();
    dialog = std::make_unique<SafeDialog> (true, false, false);
    // Set before showing, so that the dialog can already reach this object while it opens.
    dialog->listener = this;
    dialog->ShowCentred (owner, this, title, dialogId);

    // Focus can only be taken on screen; if the window comes up later, globalFocusChanged does
    // this instead.
    if (isShowing() && defaultComponent != nullptr)
        defaultComponent->grabKeyboardFocus();
}

//==============================================================================
void SafeMsgDialog::ShowMessage (const juce::String& dialogId, int iconType, const juce::String& title,
                                 const juce::String& body, const juce::String& buttonText, juce::var value)
{
    Prepare (iconType, body, value);
    Layout();
    // The key stays 'o' even when the caller or the translation gives the button another text.
    SetButtons ({ { OrDefault (buttonText, "OK"), ok, juce::KeyPress ('o') } }, true);
    defaultComponent = buttons[0].get();
    ShowDialog (dialogId, title, body);
}

void SafeMsgDialog::ShowMessageWithToggle (const juce::String& dialogId, int iconType, const juce::String& title,
                                           const juce::String& body, const juce::String& toggleText,
                                           const juce::String& buttonText, juce::var value)
{
    Prepare (iconType, body, value);
    // The toggle is shared between messages, so a tick from an earlier one is cleared, without
    // notifying its listeners.
    toggleButton.setToggleState (false, juce::dontSendNotification);
    toggleButton.setButtonText (toggleText);
    // Has to stand between Prepare, which hides the toggle, and Layout, which reserves its row
    // only when it is visible.
    toggleButton.setVisible (true);
    Layout();
    SetButtons ({ { OrDefault (buttonText, "OK"), ok, juce::KeyPress ('o') } }, true);
    defaultComponent = buttons[0].get();
    ShowDialog (dialogId, title, body);
}

void SafeMsgDialog::ShowYesNo (const juce::String& dialogId, int iconType, const juce::String& title,
                               const juce::String& body, const juce::String& yesText, const juce::String& noText,
                               juce::var value)
{
    Prepare (iconType, body, value);
    Layout();
    SetButtons ({ { OrDefault (yesText, "Yes"), yes, juce::KeyPress ('y') },
                  { OrDefault (noText, "No"), no, juce::KeyPress ('n') } }, false);
    // The second button is No, so a plain Return declines.
    defaultComponent = buttons[1].get();
    ShowDialog (dialogId, title, body);
}

void SafeMsgDialog::ShowYesNoWithToggle (const juce::String& dialogId, int iconType, const juce::String& title,
                                         const juce::String& body, const juce::String& toggleText,
                                         const juce::String& yesText, const juce::String& noText, juce::var value)
{
    Prepare (iconType, body, value);
    toggleButton.setToggleState (false, juce::dontSendNotification);
    toggleButton.setButtonText (toggleText);
    toggleButton.setVisible (true);
    Layout();
    SetButtons ({ { OrDefault (yesText, "Yes"), yes, juce::KeyPress ('y') },
                  { OrDefault (noText, "No"), no, juce::KeyPress ('n') } }, false);
    defaultComponent = buttons[1].get();
    ShowDialog (dialogId, title, body);
}

void SafeMsgDialog::ShowYesNoCancel (const juce::String& dialogId, const juce::String& title, const juce::String& body,
                                     const juce::String& yesText, const juce::String& noText,
                                     const juce::String& cancelText, juce::var value)
{
    Prepare (questionIcon, body, value);
    Layout();
    SetButtons ({ { OrDefault (yesText, "Yes"), yes, juce::KeyPress ('y') },
                  { OrDefault (noText, "No"), no, juce::KeyPress ('n') },
                  { OrDefault (cancelText, "Cancel"), cancel, juce::KeyPress ('c') } }, false);
    // Return picks Cancel here, which reaches the listener as result code 0; the close box gives
    // no result code at all.
    defaultComponent = buttons[2].get();
    ShowDialog (dialogId, title, body);
}

void SafeMsgDialog::ShowTextInput (const juce::String& dialogId, int iconType, const juce::String& title,
                                   const juce::String& body, const juce::String& initialText, juce::var value,
                                   const juce::String& okText)
{
    Prepare (iconType, body, value);

    if (textEditor == nullptr)
    {
        textEditor = std::make_unique<juce::TextEditor> ("Text Input");
        textEditor->setMultiLine (false);
        textEditor->setReturnKeyStartsNewLine (false);
        textEditor->setReadOnly (false);
        textEditor->setCaretVisible (true);
        textEditor->setPopupMenuEnabled (true);
        // Return reaches the OK button and Escape the close box.
        textEditor->setEscapeAndReturnKeysConsumed (false);
    }

    // Prepare has hidden the field, so it is shown again before Layout tests its visibility.
    addAndMakeVisible (*textEditor);
    textEditor->setText (initialText, true);
    Layout();
    // Cancel has an empty key, which is not valid and is therefore skipped by keyPressed. OK takes
    // Return through its own key, because the default component is the field and not a button.
    SetButtons ({ { OrDefault (okText, "OK"), ok, juce::KeyPress (juce::KeyPress::returnKey) },
                  { juce::translate ("Cancel"), cancel, {} } }, false);
    defaultComponent = textEditor.get();
    ShowDialog (dialogId, title, body);
    // Focus and selection are set again from the message loop, after this call has returned.
    triggerAsyncUpdate();
}

void SafeMsgDialog::handleAsyncUpdate()
{
    // By the time this runs the field may have been deleted by closing, or hidden by another
    // message.
    if (textEditor == nullptr || ! textEditor->isShowing())
        return;

    textEditor->grabKeyboardFocus();
    textEditor->moveCaretToEnd();
    textEditor->selectAll();
}

//==============================================================================
juce::String SafeMsgDialog::GetInputText() const
{
    // Does not depend on visibility: a hidden field kept from an earlier input still returns its
    // text.
    return textEditor != nullptr ? textEditor->getText() : juce::String();
}

bool SafeMsgDialog::IsShowing() const
{
    // An answered dialog is closed but the object stays until the next message, so a non-null
    // pointer alone does not mean that anything is showing.
    return dialog != nullptr && dialog->GetContent() == this && dialog->IsOpen();
}

juce::Array<juce::TextButton*> SafeMsgDialog::GetVisibleButtons() const
{
    juce::Array<juce::TextButton*> visible;

    for (auto& button : buttons)
        if (button->isVisible() && button->getParentComponent() == this)
            visible.add (button.get());

    return visible;
}

void SafeMsgDialog::buttonClicked (juce::Button* button)
{
    // A click queued for a button that the next message no longer uses is no answer.
    if (outerListener == nullptr || dialog == nullptr || ! button->isVisible() || button->getParentComponent() != this)
        return;

    const int code = button->getComponentID().getIntValue();
    // The listener may show the next message (which replaces this dialog) or delete us.
    juce::Component::SafePointer<SafeDialog> answered (dialog.get());
    // Must be tested before the member dialog is read again, because the callback may have deleted
    // this object. Comparing answered with dialog then makes sure that a message shown from within
    // the callback is not closed by the answer to the previous one.
    juce::Component::SafePointer<SafeMsgDialog> self (this);

    if (outerListener->SafeDialogResult (answered->GetDialogId(), code, userValue) && self != nullptr
        && answered != nullptr && answered.getComponent() == dialog.get())
        answered->Close();
}

bool SafeMsgDialog::keyPressed (const juce::KeyPress& key)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Case-insensitive, as KeyPress compares printable key codes.
        if (keys[i].isValid() && key == keys[i] && buttons[i]->isVisible() && buttons[i]->getParentComponent() == this)
        {
            // The click is delivered later through the message loop, so the listener runs after
            // this key press has been handled.
            buttons[i]->triggerClick();
            return true;
        }
    }

    // Return answers with the default button wherever the focus is inside the dialog; a focused
    // button takes its own Return before this.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        for (auto& button : buttons)
        {
            // For a text input this finds no match, since the default component is the field; its
            // Return was already handled by the key loop above.
            if (button.get() == defaultComponent && button->isVisible() && button->getParentComponent() == this)
            {
                button->triggerClick();
                return true;
            }
        }
    }

    return false;
}

void SafeMsgDialog::globalFocusChanged (juce::Component* focused)
{
    // A message shown before its window came on screen could not take the focus; the window then
    // takes it itself when it comes up, and keys would stop at its frame, out of the buttons' reach.
    if (focused == nullptr || focused != getTopLevelComponent() || ! IsShowing() || ! dialog->IsModal())
        return;

    // With several modal dialogs open in the process, only the newest may pull the focus to
    // itself; the others leave it alone.
    if (auto* dialogs = SafeDialogManager::GetInstanceIfExists(); dialogs != nullptr && dialogs->GetModalDialogs().getFirst() != dialog.get())
        return;

    // The default component may be gone or hidden; the content itself then stands in.
    auto* target = defaultComponent != nullptr && defaultComponent->isShowing() ? defaultComponent : this;
    target->grabKeyboardFocus();
}

// Passes the close request to the outer listener and returns its decision; without a listener the
// dialog may close. Once closing is accepted the text field is deleted, so the listener has to
// read GetInputText before it returns true. A refusal keeps the field and its text.
bool SafeMsgDialog::SafeDialogClosing (const juce::String& dialogId)
{
    bool result = true;

    if (outerListener != nullptr && dialog != nullptr)
    {
        result = outerListener->SafeDialogClosing (dialogId);

        if (result)
        {
            // Made again by the next text input.
            if (defaultComponent == textEditor.get())
                defaultComponent = nullptr;

            textEditor.reset();
        }
    }

    toggleButton.setVisible (false);
    buttonsTop = 0;
    return result;
}
