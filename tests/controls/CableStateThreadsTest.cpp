// A host thread saving the project while the message thread loads presets that replace every
// cable: the save reads a whole cable list, never one being replaced.
#include <gtest/gtest.h>

#include <thread>

#include "DemoPlatterProbe.h"
#include "HostSaveRace.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/Cable.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"
#include "controls/KxMultiJack.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetManager.h"

namespace
{
class CableStateThreads : public TestSupport::EngineTest
{
protected:
    // This product ships without cables; made before the fixture's processor.
    const TestSupport::ScopedCablesFeature cablesOn;

    void TearDown() override
    {
        Mgr().RemoveAllCables();
        EngineTest::TearDown();
    }

    KxCore& Core() { return *processor->GetCore(); }
    CableMgr& Mgr() { return *GetCableMgr (&Core()); }
    PresetManager& Presets() { return *Core().guiManager->GetPresetManager(); }

    KxMultiJack& Platter (int platter)
    {
        DemoPlatterProbe::State state {};
        Core().module->Dispatch (nullptr, DemoPlatterProbe::readPlatter, 0.0, platter, 0, 0, &state);
        auto* found = dynamic_cast<KxMultiJack*> (Core().guiManager->GetContainer()->FindControlById (state.platterId).get());
        EXPECT_NE (found, nullptr);
        return *found;
    }

    /** A preset holding cables from the first LFO sub-jacks to the first vibrato sub-jacks. */
    juce::ValueTree PresetWithCables (int count)
    {
        Mgr().RemoveAllCables();
        auto& outs = Platter (DemoPlatterProbe::lfoMult);
        auto& ins = Platter (DemoPlatterProbe::vibratoMult);

        for (int i = 0; i < count; ++i)
            EXPECT_NE (Mgr().ConnectJacks (outs.GetJack (i)->GetControlId(), ins.GetJack (i)->GetControlId(), false, nullptr), nullptr);

        juce::ValueTree preset ("main");
        Presets().WritePresetToValueTree (preset, Presets().GetCurrentPreset(), false, false);
        EXPECT_EQ (preset.getChildWithName ("cables").getNumChildren(), count);
        return preset;
    }

    /** The cables a save of the host's thread writes into the plug-in state's preset part. */
    int SavedCables()
    {
        juce::ValueTree cables ("cables");
        Mgr().SaveCables (cables);
        return cables.getNumChildren();
    }
};
}

TEST_F (CableStateThreads, HostSavesDuringPresetLoadsReadAWholeCableList)
{
    const int counts[] = { 2, 5 };
    const juce::ValueTree presets[] = { PresetWithCables (counts[0]), PresetWithCables (counts[1]) };
    ASSERT_TRUE (Presets().LoadPreset (presets[0], false));

    // The cable part of the host's save (getStateInformation writes it this way; the rest of the
    // state is not this test's). Between the two patches a load may have removed some of the old
    // cables or made only some of the new ones; anything else is a list read while it changed.
    const auto outcome = HostSaveRace::LoadInTurnWhileAHostSaves (Presets(), presets, [&] { return SavedCables() <= counts[1]; });
    const int lastLoaded = outcome.lastLoaded;
    EXPECT_EQ (outcome.wrongSaves, 0);

    // Once the loads are over a host's save holds the last preset's cables.
    int lastSaved = -1;
    std::thread lastSave ([&] { lastSaved = SavedCables(); });
    lastSave.join();
    EXPECT_EQ (Mgr().GetNumCables(), counts[lastLoaded]);
    EXPECT_EQ (lastSaved, counts[lastLoaded]);
}
