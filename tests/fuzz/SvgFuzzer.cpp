// SVG text as skins and engine resources hand it over: read by the checked XML reader, mended by
// the checked SVG loader, made into JUCE's drawable and drawn into a small image, fitted to it
// and at the drawing's own scale, the way skin controls draw their drawings.
#include "FuzzSupport.h"
#include "core/SharedHelpers.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Initialise();

    if (size > (1 << 20))
        return 0;

    const auto drawable = DrawableFromMemory (data, (int) size);

    if (drawable == nullptr)
        return 0;

    juce::Image canvas (juce::Image::ARGB, 24, 16, true);
    juce::Graphics g (canvas);
    drawable->drawWithin (g, { 0.0f, 0.0f, 24.0f, 16.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);

    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
    {
        const auto natural = composite->getContentArea().toNearestInt();

        if (! natural.isEmpty())
            drawable->draw (g, 0.5f, juce::AffineTransform::scale (24.0f / (float) natural.getWidth(),
                                                                  16.0f / (float) natural.getHeight()));
    }

    return 0;
}
