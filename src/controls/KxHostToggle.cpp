// The engine's toggle operations; the button operations act on toggles as well.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxToggle.h"
#include "core/SharedHelpers.h"

using ControlOperations::ChangeControlOfKind;

int KxHost::CreateToggle (KxModuleControl* mc, bool initialState, int radioGroupId)
{
    return ControlOperations::CreateControl<KxToggle> (core, mc, "CreateToggle", [=] (KxToggle& toggle)
    {
        // The state and the radio group are handed over in one call during creation, before the
        // engine gets the id.
        toggle.Initialise (initialState, radioGroupId);
    });
}

void KxHost::SetToggleOnStateImage (int id, const char* imageName, int state)
{
    // The name is turned into a juce::String before the change is handed on, because the engine's
    // char pointer may no longer be valid when the change runs on the message thread.
    ChangeControlOfKind<KxToggle> (core, id, [name = TextFromOutsideBytes (imageName), state] (KxToggle& toggle)
    {
        toggle.SetOnStateImage (name, state);
    });
}

void KxHost::SetToggleOnStateTextColour (int id, int red, int green, int blue, int alpha, int index)
{
    ChangeControlOfKind<KxToggle> (core, id, [=] (KxToggle& toggle) { toggle.SetOnStateTextColour (red, green, blue, alpha, index); });
}
