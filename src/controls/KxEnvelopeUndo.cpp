/*
 * Applies one envelope edit in either direction: perform sets the values after it, undo those
 * before it. The action keeps a name instead of a pointer and looks the envelope up on each call.
 */
#include "KxEnvelopeUndo.h"

#include "ControlOperations.h"
#include "KxEnvelope.h"

KxEnvelopeUndo::KxEnvelopeUndo (KxCore* owner, const juce::String& name, double timeBefore, double timeAfter,
                                double levelBefore, double levelAfter, int index, bool follows)
    : core (owner), envelopeName (name), oldTime (timeBefore), newTime (timeAfter), oldLevel (levelBefore),
      newLevel (levelAfter), segmentIndex (index), nextFollows (follows)
{
}

bool KxEnvelopeUndo::perform()
{
    return Apply (newTime, newLevel);
}

bool KxEnvelopeUndo::undo()
{
    return Apply (oldTime, oldLevel);
}

bool KxEnvelopeUndo::Apply (double time, double level)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr)
        return false;

    auto* envelope = dynamic_cast<KxGuiEnvelope*> (panel->FindControlByName (envelopeName).get());

    // The envelope may have gone or lost segments since the edit; returning false reports that
    // nothing was applied.
    if (envelope == nullptr || ! juce::isPositiveAndBelow (segmentIndex, envelope->GetSegmentCount()))
        return false;

    return envelope->ApplyFinalValues (segmentIndex, time, level, nextFollows);
}
