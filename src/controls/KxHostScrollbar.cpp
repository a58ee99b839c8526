// The engine's scrollbar operations. Each finds the scrollbar by id (another kind of control counts
// as no scrollbar) and holds it for the call; calls from another thread are carried to the message
// thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxScrollbar.h"

using ControlOperations::ChangeControlOfKind;

namespace
{
/** Four engine integers of which the low eight bits count. */
juce::Colour ColourFromChannels (int red, int green, int blue, int alpha)
{
    return juce::Colour ((juce::uint8) red, (juce::uint8) green, (juce::uint8) blue, (juce::uint8) alpha);
}
}

int KxHost::CreateScrollbar (KxModuleControl* mc, bool vertical, bool autoHide)
{
    return ControlOperations::CreateControl<KxScrollbar> (core, mc, "CreateScrollbar", [=] (KxScrollbar& bar)
    {
        bar.setOrientation (vertical);

        // Auto-hide is on from construction, so false changes nothing.
        if (autoHide)
            bar.setAutoHide (true);
    });
}

void KxHost::SetScrollbarRangeLimits (int id, int minimum, int maximum)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetRangeLimits (minimum, maximum); });
}

void KxHost::SetScrollbarThumbSize (int id, int size)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetThumbSize (size); });
}

void KxHost::SetScrollbarStepSize (int id, int step)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetStepSize (step); });
}

void KxHost::SetScrollbarPosition (int id, int start)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetPosition (start); });
}

void KxHost::SetScrollbarThumbColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetThumbColour (ColourFromChannels (r, g, b, a)); });
}

void KxHost::SetScrollbarBackgroundColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetBackgroundColour (ColourFromChannels (r, g, b, a)); });
}

void KxHost::SetScrollbarThumbCornerSize (int id, double cornerSize)
{
    ChangeControlOfKind<KxScrollbar> (core, id, [=] (KxScrollbar& bar) { bar.SetThumbCornerSize (cornerSize); });
}
