// The demo engine's patch points: its jacks join the panel's cable layer, a cable between two of
// them is heard in the sound, and every cable object it hands out comes back once.
#include <gtest/gtest.h>

#include "DemoEngineSound.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/Cable.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"

#include <vector>

using namespace DemoEngineProbe;

namespace
{
// As a member, cablesOn is built before gtest calls SetUp and destroyed after TearDown, so the
// feature stays on for the whole of a test.
class DemoEngineJacks : public TestSupport::EngineTest
{
protected:
    // This product ships without cables; the framework's cables are tested on the demo engine.
    const TestSupport::ScopedCablesFeature cablesOn;

    void TearDown() override
    {
        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    KxModule& Module() { return *processor->GetCore()->module; }
    CableMgr& Mgr() { return *GetCableMgr (processor->GetCore()); }

    // A snapshot, to be taken again after a cable is made or removed.
    JackState Jacks()
    {
        JackState state {};
        EXPECT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    std::vector<float> PlayNote (int totalSamples) { return DemoEngineSound::PlayHeldNote (*processor, totalSamples); }
};

TEST_F (DemoEngineJacks, TheJacksJoinTheCableLayerWithTheirTypes)
{
    // Mgr() dereferences this pointer, so a missing cable manager has to stop the test before the
    // loop.
    ASSERT_NE (GetCableMgr (processor->GetCore()), nullptr);
    const auto state = Jacks();

    for (int i = 0; i < numJacks; ++i)
    {
        SCOPED_TRACE (jacks[i].name);
        auto* jack = Mgr().FindJack (state.ids[i]);
        ASSERT_NE (jack, nullptr);
        EXPECT_EQ (jack->GetJackType(), jacks[i].type);
        EXPECT_EQ (jack->GetName(), juce::String (jacks[i].name));
        EXPECT_EQ (jack->moduleControl, state.controls[i]);
        EXPECT_TRUE (jack->HasSkin()) << "the demo's artwork has a socket for every jack type it uses";
    }

    EXPECT_EQ (state.cables, 0);
}

TEST_F (DemoEngineJacks, APatchedCableIsHeardUntilItIsRemoved)
{
    constexpr int samples = 48000 / 2;
    const auto dry = PlayNote (samples);
    // The checks below rely on this: without an exact repeat, neither a difference from the dry
    // note nor a return to it would say anything about the cable.
    EXPECT_EQ (PlayNote (samples), dry) << "the same note twice sounds the same";

    struct Case
    {
        Jack from, to;
        // Points to the flag in JackState that this cable should set, so one loop can check both
        // patches.
        bool JackState::*patch;
    };

    const Case cases[] = {
        { lfoOutJack, vibratoInJack, &JackState::vibrato },
        { envelopeOutJack, filterInJack, &JackState::filterSweep },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (jacks[c.from].name);
        auto state = Jacks();
        auto* cable = Mgr().ConnectJacks (state.ids[c.from], state.ids[c.to], false, nullptr);
        ASSERT_NE (cable, nullptr);
        ASSERT_NE (cable->moduleControl, nullptr);

        state = Jacks();
        EXPECT_TRUE (state.*c.patch);
        EXPECT_EQ (state.cables, 1);
        // One cable counts as two connections here, and both must be gone once it is deleted.
        EXPECT_EQ (state.connections, 2);
        EXPECT_GT (DemoEngineSound::Difference (PlayNote (samples), dry), 1.0e-3) << "the patch changes the sound";

        // The id is taken from the cable while it still exists; the pointer is not used after this
        // call.
        Mgr().DeleteCable (cable->GetControlId(), false);
        state = Jacks();
        EXPECT_FALSE (state.*c.patch);
        EXPECT_EQ (state.cables, 0);
        EXPECT_EQ (state.connections, 0);
        // Sample for sample the dry note again, which also gives the next case an unpatched start.
        EXPECT_EQ (PlayNote (samples), dry);
    }
}

TEST_F (DemoEngineJacks, AnAudioCableShowsTheLfoAndAPolyCableTheVoices)
{
    const auto state = Jacks();
    auto* lfo = Mgr().ConnectJacks (state.ids[lfoOutJack], state.ids[vibratoInJack], false, nullptr);
    auto* envelope = Mgr().ConnectJacks (state.ids[envelopeOutJack], state.ids[filterInJack], false, nullptr);
    ASSERT_EQ (envelope->GetKind(), 2);

    // The order matters: the note gives the engine signals to show, and the panel tick after it
    // brings their levels to the cables, where they are read.
    PlayNote (4800);
    processor->GetCore()->module->OnTimer (0);
    EXPECT_GT (lfo->GetSignalLevel(), 0.0);
    EXPECT_GT (envelope->GetSignalLevel(), 0.0) << "a held voice";

    // The engine's unbinding takes its cables with it.
    Mgr().RemoveAllCables();
    EXPECT_EQ (Jacks().cables, 0);
}
}
