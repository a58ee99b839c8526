/*
 * Tracks which cables join which jacks and turns that into sound changes. Cable calls edit the
 * cable list, and UpdatePatches reduces it to two flags, vibrato and sweep, so the audio thread
 * never walks the list. In the other direction, Advance and SetVoiceLevel publish the LFO and
 * voice levels through atomics, which the cables use for display.
 */
#include "DemoJacks.h"
#include "DemoNames.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double lfoHz = 5.5;
constexpr double vibratoSemitones = 0.6;
constexpr double lowestCutoffHz = 250.0, sweepRangeHz = 7000.0;
}

DemoJacks::DemoJacks (KxHost& h) : host (h) {}

void DemoJacks::Build (int pageId)
{
    using namespace DemoEngineProbe;

    for (int i = 0; i < numJacks; ++i)
    {
        const auto& spec = jacks[i];
        auto& record = records[i];
        NameRecord (record, spec.name);
        ids[i] = host.CreateJack (&record, spec.type);

        // A jack the host did not make keeps id 0 and the loop goes on, so ids, records and the
        // jacks table stay matched by index.
        if (ids[i] == 0)
            continue;

        host.SetControlSkin (ids[i], spec.type >= 4 ? DemoArtwork::polyJackSkin : DemoArtwork::jackSkin);
        host.AddChildControl (pageId, ids[i]);
        host.SetControlPosition (ids[i], spec.x, spec.y);
        host.SetControlSize (ids[i], spec.size, spec.size);
    }

    for (auto& platter : platters)
        platter.Build (pageId);
}

void DemoJacks::Remove()
{
    for (auto& platter : platters)
        platter.Remove();

    for (auto& id : ids)
    {
        if (id != 0)
            host.DeleteControl (id);

        id = 0;
    }
}

KxModuleControl* DemoJacks::CreateCable (int kind)
{
    auto& cable = cables.emplace_back();
    // The number is the list size after insertion, so the first is "cable 1". It can recur once a
    // cable is destroyed: with two cables, removing one and adding another gives 2 again. Cables
    // are therefore told apart by address, not by name.
    const auto name = juce::String (kind == 2 ? "poly cable " : "cable ") + juce::String ((int) cables.size());
    name.copyToUTF8 (cable.name, sizeof (cable.name));
    name.copyToUTF8 (cable.displayName, sizeof (cable.displayName));

    // A poly cable points into its own voices member, so the record must not be copied or moved.
    if (kind == 2)
        cable.cableVoiceBlock = &cable.voices;
    else
        cable.level = &lfoValue;

    cable.voices.selectsFirstValues = 1;
    return &cable;
}

void DemoJacks::DestroyCable (KxModuleControl* cable)
{
    // Matches by address, so an unknown pointer removes nothing. The patches are then worked out
    // again, because the cable may have been the one carrying a patch.
    cables.remove_if ([cable] (const CableRecord& c) { return &c == cable; });
    UpdatePatches();
}

DemoJacks::CableRecord* DemoJacks::FindCable (KxModuleControl* cable)
{
    for (auto& c : cables)
        if (&c == cable)
            return &c;

    return nullptr;
}

void DemoJacks::ConnectCable (KxModuleControl* jack, KxModuleControl* cable)
{
    // A jack holds one cable: a new one replaces what it held.
    DisconnectCable (jack);

    // The jack takes the first free end, so two calls with different jacks join them. A cable with
    // both ends in use, or one not in the list, changes nothing further here, though the jack has
    // already lost its earlier cable.
    if (auto* c = FindCable (cable))
        for (auto*& end : c->ends)
            if (end == nullptr)
            {
                end = jack;
                ++connections;
                break;
            }

    UpdatePatches();
}

void DemoJacks::DisconnectCable (KxModuleControl* jack)
{
    // A free end is null, so without the null check a null jack would match the free ends and
    // lower the connection count for each.
    for (auto& c : cables)
        for (auto*& end : c.ends)
            if (end == jack && jack != nullptr)
            {
                end = nullptr;
                --connections;
            }

    UpdatePatches();
}

bool DemoJacks::Joins (KxModuleControl* from, KxModuleControl* to) const
{
    // A cable may be plugged in either way round, so both orders count.
    for (const auto& c : cables)
        if ((c.ends[0] == from && c.ends[1] == to) || (c.ends[0] == to && c.ends[1] == from))
            return true;

    return false;
}

bool DemoJacks::CarriesLfo (const KxModuleControl* jack) const
{
    return jack == &records[DemoEngineProbe::lfoOutJack] || platters[DemoPlatterProbe::lfoMult].Holds (jack);
}

bool DemoJacks::TakesVibrato (const KxModuleControl* jack) const
{
    return jack == &records[DemoEngineProbe::vibratoInJack] || platters[DemoPlatterProbe::vibratoMult].Holds (jack);
}

bool DemoJacks::LfoReachesVibrato() const
{
    for (const auto& c : cables)
        if ((CarriesLfo (c.ends[0]) && TakesVibrato (c.ends[1])) || (CarriesLfo (c.ends[1]) && TakesVibrato (c.ends[0])))
            return true;

    return false;
}

void DemoJacks::UpdatePatches()
{
    using namespace DemoEngineProbe;
    // Both flags are worked out afresh from the whole list. When two cables make the same patch,
    // removing one leaves it on.
    vibrato.store (LfoReachesVibrato());
    sweep.store (Joins (&records[envelopeOutJack], &records[filterInJack]));
}

void DemoJacks::Advance (double sampleRate)
{
    // The phase counts cycles from 0 up to 1. At 48000 Hz a step is about 0.000115, so a single
    // subtraction is enough to wrap it.
    lfoPhase += lfoHz / sampleRate;

    if (lfoPhase >= 1.0)
        lfoPhase -= 1.0;

    const double lfo = std::sin (juce::MathConstants<double>::twoPi * lfoPhase);
    // Relaxed order is enough, as no other data depends on this value; pitchFactor can be a plain
    // double because it stays on the audio thread.
    lfoValue.store (lfo, std::memory_order_relaxed);
    // Twelve semitones double the pitch, so the factor swings between 2^(-0.05), about 0.966, and
    // 2^(0.05), about 1.035.
    pitchFactor = std::pow (2.0, vibratoSemitones * lfo / 12.0);
}

double DemoJacks::SweepCoefficient (double envelopeLevel, double sampleRate)
{
    // Levels 0 to 1 give 250 to 7250 Hz, held below half the sample rate: at 8000 Hz the limit is
    // 3600 Hz.
    const double cutoff = juce::jmin (lowestCutoffHz + sweepRangeHz * envelopeLevel, 0.45 * sampleRate);
    // This is the coefficient of a one-pole low-pass. At 48000 Hz it runs from about 0.032 at 250
    // Hz to 0.61 at 7250 Hz.
    return 1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate);
}

void DemoJacks::SetVoiceLevel (int voice, double level) noexcept
{
    if (juce::isPositiveAndBelow (voice, 32))
        voiceLevels[voice].store (level, std::memory_order_relaxed);
}

void DemoJacks::ShowVoiceLevels (int count)
{
    // Keeps the loop inside the 32 entries of voiceLevels: a count of 40 shows 32, a negative one
    // shows none.
    const int n = juce::jlimit (0, 32, count);

    for (auto& c : cables)
    {
        if (c.cableVoiceBlock == nullptr)
            continue;

        for (int i = 0; i < n; ++i)
            c.kind.polyCable.firstValues[i] = voiceLevels[i].load (std::memory_order_relaxed);

        c.voices.voiceCount = n;
    }
}

int DemoJacks::Read (void* p) const
{
    if (p == nullptr)
        return 0;

    auto& state = *static_cast<DemoEngineProbe::JackState*> (p);

    for (int i = 0; i < DemoEngineProbe::numJacks; ++i)
    {
        state.ids[i] = ids[i];
        state.controls[i] = const_cast<JackRecord*> (&records[i]);
    }

    state.cables = (int) cables.size();
    state.connections = connections;
    state.vibrato = vibrato.load();
    state.filterSweep = sweep.load();
    return 1;
}

int DemoJacks::ReadPlatter (int index, void* p) const
{
    // The index is checked before platters is touched; a null p is left to the platter's own Read.
    return juce::isPositiveAndBelow (index, (int) DemoPlatterProbe::numPlatters) ? platters[index].Read (p) : 0;
}
