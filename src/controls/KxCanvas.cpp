#include "KxCanvas.h"

#include "KxModule.h"
#include "gui/GuiThread.h"

KxCanvas::KxCanvas (KxCore* owner) : KxComponent (owner, this)
{
    setOpaque (false);
}

KxCanvas::~KxCanvas()
{
    RetireFromEngineThreads();
    masterReference.clear();
}

void KxCanvas::SetDoubleResolution (bool on)
{
    doubleResolution = on;
    setTransform (juce::AffineTransform::scale (on ? 0.5f : 1.0f));
}

void KxCanvas::SetSize (int width, int height)
{
    if (! IsGuiThread())
    {
        KxComponent::SetSize (width, height);   // queued; applied here on the message thread
        return;
    }

    setBounds (getX(), getY(), width, height);
    setTransform (juce::AffineTransform::scale (doubleResolution ? 0.5f : 1.0f));

    if (doubleResolution)
        setBounds (getX(), getY(), (int) (width * 2.0), (int) (height * 2.0));
}

void KxCanvas::SetPosition (int x, int y)
{
    if (! IsGuiThread())
    {
        KxComponent::SetPosition (x, y);
        return;
    }

    const double scale = doubleResolution ? 2.0 : 1.0;
    setBounds ((int) (x * scale), (int) (y * scale), getWidth(), getHeight());
}

void KxCanvas::paint (juce::Graphics& g)
{
    if (moduleControl == nullptr)
        return;

    const auto clip = g.getClipBounds();
    auto* record = static_cast<KxCanvasModuleControl*> (moduleControl);
    auto* image = record->GetCanvasImage (0, 0, clip.getRight(), clip.getBottom());

    if (image == nullptr || ! image->isValid() || clip.isEmpty())
        return;

    g.drawImageTransformed (*image, juce::AffineTransform(), false);
}
