/*
 * Draws a retro landscape from four SVG drawings and a computed line grid, and animates it from
 * one timer. Start and SetMoving each set a flag and start that timer once the artwork exists;
 * each tick turns the flags into phase, grid factor, star transform and opacity, which paint
 * reads.
 */
#include "EightiesAnimation.h"

#include <cmath>
#include <cstring>

#include "CheckedSvg.h"
#include "EightiesAnimationArtwork.h"

namespace
{
std::unique_ptr<juce::Drawable> FromSvg (const char* svg)
{
    return CheckedSvg::DrawableFromText (juce::String::fromUTF8 (svg, (int) std::strlen (svg)));
}
}

EightiesAnimation::EightiesAnimation() = default;

EightiesAnimation::~EightiesAnimation()
{
    stopTimer (timerId);
    emblem.reset();
    stars.reset();
    ground.reset();
    background.reset();
}

bool EightiesAnimation::LoadArtwork()
{
    background = FromSvg (EightiesAnimationArtwork::sky);
    ground = FromSvg (EightiesAnimationArtwork::ground);
    stars = FromSvg (EightiesAnimationArtwork::stars);
    emblem = FromSvg (EightiesAnimationArtwork::emblem);

    // One failed drawing leaves this false, so the next Start or SetMoving (true) loads them
    // again; paint checks each pointer for itself.
    artworkLoaded = background != nullptr && ground != nullptr && stars != nullptr && emblem != nullptr;
    return artworkLoaded;
}

void EightiesAnimation::Start()
{
    started = true;

    if (! artworkLoaded && ! LoadArtwork())
        return;

    startTimer (timerId, interval);
}

void EightiesAnimation::SetMoving (bool shouldMove)
{
    moving = shouldMove;

    if (moving)
    {
        if (! artworkLoaded && ! LoadArtwork())
            return;

        startTimer (timerId, interval);
    }
    else if (! started)
    {
        stopTimer (timerId);
    }
}

void EightiesAnimation::timerCallback (int id)
{
    if (id != timerId)
        return;

    if (moving)
    {
        gridFactor += 0.05f;

        // The factor climbs from 1.05 to 1.25 over five ticks and the sixth puts it back to 1.0,
        // so the grid pulses every 360 ms.
        if (++gridCounter > 5)
        {
            gridFactor = 1.0f;
            gridCounter = 0;
        }

        phase += 0.03f;
    }
    else if (started)
    {
        phase += 0.03f;
    }

    starsTransform = {};

    if (stars != nullptr)
    {
        const auto starsArea = stars->getDrawableBounds();

        if (moving)
            starsTransform = juce::AffineTransform::rotation (phase * 0.5f, starsArea.getWidth() * 0.5f, starsArea.getHeight() * 0.5f);

        // Stretched in width only, after the turn; a drawing without width would divide by zero.
        if (starsArea.getWidth() > 0.0f)
            starsTransform = starsTransform.scaled ((float) getWidth() / starsArea.getWidth(), 1.0f);
    }

    // At 0.03 a tick the brightness repeats after about 105 ticks, some 6.3 seconds, and does not
    // fall below 0.2.
    if (started)
        starsOpacity = juce::jlimit (0.2f, 1.0f, std::abs (std::sin (phase)));

    repaint();
}

void EightiesAnimation::paint (juce::Graphics& g)
{
    if (ground == nullptr)
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto horizon = height / 2.0f;
    const auto stretch = juce::RectanglePlacement::stretchToFit;

    if (background != nullptr)
        background->drawWithin (g, { 0.0f, 0.0f, width, height }, stretch, 1.0f);

    ground->drawWithin (g, { 0.0f, horizon, width, juce::jmax (0.0f, height - horizon) }, stretch, 1.0f);

    if (stars != nullptr)
    {
        // The turning stars would reach below the horizon; the saved state lifts the clip again
        // before the grid is drawn.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (0.0f, 0.0f, width, horizon).toNearestInt());
        stars->draw (g, starsOpacity, starsTransform);
    }

    // The lines crowd at the horizon and spread towards the bottom, darker red to red.
    if (height > horizon)
    {
        const juce::Colour nearHorizon (0xff8b0000), nearViewer (0xffff0000);
        float y = horizon;
        int i = 0;

        do
        {
            // The gaps grow by 1.5 pixels a line: with a factor of 1 the lines lie 0, 1.5, 4.5, 9
            // and 15 pixels below the horizon.
            if (i > 0)
                y += (float) i * 1.5f * gridFactor;

            g.setColour (nearHorizon.interpolatedWith (nearViewer, (y - horizon) / horizon));

            if (width > 0.0f)
                g.fillRect (0, (int) y, (int) width, 1);

            ++i;
        }
        while (y < height);
    }

    if (emblem != nullptr)
        emblem->drawWithin (g, { width / 2.0f - 144.0f, horizon - 187.0f, 288.0f, 207.0f }, stretch, 1.0f);
}
