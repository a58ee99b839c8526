#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <memory>
#include <vector>

class KxContainer;
class NorvaneMapping;

/** The MIDI mappings as the audio thread reads them: one entry per MIDI mapping with its control
    id (resolved on the message thread, never by name per event), range, curve and whether the
    control latches, grouped by source key so that an event only visits the mappings of its
    source. Built on the message thread from the mapping list and never changed afterwards,
    except each entry's last controller value, which only the audio thread writes. */
class MidiMappingTable
{
public:
    struct Entry
    {
        int key = -1;
        int controlId = 0;
        double min = 0.0, max = 1.0, curve = 0.0;
        bool latchingToggle = false;
        std::atomic<int> lastCCValue { -1 };   // the last controller value that reached this mapping
    };

    /** Message thread. Entries for the MIDI mappings of the list, in list order; the latching
        flag is read from the panel's controls (none without a panel). Last controller values are
        carried over from the previous table for entries of the same control and source. */
    MidiMappingTable (const std::vector<std::unique_ptr<NorvaneMapping>>& mappings, KxContainer* panel,
                      const MidiMappingTable* previous);

    /** Any thread. The source key of a message: 0..127 notes, 128..255 controllers, 256..511 MMC
        commands, 512 channel pressure; -1 for anything a mapping cannot match. */
    static int KeyOf (const juce::uint8* bytes, int size) noexcept;
    static constexpr int numKeys = 513;

    /** Audio thread (or the message thread for a one-off application). Drives every control
        whose mapping matches the message, in list order; true when the message is a note that a
        mapping uses, which the engine must then not receive. Allocates nothing. */
    bool Apply (const juce::uint8* bytes, int size, KxContainer* panel) const;

    /** The input 0..1 shaped by a curve in -1..1: above 0 it rises early, below 0 late; 0 stays 0. */
    static double ShapeByCurve (double t, double curve) noexcept;

    int GetNumEntries() const noexcept { return numEntries; }

private:
    std::unique_ptr<Entry[]> entries;
    int numEntries = 0;
    std::vector<int> order;                        // entry indices grouped by key, list order kept
    std::vector<int> firstOfKey;                   // numKeys + 1 offsets into order
};
