/*
 * Copies an engine page's controls into a host page and sends the user's edits back. The
 * constructor walks the engine page's children once: MakeCopy builds a control of the same kind,
 * with this page as listener on buttons, combo boxes, text editors and sliders, and
 * MirrorEnginePage adds what all kinds share. After that, data flows one way: a callback passes
 * the control's name, with the new value where there is one, to the engine page. Nothing here
 * carries later engine-side changes to the copies.
 */
#include "PluginPrefsPage.h"

#include "PrefPageParts.h"

namespace
{
void CopyColours (const juce::Component& from, juce::Component& to, std::initializer_list<int> ids)
{
    // findColour falls back to the look-and-feel when the control has no colour of its own, so the
    // copy is pinned to the colour seen now and does not follow a later change.
    for (auto id : ids)
        to.setColour (id, from.findColour (id));
}

// The casts make auto deduce a list of int; bare enumerators would give a list of the enum type,
// which CopyColours does not take.
const auto labelColours = { (int) juce::Label::backgroundColourId, (int) juce::Label::textColourId };
const auto editorColours = { (int) juce::TextEditor::textColourId, (int) juce::TextEditor::backgroundColourId,
                             (int) juce::TextEditor::highlightColourId };
}

PluginPrefsPage::PluginPrefsPage (PrefPage& page) : enginePage (page)
{
    setName (enginePage.getName());
    setComponentID (enginePage.getName());
    MirrorEnginePage();
    setSize (enginePage.getWidth(), enginePage.getHeight());
}

PluginPrefsPage::~PluginPrefsPage()
{
    // The copies hold this page as their listener, so they go while the page is still whole; a
    // combo box's pending notice is cancelled with it.
    controls.clear();
}

void PluginPrefsPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PrefPageParts::pageColour));
}

// The first matching cast decides, so a class derived from a listed kind is copied as the plain
// JUCE control, without its own drawing or behaviour.
std::unique_ptr<juce::Component> PluginPrefsPage::MakeCopy (juce::Component& child)
{
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&child))
    {
        auto copy = std::make_unique<juce::ToggleButton> (toggle->getButtonText());
        copy->setRadioGroupId (toggle->getRadioGroupId());
        // The copy has no parent yet, so switching it on turns off no other button of its radio
        // group.
        copy->setToggleState (toggle->getToggleState(), juce::dontSendNotification);
        copy->addListener (this);
        return copy;
    }

    if (auto* button = dynamic_cast<juce::TextButton*> (&child))
    {
        auto copy = std::make_unique<juce::TextButton> (button->getButtonText());
        copy->addListener (this);
        return copy;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*> (&child))
    {
        auto copy = std::make_unique<juce::ComboBox>();
        copy->setEditableText (box->isTextEditable());
        copy->setJustificationType (box->getJustificationType());
        copy->setTextWhenNothingSelected (box->getTextWhenNothingSelected());
        copy->setTextWhenNoChoicesAvailable (box->getTextWhenNoChoicesAvailable());
        CopyColours (*box, *copy, labelColours);
        CopyColours (*box, *copy, editorColours);
        CopyColours (*box, *copy, { juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId, juce::ComboBox::outlineColourId,
                                    juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId,
                                    juce::ComboBox::focusedOutlineColourId });

        // ComboBox keeps id 0 for "nothing selected", and addItem accepts neither that id nor an
        // empty text.
        for (int i = 0; i < box->getNumItems(); ++i)
            if (const auto text = box->getItemText (i); text.isNotEmpty() && box->getItemId (i) != 0)
                copy->addItem (text, box->getItemId (i));

        copy->addListener (this);
        // Asynchronous, so the engine hears the initial choice once, shortly after the page opens.
        copy->setSelectedId (box->getSelectedId(), juce::sendNotificationAsync);
        // An editable box may show text that matches no item, which the id alone cannot carry.
        // setText selects a matching item, or else shows the text with no item selected.
        copy->setText (box->getText(), juce::sendNotificationAsync);
        return copy;
    }

    if (auto* editor = dynamic_cast<juce::TextEditor*> (&child))
    {
        auto copy = std::make_unique<juce::TextEditor> (juce::String(), editor->getPasswordCharacter());
        CopyColours (*editor, *copy, labelColours);
        CopyColours (*editor, *copy, editorColours);
        // No change message: the engine is not told its own initial text.
        copy->setText (editor->getText(), false);
        copy->addListener (this);
        return copy;
    }

    if (auto* group = dynamic_cast<juce::GroupComponent*> (&child))
    {
        auto copy = std::make_unique<juce::GroupComponent> (juce::String(), group->getText());
        CopyColours (*group, *copy, { juce::GroupComponent::outlineColourId, juce::GroupComponent::textColourId });
        return copy;
    }

    if (auto* label = dynamic_cast<juce::Label*> (&child))
    {
        auto copy = std::make_unique<juce::Label> (juce::String(), label->getText());
        copy->setJustificationType (label->getJustificationType());
        CopyColours (*label, *copy, labelColours);
        return copy;
    }

    if (auto* slider = dynamic_cast<juce::Slider*> (&child))
    {
        auto copy = std::make_unique<juce::Slider> (slider->getSliderStyle(), slider->getTextBoxPosition());
        const double minimum = slider->getMinimum();
        // Keeps the range from being inverted: a minimum of 5 with a maximum of 2 gives 5 to 5.
        copy->setRange (minimum, juce::jmax (slider->getMaximum(), minimum), slider->getInterval());
        CopyColours (*slider, *copy, { juce::Slider::thumbColourId, juce::Slider::backgroundColourId, juce::Slider::trackColourId,
                                       juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                                       juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId,
                                       juce::Slider::textBoxHighlightColourId, juce::Slider::textBoxOutlineColourId });
        copy->addListener (this);
        // Must follow setRange, as setValue clamps to the range: within the slider's default 0 to
        // 10, a value of 50 would end as 10.
        copy->setValue (slider->getValue(), juce::dontSendNotification);
        return copy;
    }

    return nullptr;
}

void PluginPrefsPage::MirrorEnginePage()
{
    for (auto* child : enginePage.getChildren())
    {
        auto copy = MakeCopy (*child);

        // Indices in controls can therefore differ from the engine's: if the second of three
        // children is skipped, the third becomes copy 1.
        if (copy == nullptr)
            continue;

        // A component counts as enabled only while its parents are too.
        copy->setEnabled (child->isEnabled());
        // This name is the key the callbacks send back, so it must match the engine's exactly; two
        // controls sharing a name cannot be told apart.
        copy->setName (child->getName());
        copy->setHelpText (child->getHelpText());
        copy->setBounds (child->getBounds());
        addAndMakeVisible (*copy);
        // Adding a child gives the page no ownership; controls takes it over here.
        controls.add (copy.release());
    }
}

void PluginPrefsPage::buttonClicked (juce::Button* button)
{
    // Only the name is passed, not the toggle state; both sides start alike because MakeCopy
    // copied the state.
    enginePage.ClickButton (button->getName().toRawUTF8());
}

void PluginPrefsPage::sliderValueChanged (juce::Slider* slider)
{
    enginePage.SetSliderValue (slider->getName().toRawUTF8(), slider->getValue());
}

void PluginPrefsPage::comboBoxChanged (juce::ComboBox* box)
{
    enginePage.SetComboBoxSelectedId (box->getName().toRawUTF8(), box->getSelectedId());
}

void PluginPrefsPage::labelTextChanged (juce::Label* label)
{
    enginePage.SetControlText (label->getName().toRawUTF8(), label->getText().toRawUTF8());
}

void PluginPrefsPage::textEditorTextChanged (juce::TextEditor& editor)
{
    enginePage.SetControlText (editor.getName().toRawUTF8(), editor.getText().toRawUTF8());
}
