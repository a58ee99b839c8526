/*
 * Builds an envelope of four stages and passes its times and sustain level on to the engine. The
 * constructor adds the stages from a table whose rows must stay in the order of the Stage values,
 * because the handles and EnvelopeChanged address the stages by those values. EnvelopeChanged
 * reads the stages back into one record, copies it into the module control and then hands it to
 * the module.
 */
#include "KxADSR.h"

#include "KxModule.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"

namespace
{
struct StageSetup
{
    const char* id;
    double time, level;
    bool levelFollows;
};

constexpr StageSetup stages[] = {
    { "2646b4b3-3db3-4135-99a5-b0bf8d7f8d95", 0.5, 1.0, false },
    { "e00f3449-49be-4d6a-b73a-723a5b015fca", 0.5, 0.5, false },
    { "97874893-6978-4681-9bac-3478573169ce", 1.0, 0.5, true },
    { "72780c43-061b-41f9-8bde-952788607ca3", 0.5, 0.0, false },
};
}

KxGuiADSREnvelope::KxGuiADSREnvelope (KxCore* owner) : KxGuiEnvelope (owner)
{
    for (const auto& stage : stages)
    {
        auto* s = GetSegment (AddSegment (juce::Uuid (stage.id)));
        s->widthShare = 25;
        s->time = stage.time;
        s->level = stage.level;
        s->levelFollows = stage.levelFollows;
    }

    AddNode (attackStage, false);
    AddNode (decayStage, true);
    AddNode (releaseStage, false);
}

void KxGuiADSREnvelope::EnvelopeChanged (bool final)
{
    const auto value = [this] (int stage, bool level)
    {
        const auto* s = GetSegment (stage);
        return s == nullptr ? 0.0 : level ? s->level : s->time;
    };

    KxEnvelopeValues record {};
    record.attack = value (attackStage, false);
    record.decay = value (decayStage, false);
    // Sustain is the level the decay stage ends on; the sustain stage itself is not read.
    record.sustain = value (decayStage, true);
    record.release = value (releaseStage, false);
    record.isFinal = final;

    if (moduleControl != nullptr)
    {
        auto& fields = moduleControl->kind.envelope;
        fields.attack = record.attack;
        fields.decay = record.decay;
        fields.sustain = record.sustain;
        fields.release = record.release;
    }

    // The control's fields are already up to date here, even if there is no module to call or the
    // envelope has retired.
    if (auto* core = GetCore(); core != nullptr && core->module != nullptr && ! IsRetired())
    {
        const EngineCall call (*this);
        core->module->Dispatch (moduleControl, KxModuleOpcode::EnvelopeChanged, 0.0, 0, 0, 0, &record);
    }
}
