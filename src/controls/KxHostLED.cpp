// The engine's LED operations. Each finds the LED by id (another kind of control counts as no
// LED) and holds it for the call; calls from another thread are carried to the message thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxLED.h"

using ControlOperations::ChangeControlOfKind;

int KxHost::CreateLED (KxModuleControl* mc)
{
    return ControlOperations::CreateControl<KxLED> (core, mc, "CreateLED", [] (KxLED&) {});
}

void KxHost::FlashLED (int id, int milliseconds)
{
    ChangeControlOfKind<KxLED> (core, id, [=] (KxLED& led) { led.Flash (milliseconds); });
}

void KxHost::BlinkLED (int id, int periodMs, int onTimeMs)
{
    ChangeControlOfKind<KxLED> (core, id, [=] (KxLED& led) { led.Blink (periodMs, onTimeMs); });
}

void KxHost::StopLEDBlink (int id)
{
    ChangeControlOfKind<KxLED> (core, id, [] (KxLED& led) { led.StopBlink(); });
}
