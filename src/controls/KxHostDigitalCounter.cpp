// The engine's digital counter operations. The segment operations act on any thread: the counter
// guards its masks itself and queues its repaint.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxDigitalCounter.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

// The digit count is applied during set-up, so the counter has its digits before the caller learns
// its id.
int KxHost::CreateDigitalCounter (KxModuleControl* mc, int digitCount)
{
    return ControlOperations::CreateControl<KxDigitalCounter> (core, mc, "CreateDigitalCounter", [=] (KxDigitalCounter& counter)
    {
        counter.SetDigits (digitCount);
    });
}

void KxHost::ClearDigitalCounterSegments (int id, int digitIndex)
{
    if (auto counter = UseControlOfKind<KxDigitalCounter> (core, id))
        counter->ClearSegments (digitIndex);
}

// Goes straight to the counter on the calling thread instead of through ChangeControlOfKind. Digit
// index and mask are passed on unchecked.
void KxHost::SetDigitalCounterSegments (int id, int digitIndex, int segmentMask)
{
    if (auto counter = UseControlOfKind<KxDigitalCounter> (core, id))
        counter->SetSegments (digitIndex, segmentMask);
}

void KxHost::SetDigitalCounterJustification (int id, int code)
{
    ChangeControlOfKind<KxDigitalCounter> (core, id, [=] (KxDigitalCounter& counter)
    {
        // Left is the starting value and stays in force if JustificationFromCode does not change
        // it. The code is a numbering of its own, not a set of JUCE flags.
        juce::Justification justification (juce::Justification::left);
        JustificationFromCode (justification, code);
        counter.SetJustification (justification);
    });
}
