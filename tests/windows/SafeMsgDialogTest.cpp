// The message, question and text-input dialog: buttons, keys, answers, layout and drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "windows/SafeMsgDialog.h"

namespace SafeMsgDialogTests
{
using namespace DialogTest;

namespace
{
// One answer as the listener received it. The input text is stored with it because the text editor
// is gone once the dialog has closed.
struct Answer
{
    juce::String dialogId;
    int result;
    juce::var userValue;
    juce::String inputText;
};

struct RecordingListener : SafeDialogListener
{
    // Reads the text during the call, while the dialog is still open. The returned flag decides
    // what happens next: true closes the dialog, false leaves it up.
    bool SafeDialogResult (const juce::String& id, int result, juce::var value) override
    {
        answers.push_back ({ id, result, value, content != nullptr ? content->GetInputText() : juce::String() });
        return closeOnResult;
    }

    bool SafeDialogClosing (const juce::String& id) override
    {
        closings.add (id);
        return true;
    }

    // Filled in later, since the dialog takes the listener's address in its constructor and
    // neither can be complete before the other. Left null, answers are recorded with an empty
    // text.
    SafeMsgDialog* content = nullptr;
    std::vector<Answer> answers;
    juce::StringArray closings;
    bool closeOnResult = true;
};

/** An editor-sized window on the (Xvfb) desktop, so that focus and keys work as for a user. */
class MsgDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.setSize (800, 600);
        // Without a display the owner still gets its size, so tests on layout, drawing and posted
        // clicks can run. Those that need real keyboard focus skip themselves.
        onDesktop = std::getenv ("DISPLAY") != nullptr;

        if (onDesktop)
        {
            owner.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            owner.setVisible (true);
            // Gives the window system time to map the window; focus cannot settle on a component
            // before that.
            TestSupport::PumpMessages (50);
        }

        listener.content = &dialog;
    }

    void TearDown() override
    {
        if (onDesktop)
            owner.removeFromDesktop();
    }

    /** Types the key where the keyboard focus is, as the window would. */
    void Type (const juce::KeyPress& key)
    {
        // A component has a peer only while it is on the desktop or inside something that is. The
        // assertion below leaves just this helper, so the calling test carries on and has to check
        // the answers itself.
        auto* peer = owner.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        // Lets posted messages run before the caller looks at the answers.
        TestSupport::PumpMessages (30);
    }

    juce::StringArray ButtonTexts() const
    {
        juce::StringArray texts;

        for (auto* b : dialog.GetVisibleButtons())
            texts.add (b->getButtonText());

        return texts;
    }

    // Declared before the dialog, as are the owner and the listener, so the dialog is destroyed
    // first and the objects it points to are still there.
    ScopedManager manager;
    juce::Component owner;
    bool onDesktop = false;
    RecordingListener listener;
    SafeMsgDialog dialog { &listener, &owner };
};

struct VariantCase
{
    const char* name;
    std::function<void (SafeMsgDialog&)> show;
    juce::StringArray buttons;
    // The buttons' component IDs, which are the result codes as text: 1 for OK, 3 for Yes, 2 for
    // No and 0 for Cancel. The order matches the button texts.
    juce::StringArray codes;
    juce::String focused;        // text of the focused button, or "Text Input"
    juce::KeyPress key;
    int result;
    bool hasIcon;
};

// Each row opens one kind of dialog and names the key that answers it. The letters belong to the
// button's role, not its text: "Save" still answers to y, "Discard" to n and "Fine" to o, in
// either case of the letter for OK. Focus starts on No or Cancel, so a question is not confirmed
// by accident. Text input is answered with Return, as its letters go into the editor.
std::vector<VariantCase> Variants()
{
    // The lambdas copy this value, so they stay valid after the function has returned. It has to
    // come back unchanged with the answer.
    const juce::var value ("kept");
    return {
        { "message", [=] (SafeMsgDialog& d) { d.ShowMessage ("m", 3, "Note", "Done.", {}, value); },
          { "OK" }, { "1" }, "OK", juce::KeyPress ('o'), 1, true },
        { "messageOwnText", [=] (SafeMsgDialog& d) { d.ShowMessage ("m", 0, "Note", "Done.", "Fine", value); },
          { "Fine" }, { "1" }, "Fine", juce::KeyPress ('o'), 1, false },
        { "messageToggle", [=] (SafeMsgDialog& d) { d.ShowMessageWithToggle ("m", 2, "Note", "Careful.", "Do Not Show This Again", {}, value); },
          { "OK" }, { "1" }, "OK", juce::KeyPress ('O'), 1, true },
        { "yesNoYes", [=] (SafeMsgDialog& d) { d.ShowYesNo ("q", 1, "Ask", "Sure?", {}, {}, value); },
          { "Yes", "No" }, { "3", "2" }, "No", juce::KeyPress ('y'), 3, true },
        { "yesNoNo", [=] (SafeMsgDialog& d) { d.ShowYesNo ("q", 1, "Ask", "Sure?", "Save", "Discard", value); },
          { "Save", "Discard" }, { "3", "2" }, "Discard", juce::KeyPress ('n'), 2, true },
        { "yesNoToggle", [=] (SafeMsgDialog& d) { d.ShowYesNoWithToggle ("q", 0, "Ask", "Sure?", "Remember", {}, {}, value); },
          { "Yes", "No" }, { "3", "2" }, "No", juce::KeyPress ('y'), 3, false },
        { "yesNoCancel", [=] (SafeMsgDialog& d) { d.ShowYesNoCancel ("c", "Save?", "Save first?", {}, {}, {}, value); },
          { "Yes", "No", "Cancel" }, { "3", "2", "0" }, "Cancel", juce::KeyPress ('c'), 0, true },
        { "yesNoCancelNo", [=] (SafeMsgDialog& d) { d.ShowYesNoCancel ("c", "Save?", "Save first?", {}, {}, {}, value); },
          { "Yes", "No", "Cancel" }, { "3", "2", "0" }, "Cancel", juce::KeyPress ('n'), 2, true },
        { "textInput", [=] (SafeMsgDialog& d) { d.ShowTextInput ("t", 1, "Name", "Name it:", "Pads", value, {}); },
          { "OK", "Cancel" }, { "1", "0" }, "Text Input", juce::KeyPress (juce::KeyPress::returnKey), 1, true },
        { "textInputOwnOk", [=] (SafeMsgDialog& d) { d.ShowTextInput ("t", 1, "Name", "Name it:", "Pads", value, "Import"); },
          { "Import", "Cancel" }, { "1", "0" }, "Text Input", juce::KeyPress (juce::KeyPress::returnKey), 1, true },
    };
}
}

TEST_F (MsgDialogTest, EachVariantShowsItsButtonsFocusAndAnswersItsKey)
{
    if (! onDesktop)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // One dialog object serves the whole table, so each row also checks that nothing is left over
    // from the row before, such as an extra button or an old icon.
    for (const auto& c : Variants())
    {
        SCOPED_TRACE (c.name);
        listener.answers.clear();
        c.show (dialog);
        TestSupport::PumpMessages (30);

        ASSERT_TRUE (dialog.IsShowing());
        EXPECT_TRUE (dialog.GetDialog()->IsModal());
        EXPECT_EQ (ButtonTexts(), c.buttons);

        juce::StringArray codes;
        for (auto* b : dialog.GetVisibleButtons())
            codes.add (b->getComponentID());
        EXPECT_EQ (codes, c.codes);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        // In the text-input rows the focus is on the editor, which is no button, so its component
        // name is compared instead of a button text.
        if (auto* button = dynamic_cast<juce::Button*> (focused))
            EXPECT_EQ (button->getButtonText(), c.focused);
        else
            EXPECT_EQ (focused->getName(), c.focused);

        EXPECT_EQ (dialog.GetIconBounds().isEmpty(), ! c.hasIcon);

        Type (c.key);
        // Has to stop the test when it fails, because the lines below read the first answer
        // without a further check.
        ASSERT_EQ (listener.answers.size(), 1u);
        EXPECT_EQ (listener.answers[0].result, c.result);
        EXPECT_EQ (listener.answers[0].userValue, juce::var ("kept"));
        // The window object is still there after the answer has closed it, so its ID can be
        // compared.
        EXPECT_EQ (listener.answers[0].dialogId, dialog.GetDialog()->GetDialogId());
        EXPECT_FALSE (dialog.IsShowing()) << "a listener returning true closes it";
    }
}

TEST_F (MsgDialogTest, TextInputSelectsTheTextAndHandsTheEditedTextWithTheAnswer)
{
    if (! onDesktop)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // The four letters of the initial text make the selected range 0 to 4. The number 42 checks
    // that the user value is not limited to strings.
    dialog.ShowTextInput ("name", 1, "Name", "Name it:", "Pads", 42, {});
    TestSupport::PumpMessages (50);
    auto* editor = dialog.GetTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4)) << "the whole initial text is selected";

    // The third argument is the character typed; the editor inserts that rather than the key code.
    Type (juce::KeyPress ('X', {}, 'X'));
    EXPECT_EQ (editor->getText(), "X") << "typing replaces the selection; letters are no button keys here";
    EXPECT_TRUE (listener.answers.empty());

    Type (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (listener.answers.size(), 1u);
    EXPECT_EQ (listener.answers[0].result, 1);
    EXPECT_EQ (listener.answers[0].inputText, "X");
    EXPECT_EQ (listener.answers[0].userValue, juce::var (42));

    // Escape is the close box: no answer, only the closing question, and the editor is made anew.
    dialog.ShowTextInput ("name", 1, "Name", "Name it:", "Keys", {}, {});
    TestSupport::PumpMessages (50);
    // The earlier Return left no entry in closings, so the single one expected below comes from
    // Escape. An answer closes the dialog without the closing question, and Escape asks that
    // question without giving an answer.
    Type (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (listener.answers.size(), 1u);
    EXPECT_EQ (listener.closings, juce::StringArray ({ "name" }));
    EXPECT_FALSE (dialog.IsShowing());
    EXPECT_EQ (dialog.GetTextEditor(), nullptr);
}

TEST_F (MsgDialogTest, AListenerThatRefusesKeepsTheDialogOpen)
{
    listener.closeOnResult = false;
    dialog.ShowYesNo ("q", 1, "Ask", "Sure?", {}, {}, {});
    // The first button is Yes, so the recorded result is 3. A posted click needs no focus, which
    // lets this test run without a display.
    dialog.GetVisibleButtons()[0]->triggerClick();
    TestSupport::PumpMessages (30);

    ASSERT_EQ (listener.answers.size(), 1u);
    EXPECT_EQ (listener.answers[0].result, 3);
    EXPECT_TRUE (dialog.IsShowing());
}

TEST_F (MsgDialogTest, ASecondShowReplacesTheFirstWithoutAnAnswer)
{
    dialog.ShowYesNo ("first", 1, "Ask", "Sure?", {}, {}, {});
    // This pointer turns null when the window is deleted, so the check below does not touch freed
    // memory.
    juce::Component::SafePointer<SafeDialog> firstWindow (dialog.GetDialog());
    auto* noButton = dialog.GetVisibleButtons()[1];
    // The click is still in the queue when the second dialog takes over. It must not come through
    // as an answer to the first question, whose window no longer exists by then.
    noButton->triggerClick();   // delivered only after the replacement
    dialog.ShowMessage ("second", 3, "Note", "Done.", {}, {});
    TestSupport::PumpMessages (30);

    EXPECT_EQ (firstWindow, nullptr) << "the first window is deleted";
    // A count of one shows that the replaced window was also taken off the manager's list.
    EXPECT_EQ (SafeDialogManager::GetInstance()->GetModalDialogs().size(), 1);
    for (const auto& a : listener.answers)
        EXPECT_NE (a.dialogId, "first");
}

TEST_F (MsgDialogTest, AnAnswerThatShowsTheNextQuestionKeepsItOpen)
{
    // Opens the next dialog from inside the answer to the first, then returns true. That true
    // belongs to the question just answered, so it must not close the dialog that has taken its
    // place.
    struct Chaining : RecordingListener
    {
        bool SafeDialogResult (const juce::String& id, int result, juce::var value) override
        {
            RecordingListener::SafeDialogResult (id, result, value);

            if (id == "first")
                content->ShowMessage ("second", 3, "Note", "Next.", {}, {});

            return true;
        }
    } chaining;

    SafeMsgDialog chained (&chaining, &owner);
    // Has to be set before the first answer, because the override calls the content without
    // checking it for null.
    chaining.content = &chained;
    chained.ShowYesNo ("first", 1, "Ask", "Sure?", {}, {}, {});
    chained.GetVisibleButtons()[0]->triggerClick();
    TestSupport::PumpMessages (30);

    ASSERT_TRUE (chained.IsShowing());
    EXPECT_EQ (chained.GetDialog()->GetDialogId(), "second");
}

//==============================================================================
TEST_F (MsgDialogTest, LayoutKeepsItsMinimaAndWrapsLongText)
{
    // A text this short needs less than the minimum width, so the width is exactly that minimum.
    dialog.ShowMessage ("m", 0, "Note", "Hi", {}, {});
    EXPECT_EQ (dialog.getWidth(), SafeMsgDialog::minimumWidth);
    EXPECT_GE (dialog.getHeight(), SafeMsgDialog::minimumHeight);
    EXPECT_EQ (dialog.GetVisibleButtons()[0]->getBounds().getCentreX(), dialog.getWidth() / 2) << "one button is centred";

    dialog.ShowTextInput ("t", 0, "Name", "Hi", "x", {}, {});
    EXPECT_EQ (dialog.getWidth(), SafeMsgDialog::minimumTextInputWidth);
    EXPECT_EQ (dialog.GetTextEditor()->getRight(), dialog.getWidth() - SafeMsgDialog::margin);
    const auto buttons = dialog.GetVisibleButtons();
    // The last button ends one margin from the right edge and the one before it ends one margin
    // further left, so the order on screen is the order of the list.
    EXPECT_EQ (buttons[1]->getRight(), dialog.getWidth() - SafeMsgDialog::margin) << "rows are laid out from the right";
    EXPECT_EQ (buttons[0]->getRight(), buttons[1]->getX() - SafeMsgDialog::margin);
    EXPECT_EQ (buttons[0]->getY(), dialog.GetTextEditor()->getBottom() + SafeMsgDialog::margin);

    dialog.ShowYesNo ("q", 1, "Ask", "Short question?", {}, {}, {});
    // The baseline for the two comparisons below. They use the same icon, and the toggle case also
    // the same text, so a difference in height comes from the wrapped text or from the toggle.
    const int shortHeight = dialog.getHeight();
    EXPECT_EQ (dialog.GetIconBounds(), juce::Rectangle<int> (10, 10, 46, 46));
    // The label starts after the left margin, the icon and another margin: 10 + 46 + 10 = 66.
    EXPECT_EQ (dialog.GetLabelBounds().getX(), 10 + 46 + 10);

    // Sixty times 16 characters, 960 in all, is far more than one line can hold. The width stops
    // at 10 + 46 + 10 + 500 + 10 = 576, so the rest has to go into height.
    dialog.ShowYesNo ("q", 1, "Ask", juce::String::repeatedString ("a long question ", 60), {}, {}, {});
    EXPECT_LE (dialog.GetLabelBounds().getWidth(), (int) SafeMsgDialog::maxTextWidth);
    EXPECT_GT (dialog.getHeight(), shortHeight + 20) << "long text wraps and the dialog grows";
    EXPECT_LE (dialog.getWidth(), 10 + 46 + 10 + 500 + 10);

    dialog.ShowYesNoWithToggle ("q", 1, "Ask", "Short question?", "Remember", {}, {}, {});
    EXPECT_EQ (dialog.getHeight(), shortHeight + SafeMsgDialog::buttonHeight) << "the toggle adds its row";
    // The toggle's row begins directly under the buttons, without a margin, which is why the
    // height grows by exactly one button height.
    EXPECT_EQ (dialog.toggleButton.getY(), dialog.GetVisibleButtons()[0]->getBottom());
    EXPECT_FALSE (dialog.toggleButton.getToggleState());

    // The same dialog showed a toggle a moment ago, so a variant without one has to hide it again.
    dialog.ShowYesNo ("q", 1, "Ask", "Short question?", {}, {}, {});
    EXPECT_FALSE (dialog.toggleButton.isVisible());
}

TEST_F (MsgDialogTest, IconsAreBuiltInAndOthersShowNone)
{
    for (int type : { 1, 2, 3 })
    {
        const auto image = SafeMsgDialog::GetIconImage (type);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 46, 46));
        // The point is in the middle column near the top of the icon; an image of the right size
        // that was never drawn would have an alpha of zero there.
        EXPECT_GT (image.getPixelAt (23, 4).getAlpha(), 0) << "type " << type;
    }

    // A number without an icon gives an invalid image rather than a default one, and the layout
    // then reserves no space for it.
    EXPECT_FALSE (SafeMsgDialog::GetIconImage (0).isValid());
    EXPECT_FALSE (SafeMsgDialog::GetIconImage (7).isValid());

    dialog.ShowYesNoCancel ("c", "Save?", "Save first?", {}, {}, {}, {});
    EXPECT_EQ (dialog.GetIconBounds().getWidth(), 46) << "yes/no/cancel always asks with the question icon";
}

//==============================================================================
TEST_F (MsgDialogTest, RendersTheFrameTitleBarBodyIconAndCloseBox)
{
    dialog.ShowMessage ("m", 1, "Title", "Body", {}, {});
    auto& window = *dialog.GetDialog();
    // Colours that differ clearly from each other and from the outline, so a wrong pixel tells
    // which part was painted in its place.
    const juce::Colour bar (0xff203040), body (0xffe0e0d0), text (0xffffffff);
    window.setColour (SafeDialog::titleBarColourId, bar);
    window.setColour (SafeDialog::backgroundColourId, body);
    window.setColour (SafeDialog::titleTextColourId, text);

    // A scale of 1.0 makes one image pixel of each component pixel, so the coordinates below can
    // be used directly. The window paints into the image itself and needs no display.
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), false, 1.0f);
    const int w = window.getWidth(), h = window.getHeight();
    const juce::Colour outline (0xff808080);

    // Expected pixels, from the drawing rules: outline round the box and the title bar, the title
    // bar's fill above y = 29, the body below, the close box's black cross at its top right.
    struct Pixel { int x, y; juce::Colour colour; const char* what; };
    // The close box starts at w - 1 - 29, and adding 14 reaches the middle of its 29 px, where the
    // strokes of the cross meet. The icon point is the inset 1, the margin 10 and half of 46
    // across, and the content's top at 30, the margin 10 and 2 px down. The row at y = 28 is the
    // line under the title bar, so the bar's fill ends at 27 and the body begins at 29.
    const Pixel expected[] = {
        { 0, 0, outline, "top-left corner" },
        { w - 1, h - 1, outline, "bottom-right corner" },
        { 0, h / 2, outline, "left edge" },
        { w / 2, h - 1, outline, "bottom edge" },
        { w / 2, 28, outline, "line under the title bar" },
        { 2, 2, bar, "title bar" },
        { w - 40, 27, bar, "title bar before the close box" },
        { 2, 29, body, "body" },
        { w - 3, h - 3, body, "body corner" },
        { w - 1 - 29 + 14, 14, juce::Colours::black, "close box cross" },
        { w - 1 - 29 + 6, 6, bar, "close box background is transparent" },
        { 1 + 10 + 23, 30 + 10 + 2, juce::Colour (0xff2f6fd0), "question icon disc" },
    };

    for (const auto& p : expected)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), p.colour.getARGB()) << p.what << " at " << p.x << "," << p.y;

    // Where the letters fall depends on the font, so an area at the left of the title bar is
    // searched instead of one fixed pixel. The bar has another colour, so a pixel in the text
    // colour can only come from the title. The flag in both loop conditions ends the search at the
    // first hit.
    bool titleDrawn = false;
    for (int x = 5; x < 40 && ! titleDrawn; ++x)
        for (int y = 5; y < 24 && ! titleDrawn; ++y)
            titleDrawn = image.getPixelAt (x, y).getARGB() == text.getARGB();
    EXPECT_TRUE (titleDrawn) << "the title in its colour";
}
}
