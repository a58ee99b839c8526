// The engine's canvas operations. Repaints may come from any thread; the scale is set on the
// message thread.
#include "KxHost.h"

#include "ControlOperations.h"
#include "KxCanvas.h"

using ControlOperations::ChangeControlOfKind;
using ControlOperations::UseControlOfKind;

int KxHost::CreateCanvas (KxModuleControl* mc, int width, int height)
{
    return ControlOperations::CreateControl<KxCanvas> (core, mc, "CreateCanvas", [=] (KxCanvas& canvas)
    {
        canvas.setBounds (0, 0, juce::jmax (0, width), juce::jmax (0, height));
        canvas.SetMouseEnabled (true);
    });
}

void KxHost::SetCanvasDoubleResolution (int id, bool on)
{
    ChangeControlOfKind<KxCanvas> (core, id, [on] (KxCanvas& canvas) { canvas.SetDoubleResolution (on); });
}

void KxHost::RepaintCanvas (int id)
{
    if (auto canvas = UseControlOfKind<KxCanvas> (core, id))
        canvas->Repaint ({}, false);   // an empty area means the whole canvas
}

void KxHost::RepaintCanvasArea (int id, int x, int y, int width, int height)
{
    if (auto canvas = UseControlOfKind<KxCanvas> (core, id))
        canvas->Repaint ({ x, y, width, height }, false);
}
