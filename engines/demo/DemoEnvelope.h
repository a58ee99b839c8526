#pragma once

#include "KxEngineExports.h"
#include "DemoEnvelopeProbe.h"

#include <atomic>

/** The demo's ADSR envelope. It owns the decay time and sustain level; the attack and release
    it shares with the engine's knobs: an edit of the envelope moves them, and the engine keeps
    the envelope on the knobs' values from its panel timer. */
class DemoEnvelope
{
public:
    explicit DemoEnvelope (KxHost& host);

    /** Message thread, at Init: creates the envelope on the page showing those times. */
    void Build (int pageId, double attack, double release);
    /** Message thread: deletes it. */
    void Remove();

    /** Message thread, from the envelope opcode: true when the record came from this envelope,
        with the new attack and release in the arguments; decay and sustain are taken here. */
    bool TakeEdit (KxModuleControl* control, const void* record, double& attack, double& release);
    /** Message thread: moves the envelope to times that changed elsewhere. */
    void Follow (double attack, double release);
    /** Audio thread: the decay time and sustain level, true when they changed since last asked. */
    bool TakeShape (double& decaySeconds, double& sustainLevel);
    /** Fills an EnvelopeState (see the probe); 0 for a null state. */
    int Read (void* state, double attack, double release);

private:
    struct Record final : KxModuleControl {};

    KxHost& host;
    Record record;
    int id = 0;
    std::atomic<double> decay { DemoEnvelopeProbe::decayDefault }, sustain { DemoEnvelopeProbe::sustainDefault };
    double appliedDecay = DemoEnvelopeProbe::decayDefault, appliedSustain = DemoEnvelopeProbe::sustainDefault;
    double shownAttack = 0.0, shownRelease = 0.0;
    int changes = 0, finalChanges = 0;
};
