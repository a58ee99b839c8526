#include "KxHost.h"

int KxHost::CreateToggle (KxModuleControl*, bool, int) { return 0; }
void KxHost::SetToggleOnStateImage (int, const char*, int) {}
void KxHost::SetToggleOnStateTextColour (int, int, int, int, int, int) {}
