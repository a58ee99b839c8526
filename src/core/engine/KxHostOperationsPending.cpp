// Host operations that have no implementation of their own yet. Each does nothing and returns
// what the operation gives for an unknown control id: 0, 0.0, false, a null pointer or an empty
// var. An engine therefore runs against a host without controls or services. The groups follow the
// modules that will own them.

#include "KxHost.h"

//==============================================================================
// Host services that wait for the toolbar's engine items.
void KxHost::AddControlToToolbar (int) {}
