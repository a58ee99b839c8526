// The engine's sound view operations: the create slot and the colours. The sound slots act on a
// view as on any sound. The colour slots repaint directly, so they belong on the message thread;
// from another thread the change is carried there.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxSoundView.h"

using ControlOperations::ChangeControlOfKind;

namespace
{
juce::uint32 Argb (int r, int g, int b, int a)
{
    return ((juce::uint32) (a & 0xff) << 24) | ((juce::uint32) (r & 0xff) << 16) | ((juce::uint32) (g & 0xff) << 8)
         | (juce::uint32) (b & 0xff);
}
}

int KxHost::CreateSoundView (KxModuleControl* mc, bool clickable, int resolutionMs)
{
    return ControlOperations::CreateControl<KxSoundView> (core, mc, "CreateSoundView", [=] (KxSoundView& view)
    {
        view.SetClickable (clickable);
        view.SetResolution (resolutionMs);
    });
}

void KxHost::SetSoundViewColours (int id, int playedR, int playedG, int playedB, int waveR, int waveG, int waveB,
                                  int backR, int backG, int backB, int fourthR, int fourthG, int fourthB)
{
    ChangeControlOfKind<KxSoundView> (core, id, [=] (KxSoundView& view)
    {
        view.SetColours (Argb (playedR, playedG, playedB, 255), Argb (waveR, waveG, waveB, 255),
                         Argb (backR, backG, backB, 255), Argb (fourthR, fourthG, fourthB, 255));
    });
}

void KxHost::SetSoundViewPlayedColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxSoundView> (core, id, [=] (KxSoundView& view) { view.SetPlayedColour (Argb (r, g, b, a)); });
}

void KxHost::SetSoundViewWaveColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxSoundView> (core, id, [=] (KxSoundView& view) { view.SetWaveColour (Argb (r, g, b, a)); });
}

void KxHost::SetSoundViewBackgroundColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxSoundView> (core, id, [=] (KxSoundView& view) { view.SetBackgroundColour (Argb (r, g, b, a)); });
}

void KxHost::SetSoundViewFourthColour (int id, int r, int g, int b, int a)
{
    ChangeControlOfKind<KxSoundView> (core, id, [=] (KxSoundView& view) { view.SetFourthColour (Argb (r, g, b, a)); });
}
