/*
 * Builds two side panel tabs and passes their clicks and edits on to the managers that core holds.
 * The mapping tab uses the mapping manager itself as its table's model, switches its learn mode
 * and follows its change messages. The MPE tab owns a separate table model, copies the MPE
 * manager's state into its widgets and writes user edits back. Activating and deactivating a tab
 * starts and stops what should run only while it is current. Either manager may be null: the tab
 * is still built, and the actions that need the manager are skipped.
 */
#include "SideTabs.h"

#include "ControlMappingManager.h"
#include "MPEAssignmentManager.h"
#include "MPETable.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"

namespace
{
const juce::Colour tabBackground (0xff24192fu);
}

//==============================================================================
ControllerMapTab::ControllerMapTab (KxCore& owner) : core (owner)
{
    learnButton = std::make_unique<juce::TextButton> ("learnButton");
    learnButton->setButtonText (TRANS ("MIDI Learn"));
    learnButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080u));
    // With both focus settings off, a click on the button leaves the keyboard focus where it was.
    learnButton->setWantsKeyboardFocus (false);
    learnButton->setMouseClickGrabsKeyboardFocus (false);
    learnButton->addListener (this);
    addAndMakeVisible (*learnButton);
    learnButton->setBounds (5, 5, 104, 24);

    table = std::make_unique<juce::TableListBox> ("controllerTable");
    addAndMakeVisible (*table);
    table->setBounds (5, 35, 432, 600);

    mappingTypeLabel = std::make_unique<juce::Label> ("mapping_type", TRANS ("New Mapping Type:"));
    mappingTypeLabel->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    mappingTypeLabel->setJustificationType (juce::Justification::centredRight);
    mappingTypeLabel->setEditable (false, false, false);
    mappingTypeLabel->setColour (juce::Label::textColourId, juce::Colour (0xffd0d0d0u));
    mappingTypeLabel->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000u));
    mappingTypeLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000u));
    addAndMakeVisible (*mappingTypeLabel);
    mappingTypeLabel->setBounds (147, 5, 144, 24);

    mappingTypeBox = std::make_unique<juce::ComboBox> ("newPresetType");
    mappingTypeBox->setEditableText (false);
    mappingTypeBox->setJustificationType (juce::Justification::centredLeft);
    mappingTypeBox->setTextWhenNothingSelected ({});
    mappingTypeBox->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    mappingTypeBox->addListener (this);
    addAndMakeVisible (*mappingTypeBox);
    mappingTypeBox->setBounds (296, 7, 89, 22);

    // setSize calls resized() at once, and that uses the table, so the table has to exist by now.
    // It also replaces the table size given above: 600 by 400 makes it 594 by 352.
    setSize (600, 400);

    // The pointer is kept and used right up to the destructor, so the manager has to outlive this
    // tab.
    mappingManager = core.mappingManager.get();
    table->setModel (mappingManager);

    // The table hands these column ids back to its model, so they have to be the manager's own
    // constants.
    auto& header = table->getHeader();
    header.addColumn (TRANS ("Name"), ControlMappingManager::nameColumn, 130);
    header.addColumn (TRANS ("Type"), ControlMappingManager::typeColumn, 44);
    header.addColumn (TRANS ("Value"), ControlMappingManager::valueColumn, 45);
    header.addColumn (TRANS ("Preset"), ControlMappingManager::presetColumn, 49);
    header.addColumn (TRANS ("Min"), ControlMappingManager::minColumn, 35);
    header.addColumn (TRANS ("Max"), ControlMappingManager::maxColumn, 35);
    header.addColumn (TRANS ("Curve"), ControlMappingManager::curveColumn, 44);

    if (mappingManager != nullptr)
    {
        mappingManager->SetTableListBox (table.get());
        mappingManager->addChangeListener (this);
    }

    table->getViewport()->setScrollBarsShown (true, true);
    table->setColour (juce::ListBox::backgroundColourId, tabBackground);
    // Asks the model for each column's width, so the model and the columns have to be in place
    // first.
    table->autoSizeAllColumns();
    table->setRowHeight (36);
    // The vertical step equals the row height above, so one step moves the list by a whole row;
    // change the two together.
    table->getViewport()->setSingleStepSizes (20, 36);
    table->updateContent();
    table->setAutoSizeMenuOptionShown (false);

    // comboBoxChanged reads these ids: 1 stores true in the preference, anything else false. The
    // selection below reaches it later as an asynchronous notification and stores the same choice
    // again.
    mappingTypeBox->addItem ("Global", 1);
    mappingTypeBox->addItem ("Preset", 2);
    auto* prefs = KxPrefs::GetInstance();
    mappingTypeBox->setSelectedId (prefs->bNewMappingsAreGlobal ? 1 : 2, juce::sendNotificationAsync);

    UpdateLearnButtonText();
}

ControllerMapTab::~ControllerMapTab()
{
    if (mappingManager != nullptr)
    {
        // Cleared only while the manager still points to this table, so a table registered since
        // then stays in place.
        if (mappingManager->GetTableListBox() == table.get())
            mappingManager->SetTableListBox (nullptr);

        mappingManager->removeChangeListener (this);
    }

    // The table doesn't own its model; detaching it ends its calls into the manager before the
    // members are destroyed.
    table->setModel (nullptr);
}

void ControllerMapTab::TabActivated()
{
    if (mappingManager != nullptr)
        mappingManager->SetMeterTimerRunning (true);
}

// Learning ends along with the meters, so it doesn't carry on once the tab with its stop button is
// no longer current.
void ControllerMapTab::TabDeactivated()
{
    if (mappingManager == nullptr)
        return;

    mappingManager->SetMeterTimerRunning (false);
    mappingManager->SetLearnMode (false);
}

void ControllerMapTab::UpdateLearnButtonText()
{
    const bool learning = mappingManager != nullptr && mappingManager->IsLearnMode();
    learnButton->setButtonText (learning ? TRANS ("Stop Learning") : TRANS ("MIDI Learn"));
}

void ControllerMapTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == mappingManager)
        UpdateLearnButtonText();
}

void ControllerMapTab::buttonClicked (juce::Button* button)
{
    if (button != learnButton.get() || mappingManager == nullptr)
        return;

    // Read before the switch, because both the undo step and the new mode depend on the old state.
    // Only starting to learn opens a transaction, which separates later undoable actions from
    // earlier ones; stopping opens none.
    const bool learning = mappingManager->IsLearnMode();

    if (! learning)
        if (auto* gui = core.guiManager.get())
            gui->GetUndoManager().beginNewTransaction ("MIDI Learn");

    mappingManager->SetLearnMode (! learning);
    // Updates the text right away, without relying on a change message from the manager.
    UpdateLearnButtonText();
}

void ControllerMapTab::comboBoxChanged (juce::ComboBox* box)
{
    if (box == mappingTypeBox.get())
        KxPrefs::GetInstance()->bNewMappingsAreGlobal = box->getSelectedId() == 1;
}

void ControllerMapTab::resized()
{
    table->setSize (getWidth() - 6, getHeight() - 48);
}

void ControllerMapTab::paint (juce::Graphics& g)
{
    g.fillAll (tabBackground);
}

//==============================================================================
MPETab::MPETab (KxCore& owner) : core (owner)
{
    table = std::make_unique<MPETableListBox> (core);
    addAndMakeVisible (*table);
    table->setName ("mpeTable");
    table->setBounds (5, 35, 348, 376);

    bendRange = std::make_unique<juce::Slider> ("bendRange");
    // Steps of 1 keep the value whole, so the cast to int in sliderValueChanged loses nothing.
    bendRange->setRange (2.0, 96.0, 1.0);
    bendRange->setSliderStyle (juce::Slider::IncDecButtons);
    bendRange->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 25, 20);
    bendRange->addListener (this);
    addAndMakeVisible (*bendRange);
    bendRange->setBounds (192, 6, 72, 24);

    pitchBendSwitch = std::make_unique<juce::ToggleButton> (TRANS ("Pitch Bend Range (+/-):"));
    pitchBendSwitch->setName ("Pitch Bend Range");
    pitchBendSwitch->addListener (this);
    addAndMakeVisible (*pitchBendSwitch);
    pitchBendSwitch->setBounds (5, 5, 187, 24);

    showButton = std::make_unique<juce::TextButton> ("Show MPE Controls");
    showButton->setButtonText (TRANS ("Show"));
    showButton->addListener (this);
    addAndMakeVisible (*showButton);
    showButton->setBounds (280, 6, 65, 24);

    setSize (600, 400);

    model = std::make_unique<MPETableModel> (core);
    table->setModel (model.get());
    model->SetListBox (table.get());

    // The listeners are already attached, so the values are set without notification; otherwise
    // showing the manager's state would write it straight back.
    if (auto* manager = core.mpeManager.get())
    {
        const bool uses = manager->UsesPitchBend();
        bendRange->setEnabled (uses);
        pitchBendSwitch->setToggleState (uses, juce::dontSendNotification);
        bendRange->setValue (manager->GetPitchBendRange(), juce::dontSendNotification);
    }

    // Holds the user's choice, apart from whether the manager is highlighting right now;
    // TabActivated applies it.
    showControls = KxPrefs::GetInstance()->bShowMPEHighlitedControls;
}

MPETab::~MPETab()
{
    // Members are destroyed in reverse order of declaration, so the table goes before the model.
    // Detaching first keeps it from calling the model on the way out.
    table->setModel (nullptr);
}

void MPETab::Refresh()
{
    // updateContent picks up a changed row count; the repaint also covers rows whose content
    // changed while their number stayed the same.
    table->updateContent();
    table->repaint();

    if (auto* manager = core.mpeManager.get())
    {
        const bool uses = manager->UsesPitchBend();
        bendRange->setEnabled (uses);
        pitchBendSwitch->setToggleState (uses, juce::dontSendNotification);
        bendRange->setValue (manager->GetPitchBendRange(), juce::dontSendNotification);
    }

    UpdateShowButtonText();
}

void MPETab::TabActivated()
{
    auto* manager = core.mpeManager.get();

    if (manager != nullptr && showControls && ! manager->IsShowingControls())
        manager->SetShowControls (true);

    UpdateShowButtonText();
}

// Leaves showControls alone, so a highlight that was on is hidden here and comes back at the next
// TabActivated.
void MPETab::TabDeactivated()
{
    auto* manager = core.mpeManager.get();

    if (manager != nullptr && manager->IsShowingControls())
        manager->SetShowControls (false);

    UpdateShowButtonText();
}

void MPETab::UpdateShowButtonText()
{
    auto* manager = core.mpeManager.get();
    showButton->setButtonText (manager != nullptr && manager->IsShowingControls() ? TRANS ("Hide") : TRANS ("Show"));
}

void MPETab::buttonClicked (juce::Button* button)
{
    auto* manager = core.mpeManager.get();

    if (manager == nullptr)
        return;

    if (button == pitchBendSwitch.get())
    {
        manager->SetUsesPitchBend (pitchBendSwitch->getToggleState(), true, true);
        bendRange->setEnabled (pitchBendSwitch->getToggleState());
    }
    else if (button == showButton.get())
    {
        manager->SetShowControls (! manager->IsShowingControls());
        // Takes the state back from the manager, so the stored choice and the button text follow
        // what it actually shows.
        showControls = manager->IsShowingControls();
        KxPrefs::GetInstance()->bShowMPEHighlitedControls = showControls;
        UpdateShowButtonText();
    }
}

void MPETab::sliderValueChanged (juce::Slider* slider)
{
    if (slider == bendRange.get())
        if (auto* manager = core.mpeManager.get())
            manager->SetPitchBendRange ((int) bendRange->getValue(), true, true);
}

void MPETab::resized()
{
    // The position from the constructor stays; a tab of 600 by 400 gives a table of 592 by 352.
    table->setSize (getWidth() - 8, getHeight() - 48);
}

void MPETab::paint (juce::Graphics& g)
{
    g.fillAll (tabBackground);
}
