#include "SkinImageSet.h"

#include "KxComponent.h"
#include "ResourceManager.h"
#include "core/SharedHelpers.h"

namespace
{
double MainDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}
}

SkinImageSet::~SkinImageSet()
{
    ClearAll();
}

void SkinImageSet::SetOwner (juce::Component* newOwner)
{
    owner = newOwner;
    control = dynamic_cast<KxComponent*> (newOwner);
}

bool SkinImageSet::LoadFromResource (NorvResource* resource, bool highQuality, float opacity, const juce::Uuid& id)
{
    if (resource == nullptr)
        return false;

    auto& slot = highQuality ? highQualitySlot : lowQualitySlot;
    ClearSlot (slot);

    const auto image = IsSvgData (resource->GetData()) ? juce::Image() : resource->GetRasterImage();

    if (! image.isValid())
    {
        // Nothing holds the image, so nothing would ever give its use back.
        if (! id.isNull())
            ResourceManager::ReleaseResource (id);

        return false;
    }

    slot.loaded = true;
    slot.image = image;
    slot.opacity = opacity;
    slot.resourceId = id;

    (highQuality ? hasHighQuality : hasLowQuality) = true;
    (highQuality ? highQualitySize : lowQualitySize) = image.getBounds();
    return true;
}

void SkinImageSet::ClearSlot (Slot& slot)
{
    if (! slot.resourceId.isNull())
        ResourceManager::ReleaseResource (slot.resourceId);

    slot = {};
}

void SkinImageSet::ClearAll()
{
    ClearSlot (highQualitySlot);
    ClearSlot (lowQualitySlot);
    hasHighQuality = hasLowQuality = false;
}

void SkinImageSet::Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
                         const juce::Point<float>* pivot, float scaleX, float scaleY)
{
    if (! hasHighQuality && ! hasLowQuality)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto area = destination != nullptr ? *destination
                                             : (owner != nullptr ? owner->getLocalBounds() : juce::Rectangle<int>());
    const double displayScale = MainDisplayScale();

    bool useHighQuality = hasHighQuality;
    bool chosenForSize = false;

    if (hasHighQuality && hasLowQuality)
    {
        // The owner's size on screen, through every parent's and its own transform.
        auto onScreen = owner != nullptr ? owner->localAreaToGlobal (owner->getLocalBounds()) : area;

        if (displayScale != 1.0)
            onScreen.setSize ((int) (onScreen.getWidth() * displayScale), (int) (onScreen.getHeight() * displayScale));

        useHighQuality = onScreen.getWidth() > lowQualitySize.getWidth() && onScreen.getHeight() > lowQualitySize.getHeight();
        chosenForSize = useHighQuality;
    }

    const auto natural = useHighQuality ? highQualitySize : lowQualitySize;
    const auto& slot = useHighQuality ? highQualitySlot : lowQualitySlot;

    // Only state 0 is held: every other state draws it, and "disabled" darkens it.
    const bool darken = state == disabled;

    if (slot.loaded && ! natural.isEmpty())
    {
        float fx = (float) area.getWidth() / (float) natural.getWidth();
        float fy = (float) area.getHeight() / (float) natural.getHeight();

        if (! scaleToFit)
        {
            if (! chosenForSize)
                fx = fy = 1.0f;
            else if (displayScale == 1.0)
                fx = fy = 0.5f;
        }

        auto centre = pivot != nullptr ? *pivot : juce::Point<float> ((float) area.getWidth() * 0.5f, (float) area.getHeight() * 0.5f);
        juce::AffineTransform transform;

        if (scaleToFit || chosenForSize)
        {
            transform = juce::AffineTransform::scale (fx, fy);

            if (pivot != nullptr)
                centre = { centre.x * fx, centre.y * fy };
        }

        if (rotate)
            transform = transform.rotated (angle, centre.x, centre.y);

        if (destination != nullptr)
            transform = transform.translated ((float) area.getX(), (float) area.getY());

        if (scaleX != 1.0f || scaleY != 1.0f)
            transform = transform.scaled (scaleX, scaleY);

        if (! g.getClipBounds().isEmpty())
            g.drawImageTransformed (slot.image, transform);
    }

    if (darken)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
        g.fillRect (area);
    }
}
