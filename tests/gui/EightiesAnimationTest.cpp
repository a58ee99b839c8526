// The start-up decoration: its grid below the horizon, the twinkling stars and its timer.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/EightiesAnimation.h"

namespace
{
juce::Image Render (EightiesAnimation& animation, int width, int height, int canvasHeight)
{
    // The component's height and the canvas height are separate, so a component of height 0 still
    // has a canvas to draw on. Calling paint directly also skips the clipping to the component's
    // bounds, so stray drawing becomes visible.
    animation.setSize (width, height);
    juce::Image canvas (juce::Image::ARGB, width, canvasHeight, true);
    juce::Graphics g (canvas);
    animation.paint (g);
    return canvas;
}

juce::Colour GridColour (float y, float horizon)
{
    return juce::Colour (0xff8b0000).interpolatedWith (juce::Colour (0xffff0000), (y - horizon) / horizon);
}

void Tick (EightiesAnimation& animation, int ticks)
{
    // Calls the callback directly, so the result depends on the number of ticks and not on real
    // time.
    for (int i = 0; i < ticks; ++i)
        animation.timerCallback (EightiesAnimation::timerId);
}
}

TEST (EightiesAnimation, GridLinesCrowdAtTheHorizonAndRedden)
{
    EightiesAnimation animation;
    ASSERT_TRUE (animation.LoadArtwork());
    const auto picture = Render (animation, 784, 468, 468);
    constexpr int x = 10;   // left of the emblem, below the stars

    struct Row { int row; float y; };
    const Row lines[] = { { 234, 234.0f }, { 235, 235.5f }, { 238, 238.5f }, { 243, 243.0f }, { 463, 463.5f } };

    for (const auto& line : lines)
        EXPECT_EQ (picture.getPixelAt (x, line.row), GridColour (line.y, 234.0f)) << "row " << line.row;

    EXPECT_EQ (picture.getPixelAt (x, 234), juce::Colour (0xff8b0000)) << "dark red at the horizon";
    EXPECT_GE (picture.getPixelAt (x, 463).getRed(), 0xf8) << "red near the bottom";

    for (int row : { 236, 237, 239, 242, 244, 467 })
    {
        const auto pixel = picture.getPixelAt (x, row);
        // Grid lines are pure red of at least 0x8b, so a pixel failing any of the three tests is
        // not one.
        EXPECT_FALSE (pixel.getRed() >= 0x8b && pixel.getGreen() == 0 && pixel.getBlue() == 0) << "no grid line on row " << row;
    }
}

TEST (EightiesAnimation, AComponentOfHeightZeroDrawsNoGridLine)
{
    EightiesAnimation animation;
    ASSERT_TRUE (animation.LoadArtwork());
    const auto picture = Render (animation, 784, 0, 40);

    // Only the emblem, whose place does not depend on the height, may show.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x : { 0, 100, 700, 783 })
            EXPECT_EQ (picture.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (EightiesAnimation, StarsTwinkleWithThePhaseAndNeverFadeBelowAFifth)
{
    EightiesAnimation animation;
    animation.setSize (784, 468);
    animation.Start();
    animation.stopTimer (EightiesAnimation::timerId);   // ticks are driven by hand

    Tick (animation, 10);
    EXPECT_NEAR (animation.GetPhase(), 0.3f, 1e-5f);
    // The phase grows by 0.03 a tick and the opacity is its sine: sin (0.3) is about 0.2955.
    EXPECT_NEAR (animation.GetStarsOpacity(), 0.2955f, 1e-3f);
    EXPECT_EQ (animation.GetGridFactor(), 1.0f) << "the grid pulses only while moving";

    Tick (animation, 95);   // phase 3.15, just past pi
    EXPECT_NEAR (animation.GetPhase(), 3.15f, 1e-4f);
    // The sine is slightly negative at 3.15, so the lower limit of 0.2 applies and can be compared
    // exactly.
    EXPECT_EQ (animation.GetStarsOpacity(), 0.2f);

    // Ticks of another timer change nothing.
    animation.timerCallback (EightiesAnimation::timerId + 1);
    EXPECT_NEAR (animation.GetPhase(), 3.15f, 1e-4f);
}

TEST (EightiesAnimation, MovingPulsesTheGridAndStoppingItKeepsAStartedTimer)
{
    EightiesAnimation animation;
    animation.setSize (784, 468);
    animation.SetMoving (true);
    EXPECT_TRUE (animation.isTimerRunning (EightiesAnimation::timerId));

    // The factor gains 0.05 a tick and returns to 1.0 after 1.25, a cycle of six ticks. The real
    // timer adds none, as no messages are pumped here.
    const float factors[] = { 1.05f, 1.10f, 1.15f, 1.20f, 1.25f, 1.0f, 1.05f };

    for (float factor : factors)
    {
        Tick (animation, 1);
        EXPECT_NEAR (animation.GetGridFactor(), factor, 1e-5f);
    }

    animation.SetMoving (false);
    EXPECT_FALSE (animation.isTimerRunning (EightiesAnimation::timerId)) << "not started: moving was all";

    // Start and SetMoving are separate reasons for the timer to run; it stops when neither is
    // left.
    animation.Start();
    animation.SetMoving (true);
    animation.SetMoving (false);
    EXPECT_TRUE (animation.isTimerRunning (EightiesAnimation::timerId)) << "a started animation keeps running";
}
