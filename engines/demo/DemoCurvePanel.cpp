/*
 * Keeps two user settings ready for the moment a note starts: the drawn velocity curve as a table
 * of 128 shaped velocities, and the scrollbar's position as whole semitones. Build creates the
 * controls and reads the curve once; after that the curve record's mouse events and the engine's
 * end of a state load call ReadCurve, while the scroll record's Dispatch stores the semitones.
 * Both settings cross to the audio thread as atomics, without a lock. DemoEngine::NoteOn reads
 * them once a note, so a sounding voice keeps the loudness and transposition it started with.
 */
#include "DemoCurvePanel.h"
#include "DemoNames.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int curveSamples = 256;
}

DemoCurvePanel::DemoCurvePanel()
{
    // Until the curve is read: the straight line, gain in proportion to velocity.
    for (int v = 0; v < numVelocities; ++v)
        shapedVelocities[v].store ((double) v);

    // Events arrive at the records, not at the panel, so each needs its owner before Build hands
    // it to the host.
    curveRecord.owner = this;
    scrollRecord.owner = this;
}

void DemoCurvePanel::Build (KxHost& h, int pageOneId)
{
    using namespace DemoEngineProbe;
    host = &h;

    NameRecord (curveRecord, velocityCurveName);
    curveId = host->CreateCurve (&curveRecord);

    if (curveId != 0)
    {
        host->SetCurveRange (curveId, 0.0f, 1.0f);
        host->SetCurveStartValue (curveId, 0.0f);
        host->SetCurveEndValue (curveId, 1.0f);
        host->SetCurveLineThickness (curveId, 2.0f);
        host->SetCurveBorderThickness (curveId, 1.0f);
        host->SetCurveBackgroundColour (curveId, 0xff24232f, 5);
        host->SetCurveBorderColour (curveId, 0xff373743, 5);
        host->SetCurveGuideColour (curveId, 0xff6b6a7a, 5);
        host->SetCurveLineColour (curveId, 0xffc747b2, 0);
        host->SetCurveLineColour (curveId, 0xffffffff, 1);
        host->SetCurveLineColour (curveId, 0xffffffff, 2);
        // The curve's edits reach the engine as mouse events.
        host->SetControlInterceptsMouse (curveId, true);
        host->AddChildControl (pageOneId, curveId);
        host->SetControlPosition (curveId, velocityCurveX, velocityCurveY);
        host->SetControlSize (curveId, velocityCurveWidth, velocityCurveHeight);
        ReadCurve();
    }

    NameRecord (scrollRecord, transposeName);
    scrollbarId = host->CreateScrollbar (&scrollRecord, false, true);

    if (scrollbarId != 0)
    {
        host->SetScrollbarRangeLimits (scrollbarId, 0, transposeRange);
        host->SetScrollbarThumbSize (scrollbarId, transposeThumb);
        host->SetScrollbarStepSize (scrollbarId, 1);
        host->SetScrollbarPosition (scrollbarId, transposeCentre);
        host->SetScrollbarThumbColour (scrollbarId, 0xc7, 0x47, 0xb2, 0xff);
        host->SetScrollbarBackgroundColour (scrollbarId, 0x24, 0x23, 0x2f, 0xff);
        host->SetScrollbarThumbCornerSize (scrollbarId, 3.0);
        host->AddChildControl (pageOneId, scrollbarId);
        host->SetControlPosition (scrollbarId, transposeBarX, transposeBarY);
        host->SetControlSize (scrollbarId, transposeBarWidth, transposeBarHeight);
    }
}

// Zeroing the ids lets a second call pass over them and makes a later ReadCurve return at once.
void DemoCurvePanel::Remove()
{
    if (host == nullptr)
        return;

    for (auto* id : { &curveId, &scrollbarId })
    {
        if (*id != 0)
            host->DeleteControl (*id);

        *id = 0;
    }
}

void DemoCurvePanel::ReadCurve()
{
    if (host == nullptr || curveId == 0)
        return;

    // The curve runs left to right with x from 0 to 1; each velocity takes the height where the
    // curve passes its place, between the two nearest samples.
    juce::Point<float> previous = host->GetCurvePointAt (curveId, 0.0f);
    // Both sample and previous carry over from one velocity to the next: x only rises, so the
    // curve is walked once instead of from its start each time.
    int sample = 1;

    // Velocity 0 is left out and keeps the 0 from the constructor.
    for (int v = 1; v < numVelocities; ++v)
    {
        const float x = (float) v / 127.0f;
        juce::Point<float> next = previous;

        for (; sample <= curveSamples; ++sample)
        {
            next = host->GetCurvePointAt (curveId, (float) sample / curveSamples);

            // Stops without advancing sample, since the next velocity may fall in the same segment
            // and must test this point again.
            if (next.x >= x)
                break;

            previous = next;
        }

        // With previous at (0.50, 0.25) and next at (0.52, 0.27), velocity 64 has x of about 0.504
        // and y of about 0.254, stored as about 32.25. Once the samples have run out, next equals
        // previous: the span is 0 and the last height is taken without a division.
        const float span = next.x - previous.x;
        const float y = span > 0.0f ? previous.y + (next.y - previous.y) * (x - previous.x) / span : next.y;

        // Where the curve keeps to the diagonal the velocity stays exactly as played, so the
        // straight curve sounds as the engine did without it.
        const double shaped = std::abs (y - x) < 1.0e-6f ? (double) v : (std::isfinite (y) ? juce::jlimit (0.0, 1.0, (double) y) * 127.0 : 0.0);
        shapedVelocities[v].store (shaped, std::memory_order_relaxed);
    }
}

double DemoCurvePanel::ShapedVelocity (int velocity) const
{
    return shapedVelocities[juce::jlimit (0, numVelocities - 1, velocity)].load (std::memory_order_relaxed);
}

// 12 semitones give 2.0, -12 give 0.5 and 0 gives 1.
double DemoCurvePanel::TransposeRatio() const
{
    return std::pow (2.0, transposeSemitones.load (std::memory_order_relaxed) / 12.0);
}

// The const on p comes from Dispatch's signature; it must point at a writable CurvePanelState.
int DemoCurvePanel::Probe (const void* p) const
{
    if (p == nullptr)
        return 0;

    auto& state = *static_cast<DemoEngineProbe::CurvePanelState*> (const_cast<void*> (p));
    state.curveId = curveId;
    state.scrollbarId = scrollbarId;
    state.curveControl = const_cast<CurveRecord*> (&curveRecord);
    state.scrollbarControl = const_cast<ScrollRecord*> (&scrollRecord);

    for (int v = 0; v < numVelocities; ++v)
        state.velocityGains[v] = ShapedVelocity (v) / 127.0;

    state.transposeSemitones = transposeSemitones.load();
    state.scrollMessages = scrollMessages.load();
    return 1;
}

//==============================================================================
void DemoCurvePanel::CurveRecord::MouseMove (int, int, int) { owner->ReadCurve(); }
void DemoCurvePanel::CurveRecord::MouseUp (int, int, int) { owner->ReadCurve(); }

int DemoCurvePanel::ScrollRecord::Dispatch (int opcode, double, int a, int, int, const void*)
{
    if (opcode == KxModuleOpcode::ScrollbarMoved)
    {
        // The thumb takes up part of the range, so positions end at transposeRange less
        // transposeThumb. Those under transposeCentre give negative semitones.
        const int position = juce::jlimit (0, DemoEngineProbe::transposeRange - DemoEngineProbe::transposeThumb, a);
        owner->transposeSemitones.store (position - DemoEngineProbe::transposeCentre);
        ++owner->scrollMessages;
    }

    return 0;
}
