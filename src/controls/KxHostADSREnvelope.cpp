// The engine's ADSR envelope operations. Each finds the envelope by id (another kind of control
// counts as none); a call from another thread is carried to the message thread, where the
// envelope lives. None of them tells the engine back.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxADSR.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;

namespace
{
using Stage = KxGuiADSREnvelope::Stage;

// Fixes the control kind to KxGuiADSREnvelope, so a setter supplies just the id and what to do
// with the envelope. The changes below capture their arguments by value, because they may run on
// another thread than the caller's and must not refer to its stack.
template <class Change>
void ChangeEnvelope (KxCore* core, int id, Change&& change)
{
    ChangeControlOfKind<KxGuiADSREnvelope> (core, id, std::forward<Change> (change));
}
}

int KxHost::CreateADSREnvelope (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxGuiADSREnvelope> (core, mc, "CreateADSREnvelope", [] (KxGuiADSREnvelope&) {});
}

// The attack, decay and release ranges limit a segment's time, while the sustain range limits a
// level.
void KxHost::SetEnvelopeAttackRange (int id, double min, double max)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeRange (Stage::attackStage, min, max); });
}

void KxHost::SetEnvelopeDecayRange (int id, double min, double max)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeRange (Stage::decayStage, min, max); });
}

void KxHost::SetEnvelopeSustainRange (int id, double min, double max)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e)
    {
        // The sustain level is held twice, as the level of the decay segment and as that of the
        // sustain segment. Both need the same limits, or one value could be allowed in one segment
        // and refused in the other.
        e.SetSegmentLevelRange (Stage::decayStage, min, max);
        e.SetSegmentLevelRange (Stage::sustainStage, min, max);
    });
}

void KxHost::SetEnvelopeReleaseRange (int id, double min, double max)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeRange (Stage::releaseStage, min, max); });
}

void KxHost::SetEnvelopeAttack (int id, double value)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTime (Stage::attackStage, value); });
}

void KxHost::SetEnvelopeDecay (int id, double value)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTime (Stage::decayStage, value); });
}

// Writes the level to both segments within one change, in the same order as
// SetEnvelopeSustainRange. With 0.5, decay and sustain are each given 0.5; setting one alone would
// leave the two with different levels.
void KxHost::SetEnvelopeSustain (int id, double value)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e)
    {
        e.SetSegmentLevel (Stage::decayStage, value);
        e.SetSegmentLevel (Stage::sustainStage, value);
    });
}

void KxHost::SetEnvelopeRelease (int id, double value)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTime (Stage::releaseStage, value); });
}

void KxHost::SetEnvelopeHandlesVisible (int id, bool visible)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetHandlesVisible (visible); });
}

void KxHost::SetEnvelopeLineColour (int id, int r, int g, int b, int a)
{
    // Packs the parts as 0xAARRGGBB: a 255, r 16, g 32, b 48 give 0xff102030. Each part is masked,
    // not clamped, so 256 becomes 0 and -1 becomes 255. The casts come before the shifts because
    // an alpha of 128 or more, shifted by 24, does not fit a signed int.
    const auto argb = (juce::uint32) (a & 0xff) << 24 | (juce::uint32) (r & 0xff) << 16 | (juce::uint32) (g & 0xff) << 8
                      | (juce::uint32) (b & 0xff);
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetLineColour (argb); });
}

void KxHost::SetEnvelopeHandleSkin (int id, const char* skinIdText)
{
    // The skin is given as the text of a Uuid, not as a resource name to look up. It is parsed
    // before the change is handed on, so the change holds its own Uuid and not the caller's
    // pointer.
    ChangeEnvelope (core, id, [skin = juce::Uuid (TextFromOutsideBytes (skinIdText))] (KxGuiADSREnvelope& e) { e.SetHandleSkin (skin); });
}

void KxHost::SetEnvelopeLineThickness (int id, float thickness)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetLineThickness (thickness); });
}

void KxHost::SetEnvelopeAttackSkew (int id, double k)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeSkew (Stage::attackStage, k); });
}

void KxHost::SetEnvelopeDecaySkew (int id, double k)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeSkew (Stage::decayStage, k); });
}

// Unlike the other three skews this one bends a level, not a time, and a single call covers it
// without naming a stage.
void KxHost::SetEnvelopeSustainSkew (int id, double k)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSustainLevelSkew (k); });
}

void KxHost::SetEnvelopeReleaseSkew (int id, double k)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetSegmentTimeSkew (Stage::releaseStage, k); });
}

// The final argument is fixed at false for calls from the engine; visible, segment and fraction
// are passed on unchecked.
void KxHost::SetEnvelopeProgress (int id, bool visible, int segmentIndex, double fraction)
{
    ChangeEnvelope (core, id, [=] (KxGuiADSREnvelope& e) { e.SetProgress (visible, segmentIndex, fraction, false); });
}

void KxHost::SetEnvelopeMarkerSkin (int id, const char* skinIdText)
{
    ChangeEnvelope (core, id, [skin = juce::Uuid (TextFromOutsideBytes (skinIdText))] (KxGuiADSREnvelope& e) { e.SetMarkerSkin (skin); });
}
