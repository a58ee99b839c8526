// Cost of the update queue that carries widget changes from engine threads to the message thread:
// one tick applying 100 and 500 distinct (control, kind) jobs, and an engine thread queueing
// 1,000 values per control between two ticks (the newest replacing the waiting one) plus that
// tick. The controls have no widget, so what is measured is the queue, not JUCE's drawing.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "BenchmarkMain.h"
#include "gui/KxComponent.h"

namespace
{
using Clock = std::chrono::steady_clock;

class BenchControl : public KxComponent
{
public:
    BenchControl() : KxComponent (nullptr, nullptr) {}
    void SetValue (double v, bool, bool, bool) override { value = v; }
    void SetNormalizedValue (double v, bool, bool, bool) override { normalized = v; }

    double value = 0.0, normalized = 0.0;
};

struct Controls
{
    explicit Controls (int count)
    {
        for (int i = 0; i < count; ++i)
            list.push_back (std::make_unique<BenchControl>());
    }

    std::vector<std::unique_ptr<BenchControl>> list;
};

double SecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void Tick()
{
    ThreadSafeNorvaneComponentManager::GetInstance()->timerCallback();
}

void TickWithDistinctJobs (benchmark::State& state)
{
    const int jobs = (int) state.range (0);
    Controls controls (jobs / 2);   // a value and a normalized-value job each

    for (auto _ : state)
    {
        std::thread engine ([&]
        {
            for (auto& control : controls.list)
            {
                control->SetValueThreadSafe (0.25, true, false, false);
                control->SetNormalizedValueThreadSafe (0.5, true, false, false);
            }
        });
        engine.join();

        const auto start = Clock::now();
        Tick();
        state.SetIterationTime (SecondsSince (start));
    }

    state.SetItemsProcessed (state.iterations() * jobs);
}

void ThousandEnqueuesPerControlPerTick (benchmark::State& state)
{
    const int controlCount = (int) state.range (0);
    constexpr int enqueuesPerControl = 1000;
    Controls controls (controlCount);
    double enqueueSeconds = 0.0, tickSeconds = 0.0;

    for (auto _ : state)
    {
        double engineSeconds = 0.0;

        std::thread engine ([&]
        {
            const auto start = Clock::now();

            for (int i = 0; i < enqueuesPerControl; ++i)
                for (auto& control : controls.list)
                    control->SetValueThreadSafe (i, true, false, false);

            engineSeconds = SecondsSince (start);
        });
        engine.join();

        const auto start = Clock::now();
        Tick();
        const double tick = SecondsSince (start);

        enqueueSeconds += engineSeconds;
        tickSeconds += tick;
        state.SetIterationTime (engineSeconds + tick);
    }

    const double enqueues = (double) state.iterations() * controlCount * enqueuesPerControl;
    state.counters["ns_per_enqueue"] = 1.0e9 * enqueueSeconds / enqueues;
    state.counters["us_per_tick"] = 1.0e6 * tickSeconds / (double) state.iterations();
    state.SetItemsProcessed ((juce::int64) enqueues);
}
}

BENCHMARK (TickWithDistinctJobs)->Arg (100)->Arg (500)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (ThousandEnqueuesPerControlPerTick)->Arg (100)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; jobs are queued from other threads.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
