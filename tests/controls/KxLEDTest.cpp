// The LED: values, the images a value shows, flash and blink arithmetic on a clock the test sets
// (the timer is ticked by hand), and the drawn look's fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ControlFixture.h"
#include "DisplaySkin.h"
#include "controls/KxLED.h"

using namespace ControlTest;

namespace
{
/** An LED on the test's clock. */
class ClockedLED : public KxLED
{
public:
    using KxLED::KxLED;
    // The clock stands still until a test writes to it, so the expected switch times can be worked
    // out by hand.
    juce::uint32 now = 0;

protected:
    juce::uint32 Now() const override { return now; }
};

class LEDs : public ControlFixture
{
protected:
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    /** Ticks timer 1 at that time; returns the value after it. */
    static double TickAt (ClockedLED& led, juce::uint32 now)
    {
        // The time has to be in place before the tick, because the tick compares it with the next
        // switch time to decide whether the light changes.
        led.now = now;
        led.timerCallback (KxLED::blinkTimer);
        return led.GetValue();
    }

    // Constructed directly rather than by Host().CreateLED, because the tests need the subclass
    // whose clock they can set.
    ClockedLED led { &core };
};

TEST_F (LEDs, ValuesAreClampedAndOnlyNonZeroValuesBecomeTheOnValue)
{
    // The cases run in order on one LED, so the on value carries over. 1.5 is clamped to 1.0, and
    // 0.6 becomes the on value. Then -0.2 and NaN both end as 0.0 and leave the on value at 0.6,
    // until 0.3 replaces it.
    const struct { double set; double value; double onValue; } cases[] = {
        { 1.5, 1.0, 1.0 }, { 0.6, 0.6, 0.6 }, { -0.2, 0.0, 0.6 }, { std::numeric_limits<double>::quiet_NaN(), 0.0, 0.6 }, { 0.3, 0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        led.SetValue (c.set, true, false, false);
        EXPECT_EQ (led.GetValue(), c.value) << c.set;
        EXPECT_EQ (led.GetOnValue(), c.onValue) << c.set;
    }
}

TEST_F (LEDs, TheImageShownFollowsTheStepCountAndTheValue)
{
    // With n step images there are n + 2 pictures, and the value range is cut into that many equal
    // parts. For three steps, 0.79 * 5 = 3.95 gives picture 3, 0.8 gives 4, and 1.0 is held at 4,
    // the last one. Without steps only the exact ends have a picture; -1 stands for a value in
    // between.
    const struct { int steps; double value; int shown; } cases[] = {
        { 3, 0.0, 0 }, { 3, 0.19, 0 }, { 3, 0.2, 1 }, { 3, 0.4, 2 }, { 3, 0.79, 3 }, { 3, 0.8, 4 }, { 3, 1.0, 4 },
        { 1, 0.32, 0 }, { 1, 0.34, 1 }, { 1, 0.67, 2 },
        { 0, 0.0, 0 }, { 0, 1.0, 1 }, { 0, 0.25, -1 }, { 0, 0.999, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxLED::ShownImageFor (c.steps, c.value), c.shown) << c.steps << " " << c.value;
}

TEST_F (LEDs, ASkinLoadsOnOffAndTheStepSectionsThatExist)
{
    auto& record = Record ("lamp");
    const int id = Host().CreateLED (&record);
    auto* skinned = Find<KxLED> (id);
    ASSERT_NE (skinned, nullptr);
    EXPECT_TRUE (skinned->IsDrawnLook());
    // The LED gets the pictures' own size, so the pixel read at (4, 4) lies in the middle of a
    // plain colour.
    Host().SetControlSize (id, 8, 8);

    DisplaySkin::Apply (Panel(), Host(), *skinned, {
        DisplaySkin::Picture ("led", juce::Colours::red, 8, 8), DisplaySkin::Picture ("ledOff", juce::Colours::black, 8, 8),
        DisplaySkin::Picture ("led_1", juce::Colours::blue, 8, 8), DisplaySkin::Picture ("led_2", juce::Colours::green, 8, 8),
        DisplaySkin::Picture ("led_3", juce::Colours::white, 8, 8) });

    EXPECT_FALSE (skinned->IsDrawnLook());
    EXPECT_EQ (skinned->GetStepCount(), 3u);

    // Three steps make five pictures, in the order off, led_1, led_2, led_3, on. 0.4 * 5 = 2
    // therefore picks led_2, whose green is 0xff008000.
    const struct { double value; juce::uint32 centre; } cases[] = {
        { 0.0, 0xff000000 }, { 0.2, 0xff0000ff }, { 0.4, 0xff008000 }, { 0.79, 0xffffffff }, { 1.0, 0xffff0000 },
    };

    for (const auto& c : cases)
    {
        Host().SetControlValue (id, c.value, false);
        EXPECT_EQ (DisplaySkin::Render (*skinned).getPixelAt (4, 4).getARGB(), c.centre) << c.value;
    }
}

TEST_F (LEDs, ABlinkLinesItsOnPhasesUpWithThePeriodAndLastsAtLeastAHundredMilliseconds)
{
    // The start is rounded down to a multiple of the period: 10230 belongs to the period from
    // 10000. The first switch is therefore 10000 + 50, already past, and the next period starts at
    // 10500. The LED is lit at once all the same.
    led.now = 10230;
    led.Blink (500, 50);
    EXPECT_EQ (led.GetNextSwitch(), 10050u);
    EXPECT_EQ (led.GetNextPeriodStart(), 10500u);
    EXPECT_EQ (led.GetValue(), 1.0);
    EXPECT_TRUE (led.isTimerRunning (KxLED::blinkTimer));
    EXPECT_EQ (led.getTimerInterval (KxLED::blinkTimer), KxLED::blinkTickMs);

    // A switch happens when the clock reaches its time, not only beyond it: at 10600 the light is
    // already off. Going off moves the next switch to the start of the next period; going on sets
    // it at least 100 ms ahead, here 10500 + 100.
    const struct { juce::uint32 now; double value; juce::uint32 nextSwitch; juce::uint32 nextPeriodStart; } ticks[] = {
        { 10230, 0.0, 10500, 10500 },   // the first switch lay in the past
        { 10499, 0.0, 10500, 10500 },
        { 10500, 1.0, 10600, 11000 },   // 50 ms asked for, 100 given
        { 10599, 1.0, 10600, 11000 },
        { 10600, 0.0, 11000, 11000 },
        { 11000, 1.0, 11100, 11500 },
    };

    for (const auto& t : ticks)
    {
        EXPECT_EQ (TickAt (led, t.now), t.value) << t.now;
        EXPECT_EQ (led.GetNextSwitch(), t.nextSwitch) << t.now;
        EXPECT_EQ (led.GetNextPeriodStart(), t.nextPeriodStart) << t.now;
    }

    EXPECT_TRUE (led.isTimerRunning (KxLED::blinkTimer));
}

TEST_F (LEDs, BlinkArgumentsAreCheckedAndTheOnTimeKeptBelowThePeriod)
{
    // An on-time as long as the period or longer is cut to the period less one, so 1500 of 1000
    // becomes 999 and 5 of 1 becomes 0. A period or on-time of zero or less starts no timer and
    // leaves the LED dark.
    const struct { int period, onTime; bool runs; int keptOnTime; } cases[] = {
        { 1000, 1500, true, 999 }, { 1, 5, true, 0 }, { 400, 300, true, 300 },
        { 0, 5, false, 0 }, { 100, 0, false, 0 }, { -5, 10, false, 0 },
    };

    for (const auto& c : cases)
    {
        ClockedLED fresh (&core);
        fresh.now = 5000;
        fresh.Blink (c.period, c.onTime);
        EXPECT_EQ (fresh.isTimerRunning (KxLED::blinkTimer), c.runs) << c.period << " " << c.onTime;

        if (c.runs)
            EXPECT_EQ (fresh.GetOnTime(), c.keptOnTime);
        else
            EXPECT_EQ (fresh.GetValue(), 0.0);

        fresh.stopTimer (KxLED::blinkTimer);
    }

    // Period 1, on-time 0: every on phase still lasts 100 ms.
    led.now = 5000;
    // The kept on-time is 0, so the first switch is due at 5000 itself and the tick there turns
    // the light off. The period start at 5001 turns it on until 5101, and the period starts that
    // pass meanwhile do not cut that phase short.
    led.Blink (1, 5);
    EXPECT_EQ (TickAt (led, 5000), 0.0);
    EXPECT_EQ (TickAt (led, 5001), 1.0);
    EXPECT_EQ (led.GetNextSwitch(), 5101u);
    EXPECT_EQ (TickAt (led, 5100), 1.0);
    EXPECT_EQ (TickAt (led, 5101), 0.0);
}

TEST_F (LEDs, AFlashEndsABlinkLightsAtTheOnValueAndGoesOutWithItsTimerAtTheFirstTickAfterItsEnd)
{
    // Setting 0.6 stores the on value, and setting 0.0 darkens the LED without losing it. The
    // flash must then light at 0.6 rather than at full.
    led.SetValue (0.6, true, false, false);
    led.SetValue (0.0, true, false, false);
    led.now = 2000;
    led.Blink (500, 200);
    led.now = 2100;
    // The flash ends at 2100 + 30 = 2130. Its length also becomes the period and the timer
    // interval, in place of the blink's settings.
    led.Flash (30);

    EXPECT_EQ (led.GetValue(), 0.6);
    EXPECT_EQ (led.GetOnTime(), 30);
    EXPECT_EQ (led.GetPeriod(), 30);
    EXPECT_EQ (led.getTimerInterval (KxLED::blinkTimer), 30);
    EXPECT_EQ (TickAt (led, 2129), 0.6);
    EXPECT_TRUE (led.isTimerRunning (KxLED::blinkTimer));
    EXPECT_EQ (TickAt (led, 2131), 0.0);
    EXPECT_FALSE (led.isTimerRunning (KxLED::blinkTimer));

    // StopBlink also ends a flash before its time: the light and the timer go off without another
    // tick.
    led.Flash (30);
    led.StopBlink();
    EXPECT_EQ (led.GetValue(), 0.0);
    EXPECT_FALSE (led.isTimerRunning (KxLED::blinkTimer));
}

TEST_F (LEDs, TheDrawnLookFollowsTheLEDsSize)
{
    EXPECT_FLOAT_EQ (led.GetBorder(), 0.1f);
    // A resize must rebuild the border and both gradients. For 20 by 10 the lit gradient starts at
    // the centre (10, 5) and ends at the corner (0, 0).
    led.setSize (20, 10);
    EXPECT_FLOAT_EQ (led.GetBorder(), 3.0f);
    ASSERT_NE (led.GetOnGradient(), nullptr);
    EXPECT_EQ (led.GetOnGradient()->point1, (juce::Point<float> (10.0f, 5.0f)));
    EXPECT_EQ (led.GetOnGradient()->point2, (juce::Point<float> (0.0f, 0.0f)));
    EXPECT_TRUE (led.GetOffGradient()->isRadial);

    // Red at the outer stop: full saturation, brightness 0.44; the unlit fill ends black.
    const auto outer = led.GetOnGradient()->getColour (led.GetOnGradient()->getNumColours() - 1);
    // The tolerance covers colours kept in 8 bits per channel: 0.44 * 255 = 112.2 is held as 112.
    EXPECT_NEAR (outer.getBrightness(), 0.44f, 0.01f);
    EXPECT_NEAR (outer.getSaturation(), 1.0f, 0.01f);
    EXPECT_EQ (led.GetOffGradient()->getColour (led.GetOffGradient()->getNumColours() - 1).getARGB(), 0xff000000u);

    // A new colour changes the gradient's hue but must keep its geometry, so the centre is checked
    // again.
    led.SetColour (0xff00ff00);
    EXPECT_NEAR (led.GetOnGradient()->getColour (0).getHue(), juce::Colour (0xff00ff00).getHue(), 0.01f);
    EXPECT_EQ (led.GetOnGradient()->point1, (juce::Point<float> (10.0f, 5.0f)));
}

TEST_F (LEDs, ImagesFromMemoryReplaceTheDrawnLookAndSizeTheLED)
{
    const auto off = GuiTest::SolidPng (12, 6, juce::Colours::black);
    const auto on = GuiTest::SolidPng (12, 6, juce::Colours::yellow);
    led.SetImages (static_cast<const char*> (off.getData()), (int) off.getSize(), static_cast<const char*> (on.getData()), (int) on.getSize());

    EXPECT_FALSE (led.IsDrawnLook());
    EXPECT_EQ (led.getWidth(), 12);
    EXPECT_EQ (led.getHeight(), 6);
    led.SetValue (1.0, true, false, false);
    EXPECT_EQ (DisplaySkin::Render (led).getPixelAt (6, 3).getARGB(), 0xffffff00u);
    led.SetValue (0.0, true, false, false);
    EXPECT_EQ (DisplaySkin::Render (led).getPixelAt (6, 3).getARGB(), 0xff000000u);

    // Between off and on without step images the two cross-fade: the on picture grows with the
    // value.
    int previous = -1;

    // Yellow has full red and no blue, and black has neither, so the red channel tells how much of
    // the on picture shows. At 0.5 only the growth is checked, since the result lies about the
    // middle, where rounding could fall on either side of 128.
    for (const double v : { 0.25, 0.5, 0.75 })
    {
        led.SetValue (v, true, false, false);
        const auto centre = DisplaySkin::Render (led).getPixelAt (6, 3);
        EXPECT_GT ((int) centre.getRed(), previous) << v;
        EXPECT_EQ (centre.getBlue(), 0) << v;
        previous = centre.getRed();

        if (v < 0.5)
        {
            EXPECT_LT (centre.getRed(), 128) << "mostly off at " << v;
        }
        else if (v > 0.5)
        {
            EXPECT_GT (centre.getRed(), 128) << "mostly on at " << v;
        }
    }

    // A missing block is skipped, not read.
    led.SetImages (nullptr, 10, static_cast<const char*> (on.getData()), 0);
    // One block has a size but no data, the other has data but size 0. The pictures loaded earlier
    // keep the drawn look off.
    EXPECT_FALSE (led.IsDrawnLook());
}
}
