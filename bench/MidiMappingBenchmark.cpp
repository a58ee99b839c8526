// What the mapping manager costs the audio thread per incoming MIDI event: 1,000 events per block
// (controllers, note ons and offs, pressure over all numbers) handed to HandleMidiMessage on a
// thread of its own, with 0, 16 or 128 mappings over a panel of 1,000 knobs. Mapped events drive
// their knobs (the engine is told, the widget update queued); the queue's tick on the message
// thread is left out of the time. Reported: ns per event.
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/ThreadSafeNorvaneComponentManager.h"
#include "midi/ControlMappingManager.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int knobCount = 1000;
constexpr int eventsPerBlock = 1000;

struct Record : KxModuleControl
{
};

/** An instance with a panel of 1,000 knobs and the given number of mappings on them. */
struct Panel
{
    explicit Panel (int mappingCount)
    {
        core.CreateHost (9);

        for (int i = 0; i < knobCount; ++i)
        {
            auto& record = records.emplace_back();
            ids.push_back (core.host->CreateKnob (&record, 0.0, 1.0, 0.0));
        }

        // Half controllers, half notes, each on a knob of its own spread over the panel.
        for (int i = 0; i < mappingCount; ++i)
        {
            NorvaneMappingData d;
            d.controlType = NorvaneMappingData::midi;
            d.midiMessage = i % 2 == 0 ? juce::MidiMessage::controllerEvent (1, (i / 2) % 128, 0)
                                       : juce::MidiMessage::noteOn (1, (i / 2) % 128, (juce::uint8) 1);
            d.controlId = ids[(size_t) ((i * 7) % knobCount)];
            d.controlName = "knob";
            d.curve = (i % 3 - 1) * 0.5;
            core.mappingManager->AddMapping (d);
        }
    }

    ~Panel()
    {
        core.mappingManager->ClearMappingList();

        for (const int id : ids)
            core.host->DeleteControl (id);
    }

    KxCore core { nullptr };
    std::deque<Record> records;
    std::vector<int> ids;
};

void MidiMapping (benchmark::State& state)
{
    Panel panel ((int) state.range (0));
    auto& manager = *panel.core.mappingManager;

    std::vector<juce::MidiMessage> events;
    juce::Random random (11);

    for (int i = 0; i < eventsPerBlock; ++i)
    {
        const int number = random.nextInt (128);

        switch (i % 4)
        {
            case 0: events.push_back (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), number, random.nextInt (128))); break;
            case 1: events.push_back (juce::MidiMessage::noteOn (1, number, (juce::uint8) (1 + random.nextInt (127)))); break;
            case 2: events.push_back (juce::MidiMessage::noteOff (1, number)); break;
            default: events.push_back (juce::MidiMessage::channelPressureChange (1, number)); break;
        }
    }

    double seconds = 0.0;
    int taken = 0;

    for (auto _ : state)
    {
        double blockSeconds = 0.0;

        std::thread audio ([&]
        {
            const auto start = Clock::now();

            for (const auto& e : events)
                taken += manager.HandleMidiMessage (e) ? 1 : 0;

            blockSeconds = std::chrono::duration<double> (Clock::now() - start).count();
        });
        audio.join();

        ThreadSafeNorvaneComponentManager::GetInstance()->timerCallback();
        seconds += blockSeconds;
        state.SetIterationTime (blockSeconds);
    }

    benchmark::DoNotOptimize (taken);
    state.counters["ns_per_event"] = 1.0e9 * seconds / ((double) state.iterations() * eventsPerBlock);
    state.SetItemsProcessed ((juce::int64) state.iterations() * eventsPerBlock);
}
}

BENCHMARK (MidiMapping)->ArgName ("mappings")->Arg (0)->Arg (16)->Arg (128)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; the events arrive on another.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
