// One step of a platter's open animation with every sub-jack connected: the bounds move, the
// sub-jacks are sorted by the direction of their cables and placed on the circle, and each cable
// follows its sub-jack. With 6 and with 32 sub-jacks.
#include <deque>
#include <vector>

#include "BenchmarkMain.h"
#include "KxHost.h"
#include "KxModule.h"
#include "controls/CableMgr.h"
#include "controls/ControlOperations.h"
#include "controls/KxJack.h"
#include "controls/KxMultiJack.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
constexpr int jackSize = 32;

struct JackRecord final : KxJackModuleControl {};

/** A platter on the benchmark's clock: every step is 40 ms after the one before. */
class BenchPlatter : public KxMultiJack
{
public:
    using KxMultiJack::KxMultiJack;
    juce::int64 now = 0;

protected:
    juce::int64 NowMs() const override { return now; }
};

/** An engine record that makes sub-jacks on request, as an engine does. */
struct PlatterRecord final : KxPlatterModuleControl
{
    int AddPlatterJack() override
    {
        auto& record = records->emplace_back();
        const int id = host->CreateJack (&record, 0);
        host->SetControlSize (id, jackSize, jackSize);
        host->AddJackToMultiJack (id, platterId);
        return id;
    }

    KxHost* host = nullptr;
    std::deque<JackRecord>* records = nullptr;
    int platterId = 0;
};

/** A panel with a platter in its middle whose n sub-jacks all hold cables to jacks around it. */
struct Patch
{
    explicit Patch (int n)
    {
        core.CreateHost (9);
        auto& host = *core.host;
        core.guiManager->GetContainer()->setBounds (0, 0, 800, 600);

        record.host = &host;
        record.records = &records;
        record.platterId = ControlOperations::CreateControl<BenchPlatter> (&core, &record, "CreateMultiJack", [] (BenchPlatter&) {});
        platter = dynamic_cast<BenchPlatter*> (core.guiManager->GetContainer()->FindControlById (record.platterId).get());
        platter->setBounds (384, 284, jackSize, jackSize);
        platter->EnsureJackCount (n);
        juce::Random random (4711);

        for (int i = 0; i < n; ++i)
        {
            auto& far = records.emplace_back();
            const int id = host.CreateJack (&far, 1);
            host.SetControlPosition (id, random.nextInt (800 - jackSize), random.nextInt (600 - jackSize));
            host.SetControlSize (id, jackSize, jackSize);
            GetCableMgr (&core)->ConnectJacks (id, platter->GetJack (i)->GetControlId(), false, nullptr);
        }
    }

    ~Patch()
    {
        GetCableMgr (&core)->RemoveAllCables();

        for (auto* control : core.guiManager->GetContainer()->CopyControlTable())
            KxComponent::Destroy (control);
    }

    // The panel makes its cable layer only when the product has cables: set before the core.
    const bool cablesOn = [] { KxPrefs::GetInstance()->bCablesFeature = true; return true; }();
    KxCore core { nullptr };
    PlatterRecord record;
    std::deque<JackRecord> records;
    BenchPlatter* platter = nullptr;
};

void PlatterAnimationStep (benchmark::State& state)
{
    Patch patch ((int) state.range (0));
    GetCableMgr (&patch.core)->GetCableSettings().platterAnimations = true;
    bool opening = true;

    for (auto _ : state)
    {
        // A new animation whenever one ends, alternately opening and closing.
        if (! patch.platter->IsAnimating())
        {
            state.PauseTiming();
            if (opening)
                patch.platter->Open (false);
            else
                patch.platter->Close();
            opening = ! opening;
            state.ResumeTiming();
        }

        patch.platter->now += KxMultiJack::animationStepMs;
        patch.platter->AnimateStep();
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
}

BENCHMARK (PlatterAnimationStep)->Arg (6)->Arg (32)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return RunBenchmarks (argc, argv);
}
