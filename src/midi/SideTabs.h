#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "windows/MyTabbedComponent.h"

class KxCore;
class ControlMappingManager;
class MPETableListBox;
class MPETableModel;

/** The side panel's "MIDI" tab: the MIDI-learn button, the mapping table (whose model is the
    mapping manager) and the choice whether new mappings are global or the preset's. While current
    it keeps the table's value meters running. Message thread. */
class ControllerMapTab : public juce::Component,
                         public juce::ChangeListener,
                         public TabPanelEvents,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener
{
public:
    explicit ControllerMapTab (KxCore& core);
    ~ControllerMapTab() override;

    void TabActivated() override;
    void TabDeactivated() override;
    /** "Stop Learning" while learning, else "MIDI Learn". */
    void UpdateLearnButtonText();

    juce::TextButton& GetLearnButton() noexcept { return *learnButton; }
    juce::TableListBox& GetTable() noexcept { return *table; }
    juce::ComboBox& GetMappingTypeBox() noexcept { return *mappingTypeBox; }

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    ControlMappingManager* mappingManager = nullptr;
    KxCore& core;
    std::unique_ptr<juce::TextButton> learnButton;
    std::unique_ptr<juce::TableListBox> table;
    std::unique_ptr<juce::Label> mappingTypeLabel;
    std::unique_ptr<juce::ComboBox> mappingTypeBox;

    JUCE_DECLARE_NON_COPYABLE (ControllerMapTab)
};

/** The side panel's "MPE" tab: the MPE assignment table, the pitch-bend range and its switch,
    and the button that highlights MPE-capable controls while the tab is current. Message
    thread. */
class MPETab : public juce::Component,
               public juce::ChangeListener,
               public TabPanelEvents,
               public juce::Slider::Listener,
               public juce::Button::Listener
{
public:
    explicit MPETab (KxCore& core);
    ~MPETab() override;

    void TabActivated() override;
    void TabDeactivated() override;
    /** "Hide" while controls are highlighted, else "Show". */
    void UpdateShowButtonText();
    /** The table and the pitch-bend controls show the manager's state again. */
    void Refresh();

    MPETableListBox& GetTable() noexcept { return *table; }
    MPETableModel& GetModel() noexcept { return *model; }
    juce::Slider& GetBendRangeSlider() noexcept { return *bendRange; }
    juce::ToggleButton& GetPitchBendSwitch() noexcept { return *pitchBendSwitch; }
    juce::TextButton& GetShowButton() noexcept { return *showButton; }

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    KxCore& core;
    std::unique_ptr<MPETableModel> model;
    bool showControls = true;
    std::unique_ptr<MPETableListBox> table;
    std::unique_ptr<juce::Slider> bendRange;
    std::unique_ptr<juce::ToggleButton> pitchBendSwitch;
    std::unique_ptr<juce::TextButton> showButton;

    JUCE_DECLARE_NON_COPYABLE (MPETab)
};
