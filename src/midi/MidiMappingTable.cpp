#include "MidiMappingTable.h"

#include "NorvaneMapping.h"
#include "controls/KxToggle.h"
#include "core/AutoParameter.h"
#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

#include <cmath>

MidiMappingTable::MidiMappingTable (const std::vector<std::unique_ptr<NorvaneMapping>>& mappings, KxContainer* panel,
                                    const MidiMappingTable* previous)
    : firstOfKey ((size_t) numKeys + 1, 0)
{
    entries.reset (new Entry[mappings.size()]);

    for (const auto& mapping : mappings)
    {
        const auto* message = mapping->GetMidiMessage();

        if (mapping->GetType() != 1 || message == nullptr)
            continue;

        const int key = KeyOf (message->getRawData(), message->getRawDataSize());

        if (key < 0)
            continue;

        const auto& d = mapping->GetData();
        auto& e = entries[(size_t) numEntries++];
        e.key = key;
        e.controlId = d.controlId;
        e.min = d.controller_min;
        e.max = d.controller_max;
        e.curve = d.curve;

        if (panel != nullptr)
            if (auto use = panel->UseControlById (d.controlId))
                if (auto* toggle = dynamic_cast<KxToggle*> (use.get()))
                    e.latchingToggle = toggle->getRadioGroupId() == 0;

        if (previous != nullptr)
        {
            // Only the previous entries of the same source are looked at.
            for (int i = previous->firstOfKey[(size_t) key], end = previous->firstOfKey[(size_t) key + 1]; i < end; ++i)
            {
                const auto& old = previous->entries[(size_t) previous->order[(size_t) i]];

                if (old.key == key && old.controlId == e.controlId)
                {
                    e.lastCCValue.store (old.lastCCValue.load (std::memory_order_relaxed), std::memory_order_relaxed);
                    break;
                }
            }
        }
    }

    // A counting sort by key that keeps the list order inside each key.
    for (int i = 0; i < numEntries; ++i)
        ++firstOfKey[(size_t) entries[(size_t) i].key + 1];

    for (int k = 0; k < numKeys; ++k)
        firstOfKey[(size_t) k + 1] += firstOfKey[(size_t) k];

    order.resize ((size_t) numEntries);
    std::vector<int> fill (firstOfKey.begin(), firstOfKey.end() - 1);

    for (int i = 0; i < numEntries; ++i)
        order[(size_t) fill[(size_t) entries[(size_t) i].key]++] = i;
}

int MidiMappingTable::KeyOf (const juce::uint8* b, int size) noexcept
{
    if (b == nullptr || size < 1)
        return -1;

    const int status = b[0] & 0xF0;

    if ((status == 0x80 || status == 0x90) && size >= 2 && b[1] < 0x80)
        return b[1];

    if (status == 0xB0 && size >= 2 && b[1] < 0x80)
        return 128 + b[1];

    if (NorvaneMapping::IsMmc (b, size))
        return 256 + b[4];

    if (status == 0xD0)
        return 512;

    return -1;
}

double MidiMappingTable::ShapeByCurve (double t, double curve) noexcept
{
    if (curve == 0.0 || t == 0.0)
        return t;

    return std::pow (t, curve > 0.0 ? 1.0 / (curve + 1.0) : 1.0 - curve);
}

bool MidiMappingTable::Apply (const juce::uint8* b, int size, KxContainer* panel) const
{
    const int key = KeyOf (b, size);

    if (key < 0 || numEntries == 0)
        return false;

    const int status = b[0] & 0xF0;
    const bool isNote = status == 0x80 || status == 0x90;
    const bool noteOn = status == 0x90 && size >= 3 && b[2] > 0;
    const bool isCC = status == 0xB0;
    const bool isPressure = status == 0xD0;
    bool consumed = false;

    for (int i = firstOfKey[(size_t) key], end = firstOfKey[(size_t) key + 1]; i < end; ++i)
    {
        auto& e = entries[(size_t) order[(size_t) i]];

        if (isNote)
            consumed = true;

        const int ccValue = isCC ? (size >= 3 ? b[2] : 0) : -1;
        const int lastCC = isCC ? e.lastCCValue.exchange (ccValue, std::memory_order_relaxed) : -1;

        auto use = panel != nullptr ? panel->TryUseControlById (e.controlId) : KxControlUse();

        if (! use)
            continue;

        const bool isOn = e.latchingToggle && use->GetValue() >= 0.5;
        double t = 0.0;
        bool apply = true;

        if (isCC)
        {
            if (e.latchingToggle)
            {
                apply = ccValue >= 64 && lastCC < 64;
                t = isOn ? 0.0 : 1.0;
            }
            else
            {
                t = ccValue / 127.0;
            }
        }
        else if (isNote)
        {
            if (noteOn)
                t = e.latchingToggle && isOn ? 0.0 : 1.0;
            else
                apply = ! e.latchingToggle;
        }
        else if (isPressure)
        {
            t = (size >= 2 ? b[1] : 0) / 127.0;
        }
        // MMC: t stays 0, the range's minimum.

        if (! apply)
            continue;

        t = ShapeByCurve (t, e.curve);
        const double value = e.min + (e.max - e.min) * t;

        if (auto* parameter = use->GetAutoParameter())
            parameter->StoreValue ((float) value);

        use->SetNormalizedValueThreadSafe (value, true, true, true);
    }

    return consumed;
}
