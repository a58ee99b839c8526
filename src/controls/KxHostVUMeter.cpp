// The engine's meter operations: creation only; levels arrive through the generic value operation.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxAnalogVUMeter.h"
#include "KxVUMeter.h"

int KxHost::CreateAnalogVUMeter (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxAnalogVUMeter> (core, mc, "CreateAnalogVUMeter", [] (KxAnalogVUMeter&) {});
}

int KxHost::CreateVUMeter (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxVUMeter> (core, mc, "CreateVUMeter", [] (KxVUMeter&) {});
}
