/*
 * Plays a short synthesised pluck into the engine's output and draws that output as a trace.
 * Process runs on the audio thread: it pulls the pluck from the host in blocks and writes each
 * mixed sample into a ring of atomics. Play, Tick and PaintScope run on the message thread. Play
 * raises restart and playing for the audio thread, which raises ended when the pluck is over, and
 * the next Tick then stops the sound on the host. PaintScope reads the ring back from the position
 * in scopeWrite.
 */
#include "DemoSound.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int pluckRate = 48000;
// Multiplying before dividing matters in integers: 48000 * 6 / 10 is 28800 samples, or 0.6 s,
// while 6 / 10 alone would be 0.
constexpr int pluckSamples = pluckRate * 6 / 10;

/** A plucked string: a few decaying partials of 220 Hz. */
std::vector<float> MakePluck()
{
    std::vector<float> samples (pluckSamples);

    for (int i = 0; i < pluckSamples; ++i)
    {
        const double t = (double) i / pluckRate;
        double v = 0.0;

        // Partial n starts at 1/n of the first one's level and decays at 4 + 3n per second, 7 for
        // the first and 16 for the fourth, so the tone gets duller as it fades.
        for (int partial = 1; partial <= 4; ++partial)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * partial * t) * std::exp (-t * (4.0 + 3.0 * partial)) / partial;

        samples[(size_t) i] = (float) (0.5 * v);
    }

    return samples;
}
}

DemoSound::DemoSound (KxHost& h) : host (h)
{
    // The array has no initialiser, and before C++20 a default-constructed atomic holds no defined
    // value.
    for (auto& s : scope)
        s.store (0.0f);
}

DemoSound::~DemoSound()
{
    ticker.stopTimer();
}

void DemoSound::Build (int pageId)
{
    using namespace DemoEngineProbe;
    std::strncpy (viewRecord.name, "pluck", sizeof (viewRecord.name) - 1);
    std::strncpy (scopeRecord.name, "scope", sizeof (scopeRecord.name) - 1);

    // A control the host could not make is left alone.
    viewId = host.CreateSoundView (&viewRecord, true, 5);

    if (viewId != 0)
    {
        const auto pluck = MakePluck();
        host.LoadSoundSamples (viewId, pluck.data(), nullptr, (int) pluck.size(), pluckRate);
        host.SetSoundViewColours (viewId, 0xfd, 0xe6, 0x13, 0xa6, 0xa6, 0xa6, 0x20, 0x22, 0x26, 0xfd, 0xe6, 0x13);
        host.AddChildControl (pageId, viewId);
        host.SetControlPosition (viewId, soundViewX, soundViewY);
        host.SetControlSize (viewId, soundViewWidth, soundViewHeight);
        AddCaption (pageId, DemoCaptionsProbe::pluck, soundViewX + soundViewWidth, soundViewY + soundViewHeight / 2);
    }

    scopeImage = juce::Image (juce::Image::ARGB, scopeWidth, scopeHeight, true);
    canvasId = host.CreateCanvas (&scopeRecord, scopeWidth, scopeHeight);

    if (canvasId != 0)
    {
        host.AddChildControl (pageId, canvasId);
        host.SetControlPosition (canvasId, scopeX, scopeY);
        AddCaption (pageId, DemoCaptionsProbe::scope, scopeX + scopeWidth, scopeY + scopeHeight / 2);
    }

    // Forgetting the applied rate makes the next Tick give it to the new view, even when the rate
    // itself has not changed.
    appliedRate = 0.0;
    ticker.startTimerHz (30);
}

void DemoSound::AddCaption (int pageId, DemoCaptionsProbe::Widget widget, int right, int centreY)
{
    // Beside the control: the two lie too close above each other for a caption between them.
    constexpr int width = 56, gap = 2;
    captions.Add (pageId, widget, right + gap + width / 2, centreY - DemoCaptionsProbe::height / 2, width);
}

void DemoSound::Remove()
{
    ticker.stopTimer();
    playing = false;

    for (auto* id : { &viewId, &canvasId })
    {
        if (*id != 0)
            host.DeleteControl (*id);

        *id = 0;
    }

    captions.Remove();
}

void DemoSound::Play()
{
    if (viewId == 0)
        return;

    Tick();   // the current rate first
    host.SetSoundPosition (viewId, 0);
    host.PlaySound (viewId, false);
    // Drops an end left from the previous run, which the next Tick would otherwise take as a
    // reason to stop the new one.
    ended = false;
    restart.store (true, std::memory_order_release);
    playing.store (true, std::memory_order_release);
    ++plays;
}

double DemoSound::Process (double out) noexcept
{
    // The load keeps the costlier exchange off the samples with no request. Zeroing both positions
    // discards the rest of the old block, so the test below fetches a new one.
    if (restart.load (std::memory_order_acquire) && restart.exchange (false))
        blockFill = blockPos = 0;

    if (playing.load (std::memory_order_acquire))
    {
        if (blockPos >= blockFill)
        {
            // The host may return fewer than blockSize samples. After an empty block both
            // positions are 0, so the next sample asks again.
            blockFill = host.RenderSound (viewId, blockSize, left, right);
            blockPos = 0;
            renderedSamples.fetch_add (blockFill, std::memory_order_relaxed);

            // Nothing also comes while the message thread holds the sound: only the end stops it.
            if (blockFill == 0 && host.GetSoundPosition (viewId) >= host.GetSoundLength (viewId) - 1)
            {
                playing.store (false, std::memory_order_release);
                ended.store (true, std::memory_order_release);
            }
        }

        if (blockPos < blockFill)
            out += left[blockPos++];
    }

    const int at = scopeWrite.load (std::memory_order_relaxed);
    scope[at].store ((float) out, std::memory_order_relaxed);
    // The sample is stored before the index is released, so a painter that acquires the index also
    // sees the samples written before it.
    scopeWrite.store ((at + 1) % scopeSamples, std::memory_order_release);
    return out;
}

void DemoSound::Tick()
{
    const double rate = pendingRate.load();

    if (rate > 0.0 && rate != appliedRate && viewId != 0)
    {
        // Tick runs 30 times a second, so the host hears of a rate only when it differs from the
        // last one. A pending rate of 0 means none has been set.
        appliedRate = rate;
        host.SetSoundOutputRate (viewId, rate);
    }

    if (ended.exchange (false) && viewId != 0)
        host.StopSound (viewId);

    if (canvasId != 0)
        host.RepaintCanvas (canvasId);
}

const juce::Image& DemoSound::PaintScope()
{
    ++scopePaints;
    const int width = scopeImage.getWidth(), height = scopeImage.getHeight();
    juce::Graphics g (scopeImage);
    g.fillAll (juce::Colour (0xff15171a));
    g.setColour (juce::Colour (0xff2c3036));
    g.drawHorizontalLine (height / 2, 0.0f, (float) width);

    // The most recent samples, two per pixel, oldest at the left.
    const int end = scopeWrite.load (std::memory_order_acquire);
    juce::Path trace;

    for (int x = 0; x < width; ++x)
    {
        // The remainder of a negative number is negative in C++, hence the added scopeSamples:
        // with end at 10 and 20 columns to go, 10 - 40 is -30, which becomes index 994.
        const int index = ((end - (width - x) * 2) % scopeSamples + scopeSamples) % scopeSamples;
        const float v = juce::jlimit (-1.0f, 1.0f, scope[index].load (std::memory_order_relaxed));
        const float y = (float) height * 0.5f * (1.0f - v);

        if (x == 0)
            trace.startNewSubPath (0.0f, y);
        else
            trace.lineTo ((float) x, y);
    }

    g.setColour (juce::Colour (0xff5fd3a0));
    g.strokePath (trace, juce::PathStrokeType (1.5f));
    return scopeImage;
}

juce::Image* DemoSound::ScopeRecord::GetCanvasImage (int, int, int, int)
{
    return const_cast<juce::Image*> (&owner.PaintScope());
}

int DemoSound::Probe (int play, const void* p)
{
    if (p == nullptr)
        return 0;

    // Play comes before the fields are read, so the record already counts the run it started.
    if (play == 1)
        Play();

    auto* state = static_cast<DemoEngineProbe::SoundState*> (const_cast<void*> (p));
    state->viewId = viewId;
    state->canvasId = canvasId;
    state->plays = plays;
    state->scopePaints = scopePaints;
    state->renderedSamples = renderedSamples.load();
    state->playing = playing.load();
    return 1;
}
