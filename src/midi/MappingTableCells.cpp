#include "MappingTableCells.h"

namespace MappingTableCells
{
namespace
{
juce::MidiMessage Bytes (std::initializer_list<juce::uint8> bytes)
{
    return juce::MidiMessage (bytes.begin(), (int) bytes.size());
}
}

std::vector<Item> KindItems()
{
    return { { "Note", NorvaneMapping::kindNote }, { "CC", NorvaneMapping::kindCC }, { "MMC", NorvaneMapping::kindMMC },
             { "Pressure", NorvaneMapping::kindPressure }, { "Key", NorvaneMapping::kindKey } };
}

NorvaneMappingData WithSourceKind (const NorvaneMappingData& data, int kindId)
{
    auto d = data;

    switch (kindId)
    {
        case NorvaneMapping::kindUnset:
            d.controlType = NorvaneMappingData::unset;
            d.midiMessage.reset();
            break;
        case NorvaneMapping::kindNote:
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = Bytes ({ 0x90, 0x30, 0x64 });
            break;
        case NorvaneMapping::kindCC:
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = Bytes ({ 0xB0, 0x30, 0x64 });
            break;
        case NorvaneMapping::kindMMC:
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = Bytes ({ 0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7 });
            break;
        case NorvaneMapping::kindPressure:
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = Bytes ({ 0xD0, 0x64 });
            break;
        case NorvaneMapping::kindKey:
            d.controlType = NorvaneMappingData::keyboard;
            d.midiMessage.reset();
            d.keycode = 65;
            break;
        default:
            break;
    }

    return d;
}

NorvaneMappingData WithSourceDetail (const NorvaneMappingData& data, int kind, int detail)
{
    auto d = data;
    const auto byte = (juce::uint8) (detail & 0x7F);

    switch (kind)
    {
        case NorvaneMapping::kindNote: d.midiMessage = Bytes ({ 0x90, byte, 0x64 }); break;
        case NorvaneMapping::kindCC: d.midiMessage = Bytes ({ 0xB0, byte, 0x64 }); break;
        case NorvaneMapping::kindMMC: d.midiMessage = Bytes ({ 0xF0, 0x7F, 0x00, 0x06, byte, 0xF7 }); break;
        case NorvaneMapping::kindPressure: d.midiMessage = Bytes ({ 0xD0, 0x64 }); break;
        case NorvaneMapping::kindKey:
            d.keycode = detail;
            d.midiMessage.reset();
            break;
        default:
            break;
    }

    return d;
}

std::vector<Item> DetailItems (int kind)
{
    std::vector<Item> items;

    switch (kind)
    {
        case NorvaneMapping::kindNote:
            for (int n = 0; n < 128; ++n)
                items.push_back ({ juce::MidiMessage::getMidiNoteName (n, true, true, 4), n + 1 });
            break;
        case NorvaneMapping::kindCC:
            for (int n = 0; n < 128; ++n)
            {
                juce::String text (n);

                if (const char* name = juce::MidiMessage::getControllerName (n); name != nullptr && *name != 0)
                    text << " (" << name << ")";

                items.push_back ({ text, n + 1 });
            }
            break;
        case NorvaneMapping::kindMMC:
            for (int command = 1; command <= 9; ++command)
                if (const auto name = NorvaneMapping::GetMmcName (command); name.isNotEmpty())
                    items.push_back ({ name, command + 1 });
            break;
        case NorvaneMapping::kindKey:
            for (int code = 'A'; code <= 'Z'; ++code)
                items.push_back ({ juce::KeyPress (code).getTextDescription(), code + 1 });
            for (int code = '0'; code <= '9'; ++code)
                items.push_back ({ juce::KeyPress (code).getTextDescription(), code + 1 });
            break;
        default:
            break;
    }

    return items;
}

int DetailSelectedId (const NorvaneMapping& mapping)
{
    const auto* message = mapping.GetMidiMessage();
    const auto* b = message != nullptr ? message->getRawData() : nullptr;
    const int size = message != nullptr ? message->getRawDataSize() : 0;

    switch (mapping.GetSourceKind())
    {
        case NorvaneMapping::kindNote:
        case NorvaneMapping::kindCC: return size >= 2 ? b[1] + 1 : 0;
        case NorvaneMapping::kindMMC: return b[4] + 1;   // an MMC message has at least six bytes
        case NorvaneMapping::kindKey: return mapping.GetKeyCode() + 1;
        default: return 0;
    }
}

int DetailPopupColumns (int kind)
{
    return kind == NorvaneMapping::kindMMC ? 1 : kind == NorvaneMapping::kindNote ? 11 : 7;
}
}
