#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <optional>

class KxCore;
class KxComponent;

/** The stored part of one control mapping: the source (a MIDI message, a computer key or a named
    performance controller) and the control it drives, with the range and curve of that drive.
    A value type: copies take the MIDI message by its bytes. */
struct NorvaneMappingData
{
    enum Type { unset = 0, midi = 1, keyboard = 2, perform = 3, param = 4 };

    int controlType = unset;
    std::optional<juce::MidiMessage> midiMessage;   // MIDI mappings only
    int keycode = 0;                                // Keyboard mappings (JUCE key code)
    juce::String perfControllerName;                // Perform mappings
    bool isGlobal = true;                           // false: belongs to the current preset

    // The control part, copied as one unit when a mapping is made for a learn target.
    juce::String controlName;
    int controlId = 0;            // resolved from the name on the message thread; never stored
    double controller_min = 0.0;
    double controller_max = 1.0;  // may lie below controller_min: the range runs downwards
    double curve = 0.0;           // -1..1, 0 linear

    /** Every field equal, the messages by their bytes. */
    bool operator== (const NorvaneMappingData& other) const;
    bool operator!= (const NorvaneMappingData& other) const { return ! operator== (other); }

    /** Takes over the control part (name, id, range, curve) of another record. */
    void CopyControlPart (const NorvaneMappingData& from);
};

/** One control mapping of an instance: its record, its texts, its matching of incoming MIDI and
    its tree form. Message thread; the audio thread uses the manager's own table, never these. */
class NorvaneMapping
{
public:
    /** The classification shown in the mapping table's Type column. */
    enum SourceKind { kindUnset = 1, kindNote, kindCC, kindMMC, kindPressure, kindKey };

    /** Answers a control's id for its name, 0 when no control has that name. */
    using ControlLookup = std::function<int (const juce::String&)>;

    explicit NorvaneMapping (KxCore* core = nullptr) : core (core) {}
    NorvaneMapping (KxCore* core, const NorvaneMappingData& d) : core (core), data (d) {}
    NorvaneMapping (KxCore* core, const juce::ValueTree& tree);
    /** A Keyboard mapping of that key for a learn target's control part. */
    NorvaneMapping (KxCore* core, int keyCode, const NorvaneMappingData& controlPart);
    /** A learned MIDI mapping of a copy of the message for a learn target's control part. */
    NorvaneMapping (KxCore* core, const juce::MidiMessage& message, const NorvaneMappingData& controlPart);
    virtual ~NorvaneMapping() = default;

    NorvaneMapping (const NorvaneMapping&) = default;
    NorvaneMapping& operator= (const NorvaneMapping&) = default;

    //==============================================================================
    /** Whether the message is this mapping's source. The MIDI channel never counts: a note on or
        off matches a stored note of the same number, a controller the same controller, an MMC
        message the same command, any channel pressure a stored channel pressure. */
    bool MatchesMessage (const juce::MidiMessage& message) const;
    int GetSourceKind() const;

    /** "MIDI", "MIDI CC", "Keyboard" and the like. */
    juce::String GetTypeText() const;
    /** The source: a note name, a controller number (the long form adds its name), an MMC
        transport name, a key's description. */
    juce::String GetSourceText (bool shortForm) const;
    /** The type text and the short source text; a pressure mapping by its type text alone. */
    juce::String GetDescription() const;

    /** Writes the record's properties to the tree (the global files', presets' and states'
        form). */
    void WriteToTree (juce::ValueTree& tree) const;
    /** Reads the record from a tree that came from outside: a control that does not exist leaves
        the mapping unset but named; types outside 0..4 and MIDI data that is not one whole
        message of its status leave it unset too. False, with the reason, for whatever was
        refused. */
    bool ReadFromTree (const juce::ValueTree& tree, const ControlLookup& findControlId, juce::String* problem = nullptr);
    /** As above, looking controls up in the instance's panel. */
    bool ReadFromTree (const juce::ValueTree& tree);

    /** Message thread: the control that bears the mapping's name, or null. */
    KxComponent* FindControl() const;
    /** Message thread: resolves the id from the name; the old id stays when the control is gone. */
    void RefreshControlId();
    juce::String GetControlDisplayName() const;

    /** The mapping table's order by column (1 name, 2 type, 3 source, 4 global flag, 5 min,
        6 max, 7 curve): negative when this goes before other. Forwards puts texts Z-A (by code
        point), preset mappings first, larger ranges first and smaller curves first; the other
        direction reverses that. Equal entries, and other columns, give 0. Message thread. */
    int CompareByColumn (const NorvaneMapping& other, int columnId, bool forwards) const;

    /** Draws the short source text over a control while learning. */
    void DrawLabel (juce::Graphics& g, juce::Rectangle<int> area, bool isLearnTarget) const;

    //==============================================================================
    const NorvaneMappingData& GetData() const noexcept { return data; }
    NorvaneMappingData& GetData() noexcept { return data; }
    int GetType() const noexcept { return data.controlType; }
    void SetType (int type) { data.controlType = type; }
    int GetKeyCode() const noexcept { return data.keycode; }
    void SetKeyCode (int code) { data.keycode = code; }
    const juce::MidiMessage* GetMidiMessage() const { return data.midiMessage ? &*data.midiMessage : nullptr; }
    void SetMidiMessage (const juce::MidiMessage& message) { data.midiMessage = message; }
    bool IsKey (int code) const { return data.controlType == NorvaneMappingData::keyboard && data.keycode == code; }
    bool IsPerformController (const juce::String& name) const
    {
        return data.controlType == NorvaneMappingData::perform && data.perfControllerName == name;
    }
    bool IsForControl (const juce::String& name) const { return data.controlName == name; }

    /** Whether the bytes form one whole message that a mapping may store: a channel message of
        its status's length with data bytes below 0x80, a system real-time byte, or a system
        exclusive message of at most maxStoredMessageBytes framed by F0 and F7. */
    static bool IsStorableMessage (const juce::uint8* bytes, int size);
    static constexpr int maxStoredMessageBytes = 256;

    /** Whether the bytes are an MMC command: F0 7F, any device, 06, at least six bytes. */
    static bool IsMmc (const juce::uint8* bytes, int size) noexcept
    {
        return size >= 6 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x06;
    }
    /** The transport name of an MMC command byte; "" for 8 and unknown ones. */
    static juce::String GetMmcName (int command);

private:
    KxCore* core = nullptr;
    NorvaneMappingData data;
};
