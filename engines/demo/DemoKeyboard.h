#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

#include "KxEngineExports.h"
#include "DemoKeyboardProbe.h"

/** The demo panel's keyboard: the notes played on it are handed to the audio thread, which
    plays them like incoming MIDI, and the incoming MIDI is shown on its keys. */
class DemoKeyboard
{
public:
    explicit DemoKeyboard (KxHost& h) : host (h) {}

    /** Message thread. */
    void Build (int pageOne);
    void Remove();
    /** Message thread: takes the keyboard's notifications; true when the opcode was one. Notes
        played on another keyboard (the host's typing keyboard names none) are not played here:
        they arrive as MIDI too. */
    bool Take (const KxModuleControl* control, int opcode, int note);
    /** Fills a DemoKeyboardProbe::State record; 0 for a null p. */
    int Probe (void* p) const;

    /** Audio thread: hands each note played since the last call to play (note, on), in order. */
    template <class Play>
    void TakePlayed (Play&& play)
    {
        const auto scope = fifo.read (fifo.getNumReady());

        for (int i = 0; i < scope.blockSize1; ++i)
            play (played[scope.startIndex1 + i].note, played[scope.startIndex1 + i].on);

        for (int i = 0; i < scope.blockSize2; ++i)
            play (played[scope.startIndex2 + i].note, played[scope.startIndex2 + i].on);
    }

    /** Audio thread: shows one sample's incoming MIDI on the keys. */
    void Show (const juce::MidiBuffer& midi)
    {
        if (const int keyboard = id.load (std::memory_order_acquire); keyboard != 0)
            host.SendMidiToKeyboard (keyboard, &midi);
    }

private:
    struct Record final : KxModuleControl {};
    struct Played
    {
        int note;
        bool on;
    };

    static constexpr int capacity = 256;

    KxHost& host;
    Record record;
    std::atomic<int> id { 0 };
    juce::AbstractFifo fifo { capacity };
    Played played[capacity] {};
    int notesPlayed = 0, notesShown = 0;
};
