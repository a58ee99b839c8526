// An engine's settings page as the host shows it: a test page with one control of every kind,
// mirrored into host-side copies, and the copies' edits reported back to the page by name.
#include <gtest/gtest.h>

#include <vector>

#include "PrefPage.h"
#include "TestSupport.h"
#include "windows/prefs/PluginPrefsPage.h"

namespace
{
/** The engine's side: records what the host reports, then lets the base act on its controls. */
class TestEnginePage : public PrefPage
{
public:
    // Gives the controls settings that differ from the defaults, such as a radio group, a password
    // character, a half-step interval and a disabled slider, so that a copy which drops one of
    // them is noticed.
    TestEnginePage()
    {
        setName ("Test Page");
        setSize (420, 300);

        toggle.setName ("toggle");
        toggle.setRadioGroupId (4);
        button.setName ("button");
        combo.setName ("combo");
        combo.addItem ("First", 1);
        combo.addSeparator();
        combo.addSectionHeading ("Heading");
        combo.addItem ("Second", 2);
        // Set without notification, so that the engine's own combo box announces nothing and what
        // the test sees comes from the copy.
        combo.setSelectedId (2, juce::dontSendNotification);
        combo.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
        editor.setName ("editor");
        editor.setText ("hello", false);
        group.setName ("group");
        label.setName ("label");
        slider.setName ("slider");
        slider.setRange (0.0, 10.0, 0.5);
        slider.setValue (2.5, juce::dontSendNotification);
        slider.setEnabled (false);
        image.setName ("image");
        sameName.setName ("toggle");      // a second control of an existing name

        int y = 0;

        // The order of this list is the order of the children. It fixes the indexes the tests pass
        // to Copy() and makes "toggle" the first of the two controls with that name.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &toggle, &button, &combo, &editor, &group, &label, &slider,
                                                                            &image, &sameName })
        {
            // The first row sits at y = 30 and the ninth at 270, ending at 294, just inside the
            // page's height of 300.
            c->setBounds (10, y += 30, 200, 24);
            addAndMakeVisible (c);
        }
    }

    // Like the other three overrides, it records before calling the base, so a report is noted
    // even when the base finds no control to act on.
    void SetControlText (const char* name, const char* text) override
    {
        calls.push_back ("text " + juce::String (name) + "=" + juce::String (text));
        PrefPage::SetControlText (name, text);
    }

    void SetSliderValue (const char* name, double value) override
    {
        // A whole value is written without decimals: 7.0 is recorded as "slider slider=7".
        calls.push_back ("slider " + juce::String (name) + "=" + juce::String (value));
        PrefPage::SetSliderValue (name, value);
    }

    void ClickButton (const char* name) override
    {
        calls.push_back ("click " + juce::String (name));
        PrefPage::ClickButton (name);
    }

    void SetComboBoxSelectedId (const char* name, int id) override
    {
        calls.push_back ("combo " + juce::String (name) + "=" + juce::String (id));
        PrefPage::SetComboBoxSelectedId (name, id);
    }

    juce::ToggleButton toggle { "Toggle" };
    juce::TextButton button { "Button" };
    juce::ComboBox combo;
    juce::TextEditor editor { "editor", '*' };
    juce::GroupComponent group { "group", "Group" };
    juce::Label label { "label", "Label" };
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    juce::ImageComponent image;
    juce::ToggleButton sameName { "Same" };
    // Every report in order of arrival, as kind, control name and, except for clicks, the value
    // after an equals sign.
    std::vector<juce::String> calls;
};

// The index counts copies, not the engine's controls. The result is null when the copy there is of
// another kind, so callers that go on to use it assert it first.
template <typename Type>
Type* Copy (const PluginPrefsPage& view, int index)
{
    return dynamic_cast<Type*> (view.GetCopies()[index]);
}
}

TEST (PluginPrefsPageTest, CopiesEveryKindButOthersLeaveAGap)
{
    TestEnginePage engine;
    // The view works on the engine page by reference, so it is declared second and destroyed
    // first.
    PluginPrefsPage view (engine);

    EXPECT_EQ (view.getName(), "Test Page");
    EXPECT_EQ (view.getComponentID(), "Test Page");
    EXPECT_EQ (view.getBounds().getWidth(), 420);
    // Nine controls give eight copies. The image is the eighth control, so the indexes 0 to 6 used
    // below match the order in which the page added them.
    ASSERT_EQ (view.GetCopies().size(), 8) << "the image gets no copy";

    auto* toggle = Copy<juce::ToggleButton> (view, 0);
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getName(), "toggle");
    EXPECT_EQ (toggle->getButtonText(), "Toggle");
    EXPECT_EQ (toggle->getRadioGroupId(), 4);
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (toggle->getBounds(), engine.toggle.getBounds());

    auto* combo = Copy<juce::ComboBox> (view, 2);
    ASSERT_NE (combo, nullptr);
    // The engine's box was given four entries, of which only "First" and "Second" can be chosen.
    EXPECT_EQ (combo->getNumItems(), 2) << "separators and headings are skipped";
    EXPECT_EQ (combo->findColour (juce::ComboBox::arrowColourId), juce::Colours::red);

    auto* editor = Copy<juce::TextEditor> (view, 3);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "hello");
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) '*');

    EXPECT_NE (Copy<juce::GroupComponent> (view, 4), nullptr);
    EXPECT_NE (Copy<juce::Label> (view, 5), nullptr);

    auto* slider = Copy<juce::Slider> (view, 6);
    ASSERT_NE (slider, nullptr);
    EXPECT_DOUBLE_EQ (slider->getValue(), 2.5);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (slider->getInterval(), 0.5);
    EXPECT_FALSE (slider->isEnabled());
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxLeft);
}

TEST (PluginPrefsPageTest, EditsReachTheEnginesControlsByName)
{
    TestEnginePage engine;
    PluginPrefsPage view (engine);

    // The combo box announces its initial choice once, asynchronously; the editor's text is not
    // reported.
    EXPECT_TRUE (engine.calls.empty());
    // Lets the copy's delayed announcement arrive now, so that it can be checked and cleared and
    // does not mix with the reports of the edits below.
    TestSupport::PumpMessages (50);
    EXPECT_EQ (engine.calls, (std::vector<juce::String> { "combo combo=2" }));
    engine.calls.clear();

    // A toggle reports a click, and the engine's toggle flips through its own click.
    Copy<juce::ToggleButton> (view, 0)->setToggleState (true, juce::sendNotificationSync);
    Copy<juce::Slider> (view, 6)->setValue (7.0, juce::sendNotificationSync);
    // Unlike the three edits around it, this one is reported later through the message loop, so it
    // is missing from the list compared next.
    Copy<juce::TextEditor> (view, 3)->setText ("hello!", true);
    Copy<juce::ComboBox> (view, 2)->setSelectedId (1, juce::sendNotificationSync);

    // Compares the whole list, so order and number count as well: one report for each synchronous
    // edit and none echoed back.
    EXPECT_EQ (engine.calls, (std::vector<juce::String> { "click toggle", "slider slider=7", "combo combo=1" }));
    // The engine's controls need not have changed by the time the reports are recorded, so
    // messages run until all four show the new state.
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] {
        return engine.slider.getValue() == 7.0 && engine.combo.getSelectedId() == 1 && engine.toggle.getToggleState()
            && engine.editor.getText() == "hello!";
    }));
    // The text report comes last because it had to wait for the message loop, while the others
    // were made inside the calls above.
    EXPECT_EQ (engine.calls.back(), "text editor=hello!") << "each keystroke reports the whole text";
    // It shares the name "toggle" but was added last, so the search by name stops before reaching
    // it.
    EXPECT_FALSE (engine.sameName.getToggleState()) << "only the first control of a name";
}

TEST (PrefPageSetters, ActOnTheFirstChildOfTheNameOnlyAndOnlyOnItsKind)
{
    struct Page : public PrefPage
    {
        Page()
        {
            // The label is added before the editor of the same name. A setter that went on to a
            // later match would change the editor and be caught.
            label.setName ("twin");
            editor.setName ("twin");
            addAndMakeVisible (label);
            addAndMakeVisible (editor);
            box.setName ("box");
            box.addItem ("One", 1);
            addAndMakeVisible (box);
        }

        juce::Label label;
        juce::TextEditor editor;
        juce::ComboBox box;
    } page;

    page.SetControlText ("twin", "set");
    EXPECT_EQ (page.label.getText(), "set");
    EXPECT_EQ (page.editor.getText(), "");

    // The search does not move on to another child when the first match is of the wrong kind, and
    // a name nobody has is passed over just as quietly.
    page.SetSliderValue ("twin", 3.0);    // the first "twin" is no slider: nothing
    page.ClickButton ("nobody");
    page.SetComboBoxSelectedId ("box", 9);
    // JUCE uses 0 as the id for no selection, so 9 neither picks "One" nor is kept as the selected
    // id.
    EXPECT_EQ (page.box.getSelectedId(), 0) << "an id no item has selects nothing";
    // This page overrides neither of these two, so the base class's answers are what is checked:
    // no title and an icon of no bytes.
    EXPECT_EQ (page.GetPageTitle(), nullptr);
    EXPECT_EQ (page.GetIconDataSize (0), 0);
}
