// MPE assignments configure the engine's control record, and per-channel values reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gui/GuiTestControls.h"
#include "KxHost.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "midi/MPEAssignmentManager.h"

using namespace GuiTest;

namespace
{
/** An engine record with the 16 per-channel values the engine provides. */
struct MpeRecord : public FakeModuleControl
{
    MpeRecord() { mpeChannelValues = values; }

    double values[16] {};
};

class MpeLink : public ::testing::Test
{
protected:
    MpeLink() { core.CreateHost (9); }

    TestControl& AddControl (MpeRecord& record)
    {
        controls.push_back (std::make_unique<TestControl> (&core));
        controls.back()->moduleControl = &record;
        core.guiManager->GetContainer()->RegisterControl (controls.back().get());
        return *controls.back();
    }

    MPEAssignmentManager& Manager() { return *core.mpeManager; }

    static bool AllMarked (const MpeRecord& record, juce::uint16 marker)
    {
        return std::all_of (std::begin (record.mpeChannelChanged), std::end (record.mpeChannelChanged),
                            [marker] (juce::uint16 m) { return m == marker; });
    }

    KxCore core { nullptr };
    std::vector<std::unique_ptr<TestControl>> controls;
};
}

TEST_F (MpeLink, AnAssignmentConfiguresTheRecordAndMarksEveryChannel)
{
    MpeRecord record;
    auto& control = AddControl (record);

    Manager().AssignControl (control, 1, 0, 1);

    EXPECT_TRUE (record.mpeAssigned);
    EXPECT_TRUE (record.mpeAbsolute);
    EXPECT_EQ (record.mpeMax, 1.0);
    EXPECT_EQ (record.mpeAmount, 1.0);
    EXPECT_TRUE (AllMarked (record, 1)) << "all 16 channels, the last one too";

    Manager().RemoveAssignment (control);
    EXPECT_FALSE (record.mpeAssigned);
    EXPECT_FALSE (control.HasMPEAssignment());
}

TEST_F (MpeLink, ChannelValuesAreClampedMarkedAndBounded)
{
    MpeRecord record;
    auto& control = AddControl (record);
    Manager().AssignControl (control, 0, 0, 0);
    std::fill (std::begin (record.mpeChannelChanged), std::end (record.mpeChannelChanged), (juce::uint16) 0);

    struct Case { int channel; double value; bool mark, clear; double stored; juce::uint16 marker; };
    const Case cases[] = {
        { 15, 3.0, false, false, 1.0, 1 },    // clamped
        { 15, 1.0, false, false, 1.0, 0 },    // same value, no mark: untouched
        { 15, 1.0, true, false, 1.0, 2 },     // forced
        { 3, -0.5, false, false, -0.5, 1 },
        { 3, 0.7, false, true, 0.0, 0 },      // cleared, no marker
    };

    for (const auto& c : cases)
    {
        record.mpeChannelChanged[c.channel] = 0;
        control.SetMPEChannelValue (c.channel, c.value, c.mark, c.clear);
        EXPECT_EQ (record.values[c.channel], c.stored) << c.channel << " " << c.value;
        EXPECT_EQ (record.mpeChannelChanged[c.channel], c.marker) << c.channel << " " << c.value;
    }

    const double before[16] = {};
    std::copy (std::begin (record.values), std::end (record.values), const_cast<double*> (before));

    for (int outside : { -1, 16 })
        control.SetMPEChannelValue (outside, 0.5, true, false);

    EXPECT_TRUE (std::equal (std::begin (record.values), std::end (record.values), before));
}

TEST_F (MpeLink, TheEnginesValuesReachTheControlsOfTheirDimension)
{
    MpeRecord pitchRecord, pressureRecord, absoluteRecord;
    auto& pitch = AddControl (pitchRecord);
    auto& pressure = AddControl (pressureRecord);
    auto& absolute = AddControl (absoluteRecord);
    Manager().AssignControl (pitch, 0, 0, 0);
    Manager().AssignControl (pressure, 2, 0, 0);
    Manager().AssignControl (absolute, 2, 0, 1);

    OnOtherThread ([&] { core.host->SetMPEValue (2, 5, 0.25, 0.75, false); });

    EXPECT_EQ (pitchRecord.values[5], 0.0);
    EXPECT_EQ (pressureRecord.values[5], 0.25);
    EXPECT_EQ (absoluteRecord.values[5], 0.75) << "absolute assignments take the alternative value";

    core.host->SetMPEValue (3, 5, 0.0, 0.0, false);
    EXPECT_EQ (pressureRecord.values[5], 0.0);
    EXPECT_EQ (absoluteRecord.values[5], 0.0);

    // A deleted control is simply not found.
    controls.erase (controls.begin() + 1);
    core.host->SetMPEValue (2, 6, 0.5, 0.5, false);
    EXPECT_EQ (absoluteRecord.values[6], 0.5);
}
