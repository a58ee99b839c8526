// Jacks an engine thread makes and hands to a platter, and never deletes: they go with the
// instance, as every control the engine made does.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "DemoPlatterProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxJack.h"
#include "controls/KxMultiJack.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace PlatterJackThreadsTests
{
namespace
{
class PlatterJackThreads : public TestSupport::EngineTest
{
protected:
    // This product ships without cables; made before the fixture's processor.
    const TestSupport::ScopedCablesFeature cablesOn;
};

struct JackRecord final : KxJackModuleControl {};
}

TEST_F (PlatterJackThreads, JacksHandedToAPlatterAndNeverDeletedGoWithTheInstance)
{
    auto& core = *processor->GetCore();
    DemoPlatterProbe::State state {};
    ASSERT_EQ (core.module->Dispatch (nullptr, DemoPlatterProbe::readPlatter, 0.0, DemoPlatterProbe::lfoMult, 0, 0, &state), 1);
    auto* platter = dynamic_cast<KxMultiJack*> (core.guiManager->GetContainer()->FindControlById (state.platterId).get());
    ASSERT_NE (platter, nullptr);
    const int jacksBefore = platter->GetNumJacks();

    constexpr int extraJacks = 8;
    std::deque<JackRecord> records;
    std::vector<int> ids;   // read once the engine thread is done
    std::atomic<bool> engineDone { false };

    std::thread engine ([&]
    {
        for (int i = 0; i < extraJacks; ++i)
        {
            int id = 0;

            {
                // Made where widgets may be, as a plug-in wrapper's thread holds the lock.
                const juce::MessageManagerLock lock;
                id = core.host->CreateJack (&records.emplace_back(), DemoPlatterProbe::platters[DemoPlatterProbe::lfoMult].jackType);
            }

            // Handed over from the engine's own thread: carried to the message thread.
            core.host->AddJackToMultiJack (id, state.platterId);
            ids.push_back (id);
        }

        engineDone = true;
    });

    // The message lock needs the message thread running.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([&] { return engineDone.load(); }));
    engine.join();
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return platter->GetNumJacks() >= jacksBefore + extraJacks; }));

    std::vector<juce::WeakReference<KxComponent>> jacks;

    for (const int id : ids)
    {
        auto jack = core.guiManager->GetContainer()->FindControlById (id);
        ASSERT_NE (dynamic_cast<KxJack*> (jack.get()), nullptr);
        EXPECT_EQ (dynamic_cast<KxJack*> (jack.get())->GetMultiJack(), platter);
        jacks.push_back (jack);
    }

    processor.reset();

    for (size_t i = 0; i < jacks.size(); ++i)
        EXPECT_EQ (jacks[i].get(), nullptr) << "jack " << ids[i] << " outlived its instance";
}
}
