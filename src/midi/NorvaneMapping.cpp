/*
 * Links one source, which can be a MIDI message, a computer key or a named perform controller, to
 * a control found by name, with a value range and a curve. GetSourceKind sorts a MIDI source by
 * its status byte, and the text, description and sorting methods build on that. WriteToTree and
 * ReadFromTree store and restore a mapping; the control's id is not stored but looked up again
 * from its name, so the panel must already hold the control when a mapping is read.
 */
#include "NorvaneMapping.h"

#include <limits>

#include "core/KxCore.h"
#include "core/StateValues.h"
#include "gui/GuiManager.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

namespace
{
// Indexed by controlType, so the order here must follow that enum.
const char* const typeNames[] = { "", "MIDI", "Keyboard", "Perform", "Param" };

// Compares raw bytes only, so two messages that differ just in their time stamp count as equal.
// Two absent messages are equal too.
bool SameBytes (const std::optional<juce::MidiMessage>& a, const std::optional<juce::MidiMessage>& b)
{
    if (a.has_value() != b.has_value())
        return false;

    return ! a.has_value()
        || (a->getRawDataSize() == b->getRawDataSize()
            && std::memcmp (a->getRawData(), b->getRawData(), (size_t) a->getRawDataSize()) == 0);
}

}

//==============================================================================
bool NorvaneMappingData::operator== (const NorvaneMappingData& o) const
{
    return controlType == o.controlType && SameBytes (midiMessage, o.midiMessage) && keycode == o.keycode
        && perfControllerName == o.perfControllerName && isGlobal == o.isGlobal && controlName == o.controlName
        && controlId == o.controlId && controller_min == o.controller_min && controller_max == o.controller_max
        && curve == o.curve;
}

// Takes the target half only: the source fields and isGlobal keep the values they had.
void NorvaneMappingData::CopyControlPart (const NorvaneMappingData& from)
{
    controlName = from.controlName;
    controlId = from.controlId;
    controller_min = from.controller_min;
    controller_max = from.controller_max;
    curve = from.curve;
}

//==============================================================================
NorvaneMapping::NorvaneMapping (KxCore* c, const juce::ValueTree& tree) : core (c)
{
    // This overload reaches the panel through core, which the initialiser list has already set.
    ReadFromTree (tree);
}

NorvaneMapping::NorvaneMapping (KxCore* c, int keyCode, const NorvaneMappingData& controlPart) : core (c)
{
    data.controlType = NorvaneMappingData::keyboard;
    data.keycode = keyCode;
    data.CopyControlPart (controlPart);
}

NorvaneMapping::NorvaneMapping (KxCore* c, const juce::MidiMessage& message, const NorvaneMappingData& controlPart) : core (c)
{
    data.controlType = NorvaneMappingData::midi;
    data.midiMessage = message;
    data.CopyControlPart (controlPart);
}

//==============================================================================
bool NorvaneMapping::MatchesMessage (const juce::MidiMessage& in) const
{
    if (data.controlType != NorvaneMappingData::midi || ! data.midiMessage)
        return false;

    const auto* a = in.getRawData();
    const int aSize = in.getRawDataSize();
    const auto* b = data.midiMessage->getRawData();
    const int bSize = data.midiMessage->getRawDataSize();

    if (aSize < 1 || bSize < 1)
        return false;

    // Dropping the low four bits drops the channel, so a mapping responds to its source on all
    // sixteen channels.
    const int aStatus = a[0] & 0xF0, bStatus = b[0] & 0xF0;

    // Note-on and note-off count as one source, so a release reaches the same mapping as its
    // press. A stored 90 3C 64 matches an incoming 85 3C 00, because only the note number 3C is
    // compared.
    if ((aStatus == 0x80 || aStatus == 0x90) && aSize >= 2)
        return (bStatus == 0x80 || bStatus == 0x90) && bSize >= 2 && a[1] == b[1];

    // The controller number alone decides; the value byte plays no part.
    if (aStatus == 0xB0 && aSize >= 2)
        return bStatus == 0xB0 && bSize >= 2 && a[1] == b[1];

    // Byte 4 holds the MMC command, and it is read only after IsMmc has accepted the message it
    // belongs to.
    if (IsMmc (a, aSize))
        return IsMmc (b, bSize) && a[4] == b[4];

    // Channel pressure carries no number that could tell two sources apart, so any such message
    // matches any pressure mapping.
    if (aStatus == 0xD0)
        return bStatus == 0xD0;

    // Pitch bend, program change and polyphonic pressure end here and match nothing.
    return false;
}

int NorvaneMapping::GetSourceKind() const
{
    if (data.controlType == NorvaneMappingData::keyboard)
        return kindKey;

    if (data.controlType != NorvaneMappingData::midi || ! data.midiMessage)
        return kindUnset;

    const auto* b = data.midiMessage->getRawData();
    const int size = data.midiMessage->getRawDataSize();
    // An empty message gets status 0, which equals none of the values tested below.
    const int status = size > 0 ? (b[0] & 0xF0) : 0;

    if (status == 0x80 || status == 0x90)
        return kindNote;
    if (status == 0xB0)
        return kindCC;
    if (IsMmc (b, size))
        return kindMMC;
    if (status == 0xD0)
        return kindPressure;

    return kindUnset;
}

// A command without an entry, such as 8, gives an empty string.
juce::String NorvaneMapping::GetMmcName (int command)
{
    switch (command)
    {
        case 1: return "Stop";
        case 2: return "Play";
        case 3: return "Deferred Play";
        case 4: return "Fast Forward";
        case 5: return "Rewind";
        case 6: return "Record Start";
        case 7: return "Record Stop";
        case 9: return "Pause";
        default: return {};
    }
}

juce::String NorvaneMapping::GetTypeText() const
{
    const int type = data.controlType;
    // A type outside the table gives empty text instead of a read past its end.
    juce::String text = type >= 0 && type <= 4 ? typeNames[type] : "";

    if (type == NorvaneMappingData::midi)
    {
        switch (GetSourceKind())
        {
            case kindNote: text << " Note"; break;
            case kindCC: text << " CC"; break;
            case kindMMC: text << " MMC"; break;
            case kindPressure: text << " Pressure"; break;
            default: break;
        }
    }

    return text;
}

// Only controller messages differ between the two forms: controller 7 gives "7" when short, and
// otherwise has its name added in brackets if there is one.
juce::String NorvaneMapping::GetSourceText (bool shortForm) const
{
    switch (data.controlType)
    {
        case NorvaneMappingData::keyboard:
            return juce::KeyPress (data.keycode).getTextDescription();
        case NorvaneMappingData::perform:
            return data.perfControllerName;
        case NorvaneMappingData::midi:
            break;
        default:
            return {};
    }

    if (! data.midiMessage)
        return {};

    const auto& m = *data.midiMessage;
    const auto* b = m.getRawData();

    switch (GetSourceKind())
    {
        case kindNote:
            // Middle C is counted as octave 4, so note 60 reads "C4".
            return juce::MidiMessage::getMidiNoteName (b[1], true, true, 4);
        case kindCC:
        {
            juce::String text (b[1]);

            // JUCE returns null for controllers it has no name for; those keep the bare number.
            if (! shortForm)
                if (const char* name = juce::MidiMessage::getControllerName (b[1]); name != nullptr && *name != 0)
                    text << " (" << name << ")";

            return text;
        }
        case kindPressure:
            return "Pressure";
        case kindMMC:
            return GetMmcName (b[4]);
        default:
            return m.getDescription();
    }
}

juce::String NorvaneMapping::GetDescription() const
{
    // Type and source text would both end in the same word here and give "MIDI Pressure Pressure".
    if (GetSourceKind() == kindPressure)
        return GetTypeText();

    return GetTypeText() + " " + GetSourceText (true);
}

//==============================================================================
void NorvaneMapping::WriteToTree (juce::ValueTree& tree) const
{
    // The null argument means no undo manager records these writes. The control's id is left out
    // on purpose of the format: ReadFromTree finds it from controlName.
    tree.setProperty ("controlName", data.controlName, nullptr);
    tree.setProperty ("controller_min", data.controller_min, nullptr);
    tree.setProperty ("controller_max", data.controller_max, nullptr);
    tree.setProperty ("controlType", data.controlType, nullptr);
    tree.setProperty ("curve", data.curve, nullptr);
    tree.setProperty ("isGlobal", data.isGlobal, nullptr);

    // Only the property belonging to the source type is written, and ReadFromTree reads back only
    // the one that controlType selects, so the two switches must stay in step.
    switch (data.controlType)
    {
        case NorvaneMappingData::midi:
            if (data.midiMessage)
                tree.setProperty ("data", juce::MemoryBlock (data.midiMessage->getRawData(),
                                                             (size_t) data.midiMessage->getRawDataSize()), nullptr);
            break;
        case NorvaneMappingData::keyboard:
            tree.setProperty ("keycode", data.keycode, nullptr);
            break;
        case NorvaneMappingData::perform:
            tree.setProperty ("perfControllerName", data.perfControllerName, nullptr);
            break;
        default:
            break;
    }
}

// Accepts exactly one complete message that starts with its own status byte, because ReadFromTree
// builds a juce::MidiMessage from whatever passes here. A first byte below 0x80 would be data
// without a status.
bool NorvaneMapping::IsStorableMessage (const juce::uint8* bytes, int size)
{
    if (bytes == nullptr || size < 1 || size > maxStoredMessageBytes || bytes[0] < 0x80)
        return false;

    if (bytes[0] == 0xF0)
    {
        // A system exclusive message must end in F7 and hold only data bytes between, so F0 F7 is
        // the shortest one accepted.
        if (size < 2 || bytes[size - 1] != 0xF7)
            return false;

        for (int i = 1; i < size - 1; ++i)
            if (bytes[i] >= 0x80)
                return false;

        return true;
    }

    // Real-time messages are a single byte, so FF followed by more bytes, as in a MIDI file's meta
    // event, is refused.
    if (bytes[0] >= 0xF8)
        return size == 1;

    // Channel messages and the short system-common ones: exactly their length, data below 0x80.
    const int expected = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);

    // F7 only ends a system exclusive message and cannot start one. For 90 the expected length is
    // 3, so 90 3C is refused here, while 90 3C 80 has the right length and fails in the loop
    // below.
    if (bytes[0] == 0xF7 || size != expected)
        return false;

    for (int i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            return false;

    return true;
}

// Returns false only when the source part cannot be used, with the reason in problem if the caller
// passed one. Fields are filled as they are read, so the control part has already changed when the
// source part is refused.
bool NorvaneMapping::ReadFromTree (const juce::ValueTree& tree, const ControlLookup& findControlId, juce::String* problem)
{
    auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;

        return false;
    };

    data.controlName = tree["controlName"].toString();
    // A missing lookup function, an empty name and a name the lookup does not know all end as id
    // 0.
    const int id = findControlId != nullptr && data.controlName.isNotEmpty() ? findControlId (data.controlName) : 0;

    // A control the engine did not make: the mapping keeps its name only and is not saved again.
    if (id == 0)
        return true;

    data.controlId = id;

    const auto number = [&tree] (const char* key, double fallback)
    {
        // Only numeric and bool values count. A text such as "0.5" gives the fallback and is not
        // parsed.
        const auto& v = tree[key];
        return v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? (double) v : fallback;
    };

    data.controller_min = number ("controller_min", 0.0);
    data.controller_max = number ("controller_max", 1.0);
    data.curve = number ("curve", data.curve);

    // Limited as stored files always were; NaN would drive a control with nonsense.
    if (! (data.controller_min <= 1.0))
        data.controller_min = 0.0;
    if (! (data.controller_max <= 1.0))
        data.controller_max = 1.0;
    // Minus infinity passes the comparison with 1.0 and is caught here. Values that fail go to the
    // default, not to the nearest limit: a minimum of 1.5 becomes 0.0, while -0.5 is kept.
    if (! std::isfinite (data.controller_min))
        data.controller_min = 0.0;
    if (! std::isfinite (data.controller_max))
        data.controller_max = 1.0;
    if (! std::isfinite (data.curve))
        data.curve = 0.0;

    // A tree without this property reads as global.
    data.isGlobal = tree.hasProperty ("isGlobal") ? (bool) tree["isGlobal"] : true;

    // Whole numbers only within int's range: a double beyond it has no int.
    const auto whole = [&tree] (const char* key) -> std::optional<int>
    {
        const auto& v = tree[key];

        // A missing key counts as 0 and not as an error, so a tree without controlType is still
        // accepted.
        if (! tree.hasProperty (key))
            return 0;

        return v.isDouble() || v.isInt() || v.isInt64() || v.isBool()
                 ? ToIntWithin (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                 : std::optional<int> (0);
    };

    const auto readType = whole ("controlType");
    // A number that does not fit an int becomes -1, which the range test below refuses; reading it
    // as 0 would let it through.
    const int type = readType.value_or (-1);

    if (type < NorvaneMappingData::unset || type > NorvaneMappingData::param)
        return refuse ("unknown mapping type " + ToText (tree["controlType"]));

    data.controlType = type;

    if (type == NorvaneMappingData::midi)
    {
        const auto* block = tree["data"].getBinaryData();

        if (block == nullptr)
            return refuse ("MIDI mapping without data");

        const auto* bytes = static_cast<const juce::uint8*> (block->getData());

        // The check has to come before the message is built, since the bytes come straight from
        // the tree.
        if (! IsStorableMessage (bytes, (int) block->getSize()))
            return refuse ("MIDI mapping data of " + juce::String ((int) block->getSize()) + " bytes is no whole message");

        data.midiMessage = juce::MidiMessage (bytes, (int) block->getSize(), 0.0);
    }
    else if (type == NorvaneMappingData::keyboard)
    {
        // A key code that does not fit an int falls back to 0, whereas such a controlType refuses
        // the whole mapping.
        data.keycode = whole ("keycode").value_or (0);
    }
    else if (type == NorvaneMappingData::perform)
    {
        data.perfControllerName = tree["perfControllerName"].toString();
    }

    return true;
}

bool NorvaneMapping::ReadFromTree (const juce::ValueTree& tree)
{
    auto* panel = PanelOf (core);

    // Without a panel each name gives id 0, so only the control's name is read and the call still
    // returns true.
    return ReadFromTree (tree, [panel] (const juce::String& name)
                         {
                             if (panel == nullptr)
                                 return 0;

                             auto control = panel->FindControlByName (name);
                             return control != nullptr ? control->GetControlId() : 0;
                         });
}

//==============================================================================
KxComponent* NorvaneMapping::FindControl() const
{
    auto* panel = PanelOf (core);
    // The search runs again at each call, so a renamed or absent control gives null and not a
    // stale pointer. The mapping does not keep the result.
    return panel != nullptr ? panel->FindControlByName (data.controlName).get() : nullptr;
}

void NorvaneMapping::RefreshControlId()
{
    // When the control is not found, the previous id stays.
    if (auto* control = FindControl())
        data.controlId = control->GetControlId();
}

juce::String NorvaneMapping::GetControlDisplayName() const
{
    auto* control = FindControl();
    return control != nullptr ? control->GetDisplayName() : juce::String();
}

void NorvaneMapping::DrawLabel (juce::Graphics& g, juce::Rectangle<int> area, bool isLearnTarget) const
{
    // A tall area is cut to a centred square: 20 by 50 loses (50 - 20) / 2 = 15 at the top and
    // becomes 20 high.
    if (area.getHeight() > area.getWidth())
    {
        const int cut = (area.getHeight() - area.getWidth()) / 2;
        area = area.withTrimmedTop (cut).withHeight (area.getWidth());
    }
    else if (area.getWidth() > 25)
    {
        // A wide area is narrowed to 25 around its middle: at width 60, (60 - 25) / 2 = 17 comes
        // off the left.
        area = area.withTrimmedLeft ((area.getWidth() - 25) / 2).withWidth (25);
    }

    g.setColour (juce::Colour (isLearnTarget ? 0xffffff00u : 0xffffffe0u));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff000000u));
    g.drawRect (area.toFloat(), 1.0f);
    // The short form leaves out controller names, which helps the text fit into so small a box.
    g.drawFittedText (GetSourceText (true), area, juce::Justification::centred, 3, 0.0f);
}

//==============================================================================
int NorvaneMapping::CompareByColumn (const NorvaneMapping& other, int columnId, bool forwards) const
{
    auto order = [] (auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    auto texts = [&] (const juce::String& a, const juce::String& b)
    {
        // The sign of compare is first reduced to -1, 0 or 1. With forwards set it is then
        // flipped, so "A" against "B" gives 1.
        const int ascending = order (a.compare (b), 0);
        return forwards ? -ascending : ascending;
    };

    const auto& o = other.data;

    switch (columnId)
    {
        case 1: return texts (GetControlDisplayName(), other.GetControlDisplayName());
        case 2: return texts (GetTypeText(), other.GetTypeText());
        case 3: return texts (GetSourceText (false), other.GetSourceText (false));
        // With forwards set, a mapping whose isGlobal is false sorts before one where it is true.
        case 4: { const int presetFirst = order ((int) data.isGlobal, (int) o.isGlobal); return forwards ? presetFirst : -presetFirst; }
        // The arguments are swapped so that forwards puts the larger value first: 0.5 against 0.2
        // calls order (0.2, 0.5) and gives -1. The next column works the same way.
        case 5: { const int larger = order (o.controller_min, data.controller_min); return forwards ? larger : -larger; }
        case 6: { const int larger = order (o.controller_max, data.controller_max); return forwards ? larger : -larger; }
        // Here the arguments are not swapped, so forwards puts the smaller curve first.
        case 7: { const int smaller = order (data.curve, o.curve); return forwards ? smaller : -smaller; }
        // An unknown column treats all mappings as equal.
        default: return 0;
    }
}
