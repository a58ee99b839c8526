// The bar and needle meters: level smoothing tick by tick, the strips and boxes a tick repaints,
// the needle's geometry from its skin, and levels from an engine thread.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "ControlFixture.h"
#include "DisplaySkin.h"
#include "controls/KxAnalogVUMeter.h"
#include "controls/KxVUMeter.h"

namespace KxVUMeterTests
{
using namespace ControlTest;

namespace
{
// Neither value may reach the shown level: a meter that took one in could not be smoothed back to
// a normal level.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Creates meters through the host and drives their ticks by hand, so the smoothing can be checked
// step by step without waiting for a timer.
class Meters : public ControlFixture
{
protected:
    // Must stay paired with RemoveUser in TearDown; the test framework runs the two around each
    // test of this fixture.
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    KxVUMeter& MakeBar (int width, int height)
    {
        const int id = Host().CreateVUMeter (&Record ("bar"));
        Host().SetControlSize (id, width, height);
        return *Find<KxVUMeter> (id);
    }

    // Builds a needle meter with a minimal skin: a black base picture and one needle item.
    // Applying the skin also places the needle at its start angle, so tests can rely on a known
    // first position.
    KxAnalogVUMeter& MakeNeedle (int width, int height, int startDegrees, int endDegrees)
    {
        const int id = Host().CreateAnalogVUMeter (&Record ("needle"));
        Host().SetControlSize (id, width, height);
        auto& meter = *Find<KxAnalogVUMeter> (id);
        DisplaySkin::Item needle { "needle", {}, 0, 0, {} };
        needle.properties.set ("startDegrees", startDegrees);
        needle.properties.set ("endDegrees", endDegrees);
        // The colour is hexadecimal text with alpha first, so this is opaque green and reads back
        // as 0xff00ff00.
        needle.properties.set ("color", "ff00ff00");
        needle.properties.set ("borderSize", 2);
        DisplaySkin::Apply (Panel(), Host(), meter, { DisplaySkin::Picture ("base", juce::Colours::black, width, height), { "needle", { needle } } });
        return meter;
    }
};

/** Levels set (a number) or ticks (nothing) in order, and the shown level after each tick. */
struct Step
{
    std::optional<float> set;
    float shown;
};

// A new level becomes visible at a tick, not when it is set. Rises are taken in one tick, while
// falls are spread over three.
TEST_F (Meters, TheBarRisesAtTheNextTickAndFallsInThreeEqualTicks)
{
    auto& meter = MakeBar (10, 100);
    // From 0.8 down to 0.2 the distance is 0.6, so each tick takes off 0.2: 0.6, 0.4, 0.2. Levels
    // that are not finite are dropped and the previous target stays. In the last row a fall from
    // 0.5 towards 0.2 has reached 0.4 when 0.9 arrives, which ends the fall and shows 0.9 at the
    // next tick.
    const std::vector<Step> steps = {
        { 0.2f, 0.0f }, { {}, 0.2f }, { 0.8f, 0.2f }, { {}, 0.8f },
        { 0.2f, 0.8f }, { {}, 0.6f }, { {}, 0.4f }, { {}, 0.2f }, { {}, 0.2f },
        { notANumber, 0.2f }, { infinity, 0.2f }, { {}, 0.2f },
        { 0.5f, 0.2f }, { {}, 0.5f }, { 0.2f, 0.5f }, { {}, 0.4f }, { 0.9f, 0.4f }, { {}, 0.9f },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (steps[i].set)
            meter.SetLevel (*steps[i].set);
        else
            meter.Tick();

        // Compared with a small tolerance, because thirds of a distance are not exact in float.
        EXPECT_NEAR (meter.GetShownLevel(), steps[i].shown, 1.0e-6f) << "step " << i;
    }

    // The generic value operation only counts with the widget flag.
    meter.SetValue (0.1, false, false, false);
    meter.Tick();
    EXPECT_NEAR (meter.GetShownLevel(), 0.9f, 1.0e-6f);
}

// The needle covers half of the distance per tick, up as well as down: 0, 0.5, 1 and back.
TEST_F (Meters, TheNeedleTakesTwoTicksInBothDirections)
{
    // Created without size or skin, which shows that the smoothing does not depend on either.
    const int id = Host().CreateAnalogVUMeter (&Record ("needle"));
    auto& meter = *Find<KxAnalogVUMeter> (id);
    const std::vector<Step> steps = {
        { 1.0f, 0.0f }, { {}, 0.5f }, { {}, 1.0f }, { {}, 1.0f }, { 0.0f, 1.0f }, { {}, 0.5f }, { {}, 0.0f }, { notANumber, 0.0f }, { {}, 0.0f },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        // The unforced update still advances the level although the meter is not on screen; what
        // it skips is moving the needle.
        if (steps[i].set)
            meter.SetLevel (*steps[i].set);
        else
            meter.UpdateNeedle (false);

        EXPECT_NEAR (meter.GetShownLevel(), steps[i].shown, 1.0e-6f) << "step " << i;
    }
}

// RepaintArea gets the new and the previously drawn level and returns the rows between them plus
// one spare row at the moving edge, so no line of the old bar is left behind.
TEST_F (Meters, ABarTickRepaintsTheStripBetweenTheOldAndNewRows)
{
    // At height 100, level 0.8 ends at row 20 and 0.2 at row 80. The strip starts one row earlier,
    // at 19, and is 61 high; reversed, it starts at 20 and the spare row is at the bottom. Rising
    // and falling give the same strip. 0.305 and 0.30 fall on the same row, so nothing is
    // repainted. Levels are limited to 0 to 1 first, which keeps 1.0e30 from overflowing the row
    // number.
    const struct { int width, height; float shown, drawn; bool reversed; juce::Rectangle<int> area; } cases[] = {
        { 10, 100, 0.8f, 0.2f, false, { 0, 19, 10, 61 } },
        { 10, 100, 0.2f, 0.8f, false, { 0, 19, 10, 61 } },
        { 10, 100, 0.8f, 0.2f, true, { 0, 20, 10, 61 } },
        { 10, 100, 0.305f, 0.30f, false, {} },
        { 10, 100, 1.5f, 0.0f, false, { 0, -1, 10, 101 } },
        { 10, 100, -0.5f, 0.5f, true, { 0, 0, 10, 51 } },
        { 10, 100, 1.0e30f, -1.0e30f, false, { 0, -1, 10, 101 } },
        { 7, 0, 1.0f, 0.0f, false, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxVUMeter::RepaintArea (c.width, c.height, c.shown, c.drawn, c.reversed), c.area)
            << c.shown << " from " << c.drawn << (c.reversed ? " reversed" : "");
}

TEST_F (Meters, TheBarDrawsItsSignalFromTheBottomOrFromTheTopWhenReversed)
{
    for (const bool reversed : { false, true })
    {
        auto& meter = MakeBar (4, 100);
        DisplaySkin::Item properties { "properties", {}, 0, 0, {} };
        properties.properties.set ("signalReversed", reversed);
        DisplaySkin::Apply (Panel(), Host(), meter, { DisplaySkin::Picture ("base", juce::Colours::blue, 4, 100),
                                                      DisplaySkin::Picture ("signal", juce::Colours::red, 4, 100),
                                                      { "properties", { properties } } });
        EXPECT_EQ (meter.IsReversed(), reversed);

        const struct { float level; int litRows; } cases[] = { { 0.25f, 25 }, { 1.5f, 100 }, { -0.5f, 0 } };

        for (const auto& c : cases)
        {
            meter.SetLevel (c.level);
            // Three ticks are needed because the last case falls from 1.5 to -0.5, and a fall
            // takes three. With fewer, the picture would show a level on the way.
            meter.Tick();
            meter.Tick();
            meter.Tick();
            const auto image = DisplaySkin::Render (meter);

            for (int row = 0; row < 100; ++row)
            {
                const bool lit = reversed ? row < c.litRows : row >= 100 - c.litRows;
                // One column is enough, since the pictures are plain. The assertion stops at the
                // first wrong row instead of printing up to a hundred failures.
                ASSERT_EQ (image.getPixelAt (2, row).getARGB(), lit ? 0xffff0000u : 0xff0000ffu) << c.level << " row " << row;
            }
        }
    }
}

TEST_F (Meters, TheNeedleSwingsBetweenTheSkinsAnglesAboutAPivotBelowTheMeter)
{
    auto& meter = MakeNeedle (100, 60, -45, 45);
    // The pivot is at half the width and 12 pixels below the bottom edge of the 60 pixel high
    // meter, so only part of the needle is visible.
    EXPECT_EQ (KxAnalogVUMeter::PivotFor (100, 60), (juce::Point<float> (50.0f, 72.0f)));
    EXPECT_EQ (meter.GetNeedleColour(), 0xff00ff00u);
    EXPECT_EQ (meter.GetBorderSize(), 2);
    // Skin angles count from straight up, so 90 is subtracted: -45 becomes -135. The factor is
    // 3.14 / 180 rather than pi / 180, giving about -2.3550 instead of -2.3562, a difference this
    // comparison would notice.
    EXPECT_FLOAT_EQ (meter.GetStartAngle(), -135.0f * 0.017444445f);

    // The needle is 60 long. At the start angle the tip lies about 42.4 to the left of and 42.5
    // above the pivot (50, 72), near (7.6, 29.5), and the fractions are cut off to give (7, 29).
    const struct { float level; juce::Point<float> tip; } cases[] = {
        { 0.0f, { 7.0f, 29.0f } }, { 0.5f, { 50.0f, 12.0f } }, { 1.0f, { 92.0f, 29.0f } },
    };

    for (const auto& c : cases)
    {
        const float angle = meter.GetStartAngle() + (meter.GetEndAngle() - meter.GetStartAngle()) * c.level;
        EXPECT_EQ (KxAnalogVUMeter::TipFor (angle, 100, 60), c.tip) << c.level;
    }

    EXPECT_EQ (meter.GetTip(), (juce::Point<float> (7.0f, 29.0f)));   // placed when the skin loaded
}

TEST_F (Meters, ANeedleMoveRepaintsBothNeedlesBoxesGrownByTwoPixels)
{
    // Each box spans pivot and tip: from (7, 29) to (50, 72) is 43 by 43. An upright needle gives
    // a box of width 0, which a rectangle treats as empty.
    const struct { juce::Point<float> from, to; juce::Rectangle<int> oldBox, newBox; } cases[] = {
        { { 7, 29 }, { 50, 12 }, { 7, 29, 43, 43 }, { 50, 12, 0, 60 } },
        { { 50, 12 }, { 92, 29 }, { 50, 12, 0, 60 }, { 50, 29, 42, 43 } },
    };

    for (const auto& c : cases)
    {
        const juce::Point<float> pivot (50.0f, 72.0f);
        EXPECT_EQ (KxAnalogVUMeter::NeedleBox (pivot, c.from), c.oldBox);
        EXPECT_EQ (KxAnalogVUMeter::NeedleBox (pivot, c.to), c.newBox);
    }

    // Through a forced update: level 0 to 1 (two ticks) from a needle pointing up-left.
    auto& meter = MakeNeedle (100, 60, -45, 45);
    meter.SetLevel (1.0f);
    // The returned area joins the old and new boxes and grows the result. An empty box adds
    // nothing to a union, so only the left needle's box counts here.
    EXPECT_EQ (meter.UpdateNeedle (true), juce::Rectangle<int> (7, 29, 43, 43).expanded (2));   // the vertical needle's box is empty
    // Now the upright needle is the old one, so the area comes from the right needle alone.
    EXPECT_EQ (meter.UpdateNeedle (true), juce::Rectangle<int> (50, 29, 42, 43).expanded (2));
    EXPECT_EQ (meter.UpdateNeedle (true), juce::Rectangle<int>());                               // nothing moved
    // Not showing: an unforced update moves nothing.
    meter.SetLevel (0.0f);
    EXPECT_EQ (meter.UpdateNeedle (false), juce::Rectangle<int>());
}

// A value set from another thread passes through two stages: the queue's tick hands it to the
// meter, and the meter's own tick then shows it.
TEST_F (Meters, LevelsFromAnEngineThreadArriveAtTheQueuesTick)
{
    auto& bar = MakeBar (10, 100);
    const int id = bar.GetControlId();
    GuiTest::OnOtherThread ([&] { Host().SetControlValue (id, 0.7, false); });
    // This tick comes before the queue's, so the level has to be exactly 0 still.
    bar.Tick();
    EXPECT_EQ (bar.GetShownLevel(), 0.0f);

    // Delivers the queued value. The order matters: a meter tick before this one would still find
    // the old target.
    GuiTest::Tick();
    bar.Tick();
    EXPECT_NEAR (bar.GetShownLevel(), 0.7f, 1.0e-6f);
}
}
}
