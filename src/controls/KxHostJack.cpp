// The engine's jack operation. The jack joins the panel's cable layer as it is built.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxJack.h"

int KxHost::CreateJack (KxModuleControl* mc, int jackType)
{
    return ControlOperations::CreateControl<KxJack> (core, mc, "CreateJack", [=] (KxJack& jack)
    {
        jack.SetJackType (jackType);
    });
}
