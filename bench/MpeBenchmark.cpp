// What the MPE assignments cost the thread on which the engine reports MPE values: per block,
// 16 channels x 3 dimensions handed to KxHost::SetMPEValue on a thread of its own, with 64
// assignments (a third on each dimension, a third of them with a curve, some bipolar) over a
// panel of 1,000 knobs. Reported: ns per SetMPEValue, and the heap allocations made on that
// thread (counted by this program's own operator new), which must stay 0.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <thread>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

namespace
{
thread_local bool countAllocations = false;
std::atomic<long> allocations { 0 };
}

void* operator new (std::size_t size)
{
    if (countAllocations)
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int knobCount = 1000;
constexpr int assignmentCount = 64;
constexpr int callsPerBlock = 16 * 3;

struct Record : KxModuleControl
{
    Record() { mpeChannelValues = values; }

    double values[16] {};
};

/** An instance with a panel of 1,000 knobs, 64 of them assigned. */
struct Panel
{
    Panel()
    {
        core.CreateHost (9);

        for (int i = 0; i < knobCount; ++i)
        {
            auto& record = records.emplace_back();
            ids.push_back (core.host->CreateKnob (&record, 0.0, 1.0, 0.0));
        }

        for (int i = 0; i < assignmentCount; ++i)
        {
            auto control = core.guiManager->GetContainer()->FindControlById (ids[(size_t) ((i * 13) % knobCount)]);

            MPEAssignment a;
            a.paramType = i % 3;
            a.polarity = (i / 3) % 2;
            a.curve = i % 3 == 1 ? 0.5f : 0.0f;
            core.mpeManager->SetAssignment (*control, a, false);
        }
    }

    ~Panel()
    {
        core.mpeManager->ClearAll (false);

        for (const int id : ids)
            core.host->DeleteControl (id);
    }

    KxCore core { nullptr };
    std::deque<Record> records;
    std::vector<int> ids;
};

void MpeValues (benchmark::State& state)
{
    Panel panel;
    auto& host = *panel.core.host;
    double seconds = 0.0;
    double phase = 0.0;
    allocations = 0;

    for (auto _ : state)
    {
        double blockSeconds = 0.0;

        std::thread engine ([&]
        {
            countAllocations = true;
            const auto start = Clock::now();

            for (int channel = 0; channel < 16; ++channel)
                for (int dimension = 0; dimension < 3; ++dimension)
                    host.SetMPEValue (dimension, channel, 0.5 + 0.4 * std::sin (phase + channel), 0.3 * std::cos (phase + dimension), false);

            blockSeconds = std::chrono::duration<double> (Clock::now() - start).count();
            countAllocations = false;
        });
        engine.join();

        phase += 0.1;
        seconds += blockSeconds;
        state.SetIterationTime (blockSeconds);
    }

    state.counters["ns_per_call"] = 1.0e9 * seconds / ((double) state.iterations() * callsPerBlock);
    state.counters["allocations"] = (double) allocations.load();
    state.SetItemsProcessed ((juce::int64) state.iterations() * callsPerBlock);

    if (allocations.load() != 0)
        state.SkipWithError ("SetMPEValue allocated");
}
}

BENCHMARK (MpeValues)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The benchmark thread is the message thread; the values arrive on another.
    const juce::ScopedJuceInitialiser_GUI juceScope;
    return RunBenchmarks (argc, argv);
}
