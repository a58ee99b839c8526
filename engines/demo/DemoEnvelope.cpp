/*
 * Keeps one host envelope control in step with the engine. Build creates it and sends the starting
 * values; after that, changes flow two ways: TakeEdit copies an edit out of the host's record, and
 * Follow sends attack and release times that changed elsewhere. Both update shownAttack and
 * shownRelease, so an edit is not echoed back to the control. Decay and sustain sit in atomics,
 * written by TakeEdit and picked up by TakeShape on the audio thread.
 */
#include "DemoEnvelope.h"
#include "DemoEngineProbe.h"
#include "DemoNames.h"

#include <cmath>
#include <cstring>

DemoEnvelope::DemoEnvelope (KxHost& h) : host (h) {}

void DemoEnvelope::Build (int pageId, double attack, double release)
{
    using namespace DemoEnvelopeProbe;
    const auto& attackKnob = DemoEngineProbe::knobs[DemoEngineProbe::attackKnob];
    const auto& releaseKnob = DemoEngineProbe::knobs[DemoEngineProbe::releaseKnob];

    NameRecord (record, name);
    id = host.CreateADSREnvelope (&record);

    // With id left at 0, Remove and Follow do nothing, while TakeShape still serves the stored
    // decay and sustain.
    if (id == 0)
        return;

    host.AddChildControl (pageId, id);
    host.SetControlPosition (id, x, y);
    host.SetControlSize (id, width, height);

    host.SetEnvelopeAttackSkew (id, timeSkew);
    host.SetEnvelopeDecaySkew (id, timeSkew);
    host.SetEnvelopeReleaseSkew (id, timeSkew);
    host.SetEnvelopeAttackRange (id, attackKnob.min, attackKnob.max);
    host.SetEnvelopeDecayRange (id, decayMin, decayMax);
    host.SetEnvelopeSustainRange (id, sustainMin, sustainMax);
    host.SetEnvelopeReleaseRange (id, releaseKnob.min, releaseKnob.max);

    shownAttack = attack;
    shownRelease = release;
    host.SetEnvelopeAttack (id, attack);
    host.SetEnvelopeDecay (id, decay.load());
    host.SetEnvelopeSustain (id, sustain.load());
    host.SetEnvelopeRelease (id, release);

    // The colour is packed as alpha, red, green, blue: 0xfff2b84b gives red 242, green 184, blue
    // 75 and alpha 255. The alpha needs no mask, as the unsigned shift leaves just its eight bits.
    host.SetEnvelopeLineColour (id, (int) (lineColour >> 16) & 0xff, (int) (lineColour >> 8) & 0xff, (int) lineColour & 0xff,
                                (int) (lineColour >> 24));
    host.SetEnvelopeLineThickness (id, lineThickness);
    host.SetEnvelopeHandleSkin (id, nodeSkinId);
    host.SetEnvelopeHandlesVisible (id, true);
}

void DemoEnvelope::Remove()
{
    if (id != 0)
        host.DeleteControl (id);

    id = 0;
}

bool DemoEnvelope::TakeEdit (KxModuleControl* control, const void* p, double& attack, double& release)
{
    if (control != &record || p == nullptr)
        return false;

    // Copying the bytes out means p needs no particular alignment, but it must point to a whole
    // KxEnvelopeValues.
    KxEnvelopeValues values;
    std::memcpy (&values, p, sizeof (values));
    ++changes;

    if (values.isFinal)
        ++finalChanges;

    using namespace DemoEnvelopeProbe;

    // A NaN or infinite value keeps the previous decay; a finite one is clamped, so 3.0 is stored
    // as 2.0.
    if (std::isfinite (values.decay))
        decay.store (juce::jlimit (decayMin, decayMax, values.decay));

    if (std::isfinite (values.sustain))
        sustain.store (juce::jlimit (sustainMin, sustainMax, values.sustain));

    attack = shownAttack = values.attack;
    release = shownRelease = values.release;
    return true;
}

void DemoEnvelope::Follow (double attack, double release)
{
    if (id == 0)
        return;

    if (attack != shownAttack)
        host.SetEnvelopeAttack (id, shownAttack = attack);

    if (release != shownRelease)
        host.SetEnvelopeRelease (id, shownRelease = release);
}

bool DemoEnvelope::TakeShape (double& decaySeconds, double& sustainLevel)
{
    // The two loads are separate, so one call may pair a new decay with an old sustain; the next
    // call then sees the difference and delivers the rest.
    const double d = decay.load (std::memory_order_relaxed), s = sustain.load (std::memory_order_relaxed);

    // The applied values start at the defaults, so before an edit this returns false with the
    // arguments untouched; the caller must already hold those defaults.
    if (d == appliedDecay && s == appliedSustain)
        return false;

    decaySeconds = appliedDecay = d;
    sustainLevel = appliedSustain = s;
    return true;
}

int DemoEnvelope::Read (void* p, double attack, double release)
{
    if (p == nullptr)
        return 0;

    DemoEnvelopeProbe::EnvelopeState state { id, &record, attack, decay.load(), sustain.load(), release, changes, finalChanges };
    std::memcpy (p, &state, sizeof (state));
    return 1;
}
