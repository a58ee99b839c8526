// The demo engine's LFO multiple: a platter it fills with sub-jacks, grows and shrinks through the
// engine's own record, and whose sub-jacks carry the LFO like "lfo out".
#include <gtest/gtest.h>

#include "DemoEngineProbe.h"
#include "DemoPlatterProbe.h"
#include "KxHost.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/Cable.h"
#include "controls/CableMgr.h"
#include "controls/KxJack.h"
#include "controls/KxMultiJack.h"
#include "controls/PlatterLayout.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/PluginPropertiesFile.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace
{
class DemoEnginePlatter : public TestSupport::EngineTest
{
protected:
    void TearDown() override
    {
        Mgr().RemoveAllCables();

        for (const int id : partnerIds)
            KxComponent::Destroy (Mgr().FindJack (id));

        PluginPropertiesFile::GetDefaultPath().deleteFile();
        EngineTest::TearDown();
    }

    KxCore& Core() { return *processor->GetCore(); }
    KxModule& Module() { return *Core().module; }
    CableMgr& Mgr() { return *GetCableMgr (&Core()); }

    DemoPlatterProbe::State State()
    {
        DemoPlatterProbe::State state {};
        EXPECT_EQ (Module().Dispatch (nullptr, DemoPlatterProbe::readPlatter, 0.0, 0, 0, 0, &state), 1);
        return state;
    }

    KxMultiJack* Platter()
    {
        auto* panel = Core().guiManager->GetContainer();
        return dynamic_cast<KxMultiJack*> (panel->FindControlById (State().platterId).get());
    }

    /** An input jack of the test's own, as another engine part would place it. */
    KxJack& Partner (int x, int y)
    {
        auto& record = partnerRecords.emplace_back();
        const int id = Core().host->CreateJack (&record, 0);
        partnerIds.push_back (id);
        auto* jack = Mgr().FindJack (id);
        jack->setBounds (x, y, 32, 32);
        return *jack;
    }

    struct PartnerRecord final : KxJackModuleControl {};
    std::deque<PartnerRecord> partnerRecords;
    std::vector<int> partnerIds;
};

TEST_F (DemoEnginePlatter, ThePlatterIsFilledWithTheEnginesSubJacks)
{
    const auto state = State();
    ASSERT_NE (state.platterId, 0);
    auto* platter = Platter();
    ASSERT_NE (platter, nullptr);
    EXPECT_EQ (platter->moduleControl, state.control);
    EXPECT_EQ (platter->GetJackType(), DemoPlatterProbe::jackType);
    EXPECT_TRUE (platter->HasSkin());
    ASSERT_EQ (state.jackCount, DemoPlatterProbe::initialJacks);
    ASSERT_EQ (platter->GetNumJacks(), DemoPlatterProbe::initialJacks);

    for (int i = 0; i < state.jackCount; ++i)
    {
        auto* jack = platter->GetJackById (state.jackIds[i]);
        ASSERT_NE (jack, nullptr);
        EXPECT_EQ (jack->getParentComponent(), platter);
        EXPECT_EQ (jack->getWidth(), DemoPlatterProbe::size);
        EXPECT_FALSE (jack->isVisible());
    }

    EXPECT_EQ (state.added, 0);
}

TEST_F (DemoEnginePlatter, TheEngineGrowsAndShrinksThePlatter)
{
    auto* platter = Platter();
    ASSERT_NE (platter, nullptr);
    std::vector<Cable*> cables;

    for (int i = 0; i < DemoPlatterProbe::initialJacks; ++i)
    {
        auto* sub = platter->GetFreeJack();
        ASSERT_NE (sub, nullptr);
        auto& partner = Partner (300 + 40 * i, 200);
        cables.push_back (Mgr().ConnectJacks (sub->GetControlId(), partner.GetControlId(), false, nullptr));
    }

    auto state = State();
    EXPECT_EQ (platter->GetNumJacks(), 7) << "all busy: the engine made one more";
    EXPECT_EQ (state.added, 1);
    EXPECT_EQ (state.jackCount, 7);
    EXPECT_NE (platter->GetJackById (state.jackIds[6]), nullptr);

    const int before = Mgr().GetNumJacks();
    Mgr().DeleteCable (cables.front()->GetControlId(), false);
    state = State();
    EXPECT_EQ (platter->GetNumJacks(), 6) << "two free: the freed one goes back";
    EXPECT_EQ (state.removed, 1);
    EXPECT_EQ (state.jackCount, 6);
    EXPECT_EQ (Mgr().GetNumJacks(), before - 1) << "the engine dropped its record: the cable layer lets the jack go at once";

    // The host deletes the given-back jack itself, later.
    EXPECT_EQ (platter->GetNumPendingDeletes(), 1);
    platter->timerCallback (KxMultiJack::deleteTimer);
    EXPECT_EQ (platter->GetNumPendingDeletes(), 0);
    EXPECT_EQ (Mgr().GetNumJacks(), before - 1);
}

TEST_F (DemoEnginePlatter, ASubJackCarriesTheLfoIntoTheVibratoInput)
{
    using namespace DemoEngineProbe;
    JackState jacks {};
    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    auto* platter = Platter();
    ASSERT_NE (platter, nullptr);
    auto* cable = Mgr().ConnectJacks (platter->GetJack (3)->GetControlId(), jacks.ids[vibratoInJack], false, nullptr);
    ASSERT_NE (cable, nullptr);

    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    EXPECT_TRUE (jacks.vibrato);

    // Opened, the sub-jack faces its cable's far end, up and right of the platter: the first
    // slot within a step of that direction is the rightmost one.
    Mgr().GetCableSettings().platterAnimations = false;
    platter->Open (false);
    EXPECT_EQ (platter->getWidth(), 3 * DemoPlatterProbe::size);
    EXPECT_EQ (platter->GetJack (3)->getPosition(),
               PlatterLayout::SlotPosition (0, 6, platter->getWidth(), platter->getHeight(), DemoPlatterProbe::size / 2));
    EXPECT_TRUE (platter->GetJack (3)->isVisible());
    platter->Close();
    Mgr().GetCableSettings().platterAnimations = true;

    Mgr().DeleteCable (cable->GetControlId(), false);
    ASSERT_EQ (Module().Dispatch (nullptr, readJacks, 0.0, 0, 0, 0, &jacks), 1);
    EXPECT_FALSE (jacks.vibrato);
}
}
