// The engine's switch operations. Each finds the switch by id (another kind of control counts as
// no switch) and holds it for the call; setters from another thread are carried to the message
// thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxSwitch.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

int KxHost::CreateSwitch (KxModuleControl* mc, int initialPosition)
{
    return ControlOperations::CreateControl<KxSwitch> (core, mc, "CreateSwitch", [=] (KxSwitch& control)
    {
        control.SetInitialPosition (initialPosition);
    });
}

int KxHost::GetSwitchPositionCount (int id)
{
    auto control = UseControlOfKind<KxSwitch> (core, id);
    return control ? control->GetPositionCount() : 0;
}

void KxHost::SetSwitchSensitivity (int id, double factor)
{
    ChangeControlOfKind<KxSwitch> (core, id, [=] (KxSwitch& control) { control.SetSensitivity (factor); });
}

void KxHost::SetSwitchDefaultPosition (int id, int position)
{
    ChangeControlOfKind<KxSwitch> (core, id, [=] (KxSwitch& control) { control.SetDefaultPosition (position); });
}
