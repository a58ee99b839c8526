// A host thread saving the project while the message thread loads presets that bend the demo
// engine's velocity curve: each save holds one preset's curve, whole.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "DemoEngineProbe.h"
#include "HostSaveRace.h"
#include "KxModule.h"
#include "TestSupport.h"
#include "controls/KxCurveControl.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "presets/PresetManager.h"

namespace
{
using Points = std::array<double, 4>;

class CurveStateThreads : public TestSupport::EngineTest
{
protected:
    KxCore& Core() { return *processor->GetCore(); }
    PresetManager& Presets() { return *Core().guiManager->GetPresetManager(); }

    KxCurveControl& Curve()
    {
        DemoEngineProbe::CurvePanelState state {};
        Core().module->Dispatch (nullptr, DemoEngineProbe::readCurvePanel, 0.0, 0, 0, 0, &state);
        auto* found = dynamic_cast<KxCurveControl*> (Core().guiManager->GetContainer()->FindControlById (state.curveId).get());
        EXPECT_NE (found, nullptr);
        return *found;
    }

    /** The curve's four coordinates as a save writes them. */
    Points Saved (const juce::ValueTree& tree)
    {
        const auto name = Curve().GetName();
        Points points {};
        int i = 0;

        for (const auto* suffix : { ".ctrl1.x", ".ctrl1.y", ".ctrl2.x", ".ctrl2.y" })
            points[(size_t) i++] = (double) tree.getProperty (name + suffix, -1.0);

        return points;
    }

    juce::ValueTree PresetWithCurve (const Points& p)
    {
        Curve().SetControlPoint1 ((float) p[0], (float) p[1]);
        Curve().SetControlPoint2 ((float) p[2], (float) p[3]);
        juce::ValueTree preset ("main");
        Presets().WritePresetToValueTree (preset, Presets().GetCurrentPreset(), false, false);
        EXPECT_EQ (Saved (preset.getChildWithName ("pd")), p);
        return preset;
    }
};
}

TEST_F (CurveStateThreads, HostSavesDuringPresetLoadsHoldOnePresetsWholeCurve)
{
    // Every coordinate differs between the two, so a save of half of each is told apart.
    const Points shapes[] = { { 0.25, 0.75, 0.375, 0.625 }, { 0.625, 0.125, 0.875, 0.25 } };
    const juce::ValueTree presets[] = { PresetWithCurve (shapes[0]), PresetWithCurve (shapes[1]) };
    ASSERT_TRUE (Presets().LoadPreset (presets[0], false));
    auto& curve = Curve();

    // The curve's part of the host's save (getStateInformation writes it this way; the other
    // controls are not this test's).
    const auto outcome = HostSaveRace::LoadInTurnWhileAHostSaves (Presets(), presets, [&]
    {
        juce::ValueTree pd ("pd");
        curve.SaveState (pd);
        const auto saved = Saved (pd);
        return saved == shapes[0] || saved == shapes[1];
    });
    const int lastLoaded = outcome.lastLoaded;
    EXPECT_EQ (outcome.wrongSaves, 0);

    juce::ValueTree last ("pd");
    std::thread lastSave ([&] { curve.SaveState (last); });
    lastSave.join();
    EXPECT_EQ (Saved (last), shapes[lastLoaded]);
}
