#pragma once

#include "KxEnvelope.h"

/** The envelope the engine creates: attack, decay, sustain and release stages, each a quarter of
    the width, with handles on the attack end (time), the decay end (time and sustain level) and
    the release end (time). Every edit the user makes reaches the engine as one record through the
    envelope opcode, during a drag and once more when final; the four values are also written into
    the engine's control record. Message thread only. */
class KxGuiADSREnvelope final : public KxGuiEnvelope
{
public:
    enum Stage { attackStage = 0, decayStage, sustainStage, releaseStage };

    explicit KxGuiADSREnvelope (KxCore* core);

    void EnvelopeChanged (bool final) override;
};
