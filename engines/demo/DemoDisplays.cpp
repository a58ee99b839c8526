/*
 * Shows the synth's output level, its voice count and its activity, and turns a typed number of
 * semitones into a pitch factor. Build creates the controls and publishes the ids of the meter,
 * counter and lamp as atomics; AfterSample, on the audio thread, follows the peak on each sample
 * and passes changed values to the host at a much lower rate. In the other direction the label's
 * text goes through SetTranspose into pitchRatio. RenderVoice multiplies that in on each sample,
 * so notes already sounding change pitch too, unlike with the curve panel's scrollbar.
 */
#include "DemoDisplays.h"
#include "DemoEngineProbe.h"
#include "DemoNames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace DemoDisplaysProbe;
using namespace DemoArtwork;

constexpr int meterX = 656, meterY = 40, meterWidth = 24, meterHeight = 200;
constexpr int sideX = 700, sideWidth = 88;
constexpr int counterY = 40, counterHeight = 48;
constexpr int lampX = 736, lampY = 112, lampSize = 16;
constexpr int transposeY = 176, transposeHeight = 28;
constexpr double peakFall = 0.9995;   // per sample: about 100 ms to fall by a fifth at 48 kHz

// The id must not be 0; the callers check that first.
void Place (KxHost& host, int pageOne, int id, int x, int y, int width, int height)
{
    host.AddChildControl (pageOne, id);
    host.SetControlPosition (id, x, y);
    host.SetControlSize (id, width, height);
}
}

DemoDisplays::DemoDisplays (KxHost& h) : host (h), captions (h)
{
    transposeRecord.owner = this;
}

// A control the host can't create (id 0) is left out on its own, and the rest are still built.
void DemoDisplays::Build (int pageOne)
{
    NameRecord (meterRecord, "output meter");
    NameRecord (counterRecord, "voices");
    NameRecord (lampRecord, "notes lamp");
    NameRecord (transposeRecord, DemoEngineProbe::transposeName);

    if (const int id = host.CreateVUMeter (&meterRecord); id != 0)
    {
        host.SetControlSkin (id, meterSkin);
        Place (host, pageOne, id, meterX, meterY, meterWidth, meterHeight);
        // Published last, so the audio thread sends no value to a meter that has yet to be skinned
        // and placed. The counter and the lamp follow the same order.
        meterId = id;
    }

    if (const int id = host.CreateDigitalCounter (&counterRecord, 2); id != 0)
    {
        host.SetControlSkin (id, counterSkin);
        host.SetDigitalCounterJustification (id, 7);
        Place (host, pageOne, id, sideX, counterY, sideWidth, counterHeight);
        counterId = id;
    }

    if (const int id = host.CreateLED (&lampRecord); id != 0)
    {
        host.SetControlSkin (id, lampSkin);
        Place (host, pageOne, id, lampX, lampY, lampSize, lampSize);
        lampId = id;
    }

    // A plain int will do for this id, because AfterSample never reads it.
    transposeId = host.CreateLabel (&transposeRecord, "0");

    if (transposeId != 0)
    {
        host.SetLabelNumberRange (transposeId, minTranspose, maxTranspose);
        host.SetLabelNumericMode (transposeId, true);
        host.SetLabelWheelEnabled (transposeId, true);
        host.SetLabelEditable (transposeId, false, true);
        host.SetLabelFont (transposeId, "Sans", 18, true, false);
        host.SetLabelJustification (transposeId, 36);
        host.SetLabelTextColour (transposeId, 0xf2, 0xe6, 0xd0, 0xff);
        host.SetLabelHoverEnabled (transposeId, true);
        host.SetLabelHoverTextColour (transposeId, 0xf2, 0xb8, 0x4b, 0xff);
        host.SetLabelBackgroundColour (transposeId, 0x1b, 0x1f, 0x25, 0xff);
        host.SetLabelOutlineColour (transposeId, 0x47, 0x50, 0x5c, 0xff);
        host.SetLabelBorderSize (transposeId, 1);
        Place (host, pageOne, transposeId, sideX, transposeY, sideWidth, transposeHeight);
    }

    namespace Names = DemoCaptionsProbe;
    captions.Add (pageOne, Names::outputMeter, 640 + 56 / 2, meterY + meterHeight + 4, 56);
    // The top is at 40 - 22 = 18, which leaves room for the caption height of 20 and a gap of 2
    // above the counter.
    captions.Add (pageOne, Names::voices, sideX + sideWidth / 2, counterY - 22, sideWidth);
    captions.Add (pageOne, Names::notesLamp, lampX + lampSize / 2, lampY + lampSize + 2, sideWidth);
    captions.Add (pageOne, Names::transpose, sideX + sideWidth / 2, transposeY - 22, sideWidth);
}

void DemoDisplays::Remove()
{
    // Swaps in 0 before deleting, so an AfterSample that starts later passes over the control.
    for (auto* id : { &meterId, &counterId, &lampId })
        if (const int old = id->exchange (0); old != 0)
            host.DeleteControl (old);

    if (transposeId != 0)
        host.DeleteControl (transposeId);

    transposeId = 0;
    captions.Remove();
}

//==============================================================================
void DemoDisplays::TransposeRecord::SetEditedText (const char* text)
{
    // The host keeps the text a number within the range; anything else counts as no transpose.
    if (owner == nullptr || text == nullptr)
        return;

    char* end = nullptr;
    const long semitones = std::strtol (text, &end, 10);
    // The whole text must be a number: "12" gives 12, while "12.5" stops at the point and an empty
    // text converts nothing, so both reset the transpose to 0. So does "30", which is out of
    // range.
    const bool whole = end != text && *end == '\0';
    owner->SetTranspose (whole && semitones >= minTranspose && semitones <= maxTranspose ? (int) semitones : 0);
}

void DemoDisplays::SetTranspose (int semitones)
{
    // The semitones are kept for Probe; the audio thread needs only the ratio, worked out here
    // once so that no voice has to call pow. 12 gives 2.0 and -24 gives 0.25.
    transpose.store (semitones);
    pitchRatio.store (std::pow (2.0, semitones / 12.0), std::memory_order_relaxed);
}

void DemoDisplays::AfterSample (double out, int sounding)
{
    // Rises at once and falls by a fixed factor a sample, so a short click between two updates
    // still shows. Over 800 silent samples the peak drops to about 0.67 of itself.
    peak = juce::jmax (std::abs (out), peak * peakFall);

    // The count starts at 0, so the very first sample already sends an update.
    if (--samplesToUpdate > 0)
        return;

    // Read again at each update, so the interval follows a change of rate: 48000 / 60 gives 800
    // samples. A rate not yet known counts as 48000.
    const double hostRate = host.sampleRate.load();
    const double rate = hostRate > 0.0 ? hostRate : 48000.0;
    samplesToUpdate = juce::jmax (1, (int) (rate / updatesPerSecond));

    // Only changes go out: each reaches its control through the host's update queue.
    const double level = juce::jlimit (0.0, 1.0, std::round (peak * 1000.0) / 1000.0);

    // The level is rounded to thousandths, so tiny movements of the peak compare as equal and send
    // nothing. The last value starts at -1, which no level can equal, so the first one goes out
    // even in silence; it is stored only when sent, so an update before Build loses nothing.
    if (const int id = meterId.load (std::memory_order_relaxed); id != 0 && level != lastLevel.load (std::memory_order_relaxed))
    {
        host.SetControlValue (id, level, false);
        lastLevel.store (level, std::memory_order_relaxed);
    }

    if (const int id = counterId.load (std::memory_order_relaxed); id != 0 && sounding != lastSounding.load (std::memory_order_relaxed))
    {
        host.SetControlValue (id, sounding, false);
        lastSounding.store (sounding, std::memory_order_relaxed);
    }

    // Unlike the two values above, lampOn starts as a real state, dark, so nothing is sent until
    // the first note.
    if (const int id = lampId.load (std::memory_order_relaxed); id != 0 && (sounding > 0) != lampOn.load (std::memory_order_relaxed))
    {
        host.SetControlValue (id, sounding > 0 ? 1.0 : 0.0, false);
        lampOn.store (sounding > 0, std::memory_order_relaxed);
    }
}

// The caller's p must point at a writable DisplayState, despite the const.
int DemoDisplays::Probe (const void* p) const
{
    if (p == nullptr)
        return 0;

    auto& state = *static_cast<DisplayState*> (const_cast<void*> (p));
    state.meterId = meterId.load();
    state.counterId = counterId.load();
    state.lampId = lampId.load();
    state.transposeId = transposeId;
    state.transposeControl = const_cast<TransposeRecord*> (&transposeRecord);
    state.transpose = transpose.load();
    state.lastLevel = lastLevel.load();
    state.lastSounding = lastSounding.load();
    state.lampOn = lampOn.load();
    return 1;
}
