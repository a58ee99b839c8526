// Values an engine sends to its knobs from a thread of its own: SetControlValue calls per second
// on 100 knobs (each looks the knob up, takes a use of it and queues the widget update), and the
// update queue's tick that then moves the 100 widgets on the message thread.
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/ThreadSafeNorvaneComponentManager.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int knobCount = 100;

double SecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The engine's record of one knob. */
struct Record : KxModuleControl
{
};

/** An instance with a panel of 100 knobs the engine made. */
struct Panel
{
    Panel()
    {
        core.CreateHost (9);

        for (int i = 0; i < knobCount; ++i)
        {
            auto& record = records.emplace_back();
            const int id = core.host->CreateKnob (&record, 0.0, 1.0, 0.0);
            core.host->SetControlSize (id, 40, 40);
            ids.push_back (id);
        }
    }

    ~Panel()
    {
        for (const int id : ids)
            core.host->DeleteControl (id);
    }

    KxCore core { nullptr };
    std::deque<Record> records;
    std::vector<int> ids;
};

void EngineValuesToHundredKnobs (benchmark::State& state)
{
    constexpr int valuesPerKnob = 100;
    Panel panel;
    double engineSeconds = 0.0, tickSeconds = 0.0;
    int round = 0;

    for (auto _ : state)
    {
        double seconds = 0.0;

        std::thread engine ([&]
        {
            const auto start = Clock::now();

            for (int i = 0; i < valuesPerKnob; ++i)
                for (const int id : panel.ids)
                    panel.core.host->SetControlValue (id, (double) ((i + round) % 100) / 100.0, false);

            seconds = SecondsSince (start);
        });
        engine.join();
        ++round;

        const auto start = Clock::now();
        ThreadSafeNorvaneComponentManager::GetInstance()->timerCallback();
        const double tick = SecondsSince (start);

        engineSeconds += seconds;
        tickSeconds += tick;
        state.SetIterationTime (seconds + tick);
    }

    const double calls = (double) state.iterations() * knobCount * valuesPerKnob;
    state.counters["calls_per_second"] = calls / engineSeconds;
    state.counters["us_per_tick"] = 1.0e6 * tickSeconds / (double) state.iterations();
    state.SetItemsProcessed ((juce::int64) calls);
}
}

BENCHMARK (EngineValuesToHundredKnobs)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; the engine's values come from another.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
