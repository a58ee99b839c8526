#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "MidiMappingTable.h"
#include "core/BoundedTreeReader.h"
#include "NorvaneMapping.h"

class KxCore;
class KxComponent;
class KxContainer;

/** The control mappings of one instance: MIDI learn from MIDI messages and computer keys,
    incoming MIDI and keys driving the mapped controls, unlearning with undo, and the mapping sets
    of presets, plug-in states and the global mapping files.

    Threads. The mapping list belongs to the message thread, guarded by listLock for the callers
    that save or load mapping sets on a host's thread. The audio thread never touches it: it
    reads a MidiMappingTable that the message thread builds after every change and swaps in under
    a spin lock held only for the swap, and while learning it hands what it learned to the
    message thread through a preallocated queue, from which the mappings and their undo steps are
    made in order (a 20 ms timer while learning, or ProcessLearnedMessages). HandleMidiMessage
    allocates nothing and never waits on the message thread. */
class ControlMappingManager : public juce::KeyListener,
                              public juce::AsyncUpdater,
                              public juce::ChangeBroadcaster,
                              public juce::TableListBoxModel,
                              public juce::Slider::Listener,
                              public juce::ComboBox::Listener,
                              public juce::Button::Listener,
                              public juce::ChangeListener,
                              private juce::Timer
{
public:
    explicit ControlMappingManager (KxCore& owner);
    ~ControlMappingManager() override;

    //==============================================================================
    /** Audio thread: offers one incoming event. True when the event must not reach the engine: a
        note that a mapping uses, or any accepted event while learning for a target. */
    bool HandleMidiMessage (const juce::MidiMessage& message);
    /** As HandleMidiMessage, on raw bytes. */
    bool HandleMidiBytes (const juce::uint8* bytes, int size);

    /** Message thread: turns what the audio thread learned into mappings with undo steps. */
    void ProcessLearnedMessages();

    //==============================================================================
    /** Any thread. */
    bool IsLearnMode() const noexcept { return learnMode.load(); }
    /** Message thread: learning on or off; the learn target is forgotten either way. What the
        audio thread learned before is made into mappings first. */
    void SetLearnMode (bool on);
    /** Message thread. Makes a learnable control with an automation index the learn target; with
        startLearning, learning goes on for this one control and stops after one learned input.
        False, nothing changed, for any other control. */
    bool SetLearnTarget (KxComponent* control, bool startLearning);
    /** Message thread. While learning, the highlight over a learnable control with its mapping's
        label: the target stands out, and with one-shot learning only the target is marked. */
    void PaintLearnOverlay (juce::Graphics& g, KxComponent& control) const;
    juce::String GetLearnTargetName() const { return learnTarget.controlName; }
    /** The learn target's control id, 0 when none. */
    int GetLearnTargetId() const noexcept { return learnTarget.controlId; }

    //==============================================================================
    // Keys (message thread).

    /** A key learned for the target, or a key mapping's control driven: true when a mapping
        used the key. */
    bool HandleKey (int keyCode, bool down);
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    /** Tests replace the physical key state (default: juce::KeyPress::isKeyCurrentlyDown). */
    void SetKeyStateSource (std::function<bool (int)> isDown) { keyIsDown = std::move (isDown); }

    //==============================================================================
    // The list (message thread unless said otherwise).

    /** Removes the control's first mapping, with undo. */
    void UnlearnControl (KxComponent& control);
    /** Removes every mapping, one undo step each in the current transaction. */
    void UnlearnAll();
    /** Appends a mapping without undo. */
    void AddMapping (const NorvaneMappingData& data);
    /** Undo's forms: appends a copy; removes the last mapping of the same control, type and
        source; gives the last mapping of the data's control id the data. */
    void AddMappingFromData (const NorvaneMappingData& data);
    void RemoveMappingBySource (const NorvaneMappingData& data);
    void ApplyMappingData (const NorvaneMappingData& data);
    /** Saves the plug-in file (in a plug-in) on the message thread after a change. */
    void TriggerUpdate() { triggerAsyncUpdate(); }

    /** Any thread: index of the last mapping with that control id, -1 when none. */
    int FindMappingIndexByControlId (int controlId) const;
    /** Any thread: a copy of the last mapping with that control id; false when none. */
    bool FindMappingByControlId (int controlId, NorvaneMapping& out) const;
    /** Any thread: copies of the list. */
    std::vector<NorvaneMapping> GetMappings() const;
    int GetNumMappings() const;

    /** Message thread: every mapping takes the id of the control that now bears its name (one
        whose control is gone keeps its id), and the audio thread's table follows. */
    void RefreshControlIds();
    void RebindControlIds (KxContainer&) { RefreshControlIds(); }

    //==============================================================================
    // Mapping sets. Selector: 0 preset mappings, 1 global mappings, 2 all.
    enum Selector { presetMappings = 0, globalMappings = 1, allMappings = 2 };

    /** Appends one child "c_<index in the list>" per set mapping that the selector takes. */
    void SaveMappings (juce::ValueTree& tree, int selector) const;
    /** Appends a mapping per sound child (at most maxMappingsRead), logging the others; with
        clearPresetFirst the preset mappings go first. */
    void LoadMappings (const juce::ValueTree& tree, bool clearPresetFirst);
    /** presetOnly: removes the set mappings that are not global; else everything. */
    void ClearMappings (bool presetOnly);
    /** Removes every mapping, as before a restored plug-in state brings its own. */
    void ClearMappingList();

    /** Reads a global mapping file ("controllers" for the application, "controllers-new-plugins"
        for plug-ins while "bRememberLastPluginControllerInfo" is on) and appends its mappings. A
        file that is not a mappings tree is logged and changes nothing. */
    void LoadGlobalMappings (bool application);
    /** Writes the global mappings to their file, atomically; false (logged) when not written. */
    bool SaveGlobalMappings (bool application);
    static juce::File GetGlobalMappingsFile (bool application);
    /** The bytes of a global mapping file as a "mappings" tree, or an invalid tree and the
        reason. Any thread. */
    static BoundedTreeResult ParseGlobalMappings (const void* data, size_t size);

    static constexpr int maxMappingsRead = 10000;
    static constexpr int64_t maxMappingFileBytes = 16 * 1024 * 1024;

    //==============================================================================
    // The MIDI tab's mapping table (message thread): row i shows mapping i; columns 1 Name (painted
    // with a value meter), 2 Type, 3 Value, 4 Preset, 5 Min, 6 Max, 7 Curve. Cell components find
    // their mapping by the control name they carry. Edits change the list under listLock, record
    // one named undo step each, and the audio thread's table follows.

    enum ColumnIds { nameColumn = 1, typeColumn, valueColumn, presetColumn, minColumn, maxColumn, curveColumn };
    static constexpr int meterHeight = 35;

    /** The table the manager refreshes after changes; null when none shows. */
    void SetTableListBox (juce::TableListBox* box);
    juce::TableListBox* GetTableListBox() const noexcept { return tableBox.getComponent(); }
    /** The 20 ms meter refresh on or off (learning keeps its own use of the timer). */
    void SetMeterTimerRunning (bool on);
    bool IsMeterTimerRunning() const noexcept { return meterTimerRunning; }
    /** One meter refresh: each row's level is its control's normalised value times 35; rows whose
        level changed are repainted. */
    void UpdateMeters();
    /** The level last drawn for a row, -1 for a row without one. */
    int GetRowLevel (int row) const;
    /** A stable sort of the list by a column (NorvaneMapping::CompareByColumn). */
    void SortMappings (int columnId, bool forwards);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct LearnedEvent
    {
        juce::uint8 bytes[8] {};
        int size = 0;
        int targetId = 0;
        bool oneShot = false;
    };

    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Message thread: the learn steps for one message the audio thread took for a target. */
    void LearnFromMessage (const juce::MidiMessage& message, int targetId, bool oneShot);
    /** The learn step for one source: the target's mapping of another source is replaced (an
        undo step each), one of the same source is kept, and none gains the new one. */
    void LearnMapping (const NorvaneMappingData& part, const std::function<bool (const NorvaneMapping&)>& isSameSource,
                       const std::function<std::unique_ptr<NorvaneMapping>()>& make);
    /** The control part of the target with that id: the learn target, or the control found. */
    bool TargetControlPart (int targetId, NorvaneMappingData& out) const;
    /** Records a change in the editor's undo history (nothing without an editor). */
    void RecordUndo (int kind, const NorvaneMappingData& data);
    /** Builds the audio thread's table from the list and swaps it in. */
    void Publish();
    KxContainer* GetPanel() const;
    /** The index of the mapping of the control a cell names, -1 when the control or its mapping is
        missing. */
    int FindCellMapping (const juce::Component& cell, const char* property) const;
    /** Under listLock: the mapping at index becomes a new object with the data (the old one goes). */
    void ReplaceMappingAt (int index, const NorvaneMappingData& data);
    /** A named transaction with one change step (nothing without an editor). */
    void RecordChange (const juce::String& transaction, const NorvaneMappingData& before, const NorvaneMappingData& after);
    void SaveAfterEdit();
    /** A range knob's value into its mapping's min or max: the data before (with the value the
        drag began with) and after. False, nothing changed, while learning or for an unknown cell. */
    bool TakeKnobValue (juce::Slider* slider, NorvaneMappingData& before, NorvaneMappingData& after);
    void RepaintControl (int controlId) const;
    void QueueEditorRepaint() const;
    bool IsLatchingToggle (const KxComponent& control) const;

    KxCore& core;
    mutable juce::CriticalSection listLock;
    std::vector<std::unique_ptr<NorvaneMapping>> mappings;

    // The audio thread's view. Only the message thread holds references (a one-off application
    // keeps the table it started with alive), so a table never dies on the audio thread.
    juce::SpinLock tableLock;
    std::shared_ptr<const MidiMappingTable> table;

    // Learning: the message thread's state, and what the audio thread reads.
    std::atomic<bool> learnMode { false };
    bool learnOneShot = false;
    NorvaneMappingData learnTarget;
    std::atomic<bool> audioLearning { false };
    std::atomic<bool> audioOneShot { false };
    std::atomic<int> audioTargetId { 0 };

    static constexpr int learnQueueSize = 64;
    juce::AbstractFifo learnFifo { learnQueueSize };
    std::array<LearnedEvent, learnQueueSize> learnQueue;

    // The mapping table.
    juce::Component::SafePointer<juce::TableListBox> tableBox;
    std::vector<int> rowLevels;
    int sortColumn = 0;
    bool sortForwards = true;
    bool meterTimerRunning = false;
    const void* curveDragCell = nullptr;   // the curve cell whose drag the table saw begin
    double curveDragStart = 0.5;

    juce::Array<int> heldKeys;
    std::function<bool (int)> keyIsDown;
};
