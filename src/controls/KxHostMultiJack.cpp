// The engine's platter operations. A platter starts empty; the engine creates each sub-jack as a
// jack of its own and hands it over.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxJack.h"
#include "KxMultiJack.h"

int KxHost::CreateMultiJack (KxModuleControl* mc, int jackType)
{
    return ControlOperations::CreateControl<KxMultiJack> (core, mc, "CreateMultiJack", [=] (KxMultiJack& platter)
    {
        platter.SetJackType (jackType);
    });
}

void KxHost::AddJackToMultiJack (int jackId, int platterId)
{
    auto jack = ControlOperations::UseControlOfKind<KxJack> (core, jackId);
    auto platter = ControlOperations::UseControlOfKind<KxMultiJack> (core, platterId);

    if (! jack || ! platter)
        return;

    // Reparenting is widget work: off the message thread it is carried there.
    ControlOperations::ChangeOnMessageThread (platter.get(), [target = juce::WeakReference<KxComponent> (jack.get())] (KxMultiJack& p)
    {
        if (auto* j = dynamic_cast<KxJack*> (target.get()))
            p.AddJack (j);
    });
}
