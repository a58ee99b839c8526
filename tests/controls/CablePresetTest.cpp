// Cables in a preset: written by platter name and index, rebuilt with the platters grown to hold
// them; a hostile tree loses only its own bad cables.
#include <gtest/gtest.h>

#include <limits>

#include "PlatterFixture.h"
#include "TestSupport.h"
#include "presets/PresetManager.h"

using namespace ControlTest;
using TestSupport::CapturingLogger;

namespace
{
// Saves patched cables to a value tree and rebuilds them from it. SaveCables stores each end as a
// platter name and a jack index; LoadCables finds the platters by name, adds jacks where a
// permitted index needs them, and connects the pair with the stored colour. The tests use one
// output and one input platter and compare Patch() before and after, or feed in hand-made children
// from Saved(). The last test follows the same path through the preset manager, where the cables
// are one child of the whole preset.
class CablePresets : public PlatterFixture
{
protected:
    CablePresets()
    {
        PlainSettings();
        outs = &MakePlatter (1, 100, 100);
        // Four jacks, so that a saved index of 5 lies beyond the platter.
        ins = &MakePlatter (0, 500, 300, 4);
    }

    Cable* Connect (KxJack* a, KxJack* b, juce::Colour colour)
    {
        return Mgr().ConnectJacks (a->GetControlId(), b->GetControlId(), false, &colour);
    }

    // The indices are vars so that fractions, NaN and text can be put in as well as whole numbers.
    // The child's name carries no number, so loading cannot depend on one.
    static juce::ValueTree Saved (const juce::String& name1, const juce::var& index1, const juce::String& name2,
                                  const juce::var& index2, const juce::String& colour = {})
    {
        juce::ValueTree child ("cable_x");
        child.setProperty ("mj1name", name1, nullptr);
        child.setProperty ("j1mjindex", index1, nullptr);
        child.setProperty ("mj2name", name2, nullptr);
        child.setProperty ("j2mjindex", index2, nullptr);

        if (colour.isNotEmpty())
            child.setProperty ("color", colour, nullptr);

        return child;
    }

    /** The (out index, in index, colour) of every cable, in list order. */
    std::vector<std::tuple<int, int, juce::uint32>> Patch()
    {
        std::vector<std::tuple<int, int, juce::uint32>> patch;

        for (int i = 0; i < Mgr().GetNumCables(); ++i)
        {
            auto* cable = Mgr().GetCable (i);
            auto* a = cable->GetJackA();
            auto* b = cable->GetJackB();
            // A cable may have been joined from either side. Sorting its ends by platter makes the
            // result independent of which is end A; it requires that the cable runs between these
            // two platters.
            auto* out = a->GetMultiJack() == outs ? a : b;
            auto* in = out == a ? b : a;
            patch.emplace_back (outs->IndexOfJack (out), ins->IndexOfJack (in), cable->GetBaseColour().getARGB());
        }

        return patch;
    }

    TestPlatter* outs = nullptr;
    TestPlatter* ins = nullptr;
};

TEST_F (CablePresets, SavedCablesAreNumberedByTheirPlaceAndOnlyPlatterCablesAreWritten)
{
    auto& loose = MakeJack ("loose", 0, 10, 400);
    Connect (outs->GetJack (0), ins->GetJack (2), juce::Colour (0xFFF0EB26));
    // One end is on a jack outside any platter, which has no name and index to store. The cable is
    // skipped but keeps its place in the count, so the next one is saved as cable_2.
    Connect (outs->GetJack (1), &loose, juce::Colour (0xFF00FF00));
    Connect (ins->GetJack (3), outs->GetJack (4), juce::Colour (0xFF0000FF));

    juce::ValueTree tree ("cables");
    Mgr().SaveCables (tree);

    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "cable_0");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "cable_2");

    const auto first = tree.getChild (0);
    const char* order[] = { "mj1name", "j1mjindex", "mj2name", "j2mjindex", "color" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (first.getPropertyName (i).toString(), order[i]);

    EXPECT_EQ (first["mj1name"].toString(), outs->GetName());
    EXPECT_EQ ((int) first["j2mjindex"], 2);
    EXPECT_EQ (first["color"].toString(), "fff0eb26");
    EXPECT_EQ (tree.getChild (1)["mj1name"].toString(), ins->GetName()) << "end A stays end A";
}

TEST_F (CablePresets, SaveRemoveAllAndLoadBringBackTheSamePatch)
{
    // The colours are opaque because loading a preset makes them so; another alpha would not
    // survive the round trip.
    Connect (outs->GetJack (0), ins->GetJack (2), juce::Colour (0xFF112233));
    Connect (ins->GetJack (3), outs->GetJack (4), juce::Colour (0xFF445566));
    const auto before = Patch();

    juce::ValueTree tree ("cables");
    Mgr().SaveCables (tree);
    Mgr().RemoveAllCables();
    ASSERT_EQ (Mgr().GetNumCables(), 0);

    // Through the text form a preset file holds.
    Mgr().LoadCables (juce::ValueTree::fromXml (tree.toXmlString()));
    EXPECT_EQ (Patch(), before);
}

TEST_F (CablePresets, ASavedIndexBeyondThePlatterGrowsItFirst)
{
    ASSERT_EQ (ins->GetNumJacks(), 4);
    juce::ValueTree tree ("cables");
    tree.appendChild (Saved (outs->GetName(), 0, ins->GetName(), 5), nullptr);

    Mgr().LoadCables (tree);

    // Index 5 needs six jacks, so the platter grows from 4 to exactly 6 before the cable is
    // connected.
    EXPECT_EQ (ins->GetNumJacks(), 6);
    ASSERT_EQ (Mgr().GetNumCables(), 1);
    EXPECT_EQ (std::get<1> (Patch()[0]), 5);
}

TEST_F (CablePresets, AHostileTreeLosesOnlyItsBadCablesEachWithItsLogLine)
{
    struct Case
    {
        juce::ValueTree child;
        const char* logged;
    };

    const auto out = outs->GetName(), in = ins->GetName();
    // The order matters. Output 3 is taken by the good cable to input 3, so the later one to input
    // 1 is refused. Input 0 is named by many refused cables and must still be free for output 5.
    // Indices are not rounded or clamped: 1.5, -1 and 256 are all refused.
    const Case cases[] = {
        { Saved ("nowhere", 0, in, 0), "Could not find multijack nowhere" },
        { Saved (out, 2000000000, in, 0), "refused jack index 2000000000" },
        { Saved (out, -1, in, 0), "refused jack index -1" },
        { Saved (out, 256, in, 0), "refused jack index 256" },
        { Saved (out, 1.5, in, 0), "refused jack index 1.5" },
        { Saved (out, std::numeric_limits<double>::quiet_NaN(), in, 0), "refused jack index nan" },
        { Saved (out, 1e300, in, 0), "refused jack index 1e+300" },
        { Saved (out, 0, in, -std::numeric_limits<double>::infinity()), "refused jack index -inf" },
        { Saved (out, "1e999", in, 0), "refused jack index 1e999" },
        { Saved (out, 1, out, 2), "Jacks input/outputs don't match!" },
        { Saved (out, 3, in, 3, "ff0000"), nullptr },
        { Saved (out, 3, in, 1), "Jacks already have a cable." },
        { Saved (out, 4, in, 2, "80ff0000"), nullptr },
        { Saved (out, 5, in, 0, "zz"), nullptr },
        // The text of a NaN colour, "nan", holds one hexadecimal digit.
        { Saved (out, 0, in, 1).setProperty ("color", std::numeric_limits<double>::quiet_NaN(), nullptr), nullptr },
    };

    juce::ValueTree tree ("cables");

    // A tree node can have only one parent, so copies are added and the cases stay as they are.
    for (const auto& c : cases)
        tree.appendChild (c.child.createCopy(), nullptr);

    CapturingLogger logger;
    const int outCount = outs->GetNumJacks();
    Mgr().LoadCables (tree);

    for (const auto& c : cases)
        if (c.logged != nullptr)
            EXPECT_TRUE (logger.Contains (c.logged)) << c.logged << "\n" << logger.GetLines().joinIntoString ("\n");

    // Nine is the unknown platter plus the eight refused indices. The mismatched pair and the
    // occupied jack are reported by their own messages.
    EXPECT_EQ (logger.Count ("Failed to connect cable ("), 9) << logger.GetLines().joinIntoString ("\n");
    EXPECT_EQ (outs->GetNumJacks(), outCount) << "no refused index grew the platter";

    // The good ones load; preset colours are opaque, and text without digits is black.
    const std::vector<std::tuple<int, int, juce::uint32>> expected {
        { 3, 3, 0xFFFF0000 }, { 4, 2, 0xFFFF0000 }, { 5, 0, 0xFF000000 }, { 0, 1, 0xFF00000A },
    };
    // The alpha 80 is replaced by ff, and "zz" becomes black. The plug-in state differs on both
    // points: it keeps the alpha and falls back to yellow.
    EXPECT_EQ (Patch(), expected);
}
}

namespace
{
TEST_F (CablePresets, APresetCarriesItsCablesAndANewPresetHasNone)
{
    auto& presets = *core.guiManager->GetPresetManager();
    Connect (outs->GetJack (1), ins->GetJack (0), juce::Colour (0xFF336699));
    const auto before = Patch();

    juce::ValueTree preset ("pt");
    presets.WritePresetToValueTree (preset, presets.GetCurrentPreset(), false, false);
    ASSERT_EQ (preset.getChildWithName ("cables").getNumChildren(), 1);
    // The cables child must directly follow the mpe child.
    EXPECT_EQ (preset.indexOf (preset.getChildWithName ("cables")), preset.indexOf (preset.getChildWithName ("mpe")) + 1);

    // Loading replaces whatever is patched now.
    Mgr().RemoveAllCables();
    // A different pair and colour, so this cable would show up in Patch() if loading only added to
    // what was there.
    Connect (outs->GetJack (2), ins->GetJack (3), juce::Colour (0xFF000000));
    ASSERT_TRUE (presets.LoadPreset (preset, false));
    EXPECT_EQ (Patch(), before);

    presets.NewPreset();
    EXPECT_EQ (Mgr().GetNumCables(), 0);
}
}
