// An engine's audio thread showing a dense block of notes on an on-screen keyboard: 1,000 note
// events per block handed over as one MIDI buffer, then the message thread's pass that applies
// them. The audio side must not allocate (counted by the replaced global allocator on that
// thread) and holds the queue lock only while it appends; the time it holds it per block is
// reported, beside the message thread's apply time.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "BenchmarkMain.h"
#include "midi/KxKeyboard.h"

namespace
{
thread_local bool countAllocations = false;
std::atomic<long> allocations { 0 };

using Clock = std::chrono::steady_clock;

double SecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** 500 note-ons and their 500 note-offs over a block of 512 samples on 16 channels. */
juce::MidiBuffer MakeBlock()
{
    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);

    for (int i = 0; i < 500; ++i)
    {
        const int channel = 1 + i % 16;
        const int note = 24 + (i * 7) % 80;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + i % 127)), i);
        midi.addEvent (juce::MidiMessage::noteOff (channel, note), i + 1);
    }

    return midi;
}

void ThousandNotesPerBlockFromTheAudioThread (benchmark::State& state)
{
    KxKeyboard keyboard (nullptr);
    const auto midi = MakeBlock();
    double audioSeconds = 0.0, applySeconds = 0.0;
    long audioAllocations = 0;

    for (auto _ : state)
    {
        double blockSeconds = 0.0;
        long blockAllocations = 0;

        std::thread audio ([&]
        {
            allocations = 0;
            countAllocations = true;
            const auto start = Clock::now();
            keyboard.QueueMidiBuffer (midi);
            blockSeconds = SecondsSince (start);
            countAllocations = false;
            blockAllocations = allocations.load();
        });
        audio.join();

        const auto start = Clock::now();
        keyboard.ApplyQueuedNotes();
        const double apply = SecondsSince (start);

        audioSeconds += blockSeconds;
        applySeconds += apply;
        audioAllocations += blockAllocations;
        state.SetIterationTime (blockSeconds);
    }

    const double blocks = (double) state.iterations();
    // Everything QueueMidiBuffer does between its first lock and its last release happens under
    // the lock but for reading the events, so its time bounds the hold time from above.
    state.counters["lock_hold_us_per_block"] = 1.0e6 * audioSeconds / blocks;
    state.counters["apply_us_per_block"] = 1.0e6 * applySeconds / blocks;
    state.counters["audio_allocations"] = (double) audioAllocations;
    state.counters["dropped"] = keyboard.GetDroppedNoteCount();
    state.SetItemsProcessed (state.iterations() * midi.getNumEvents());

    if (audioAllocations != 0)
        state.SkipWithError ("the audio thread allocated");
}
}

void* operator new (std::size_t size)
{
    if (countAllocations)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

BENCHMARK (ThousandNotesPerBlockFromTheAudioThread)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; notes are queued from another thread.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
