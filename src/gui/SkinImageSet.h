#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KxComponent;
class NorvResource;

/** The drawing side of a skin part: its images in a high-quality and a low-quality version, and
    the choice between them by the owner's size on screen. Each loaded image keeps one use of its
    resource, given back when the image is cleared.

    So far the set holds raster images of state 0 ("normal"), loaded from resources: what the
    panel background needs. The other four states, SVG drawings, loading from a skin section,
    the render cache, textures and hit testing are not here yet. Message thread only. */
class SkinImageSet
{
public:
    SkinImageSet() = default;
    ~SkinImageSet();

    /** The component the set draws for: the default destination and the size on screen. */
    void SetOwner (juce::Component* newOwner);
    juce::Component* GetOwner() const noexcept { return owner; }
    KxComponent* GetControl() const noexcept { return control; }

    /** Loads the resource's image into state 0 of the chosen quality, replacing what was there.
        The set takes over the resource use the caller holds for the id, and gives it back at once
        when the image cannot be loaded (SVG data is not supported yet). */
    bool LoadFromResource (NorvResource* resource, bool highQuality, float opacity, const juce::Uuid& id);

    /** Empties every slot; the natural sizes stay. */
    void ClearAll();

    bool HasHighQuality() const noexcept { return hasHighQuality; }
    bool HasLowQuality() const noexcept { return hasLowQuality; }
    juce::Rectangle<int> GetHighQualitySize() const noexcept { return highQualitySize; }
    juce::Rectangle<int> GetLowQualitySize() const noexcept { return lowQualitySize; }

    /** Draws a state's image into destination (the owner's bounds when null), rotated by angle
        about pivot (the destination's centre when null) when rotate is set, and scaled by
        (scaleX, scaleY) about the origin. With both qualities loaded the high-quality image is
        used once the owner is larger on screen than the low-quality one. A state without an
        image draws state 0; the "disabled" state then darkens the destination. */
    void Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
               const juce::Point<float>* pivot, float scaleX, float scaleY);

    enum State { normal = 0, hover, pushed, disabled, hitTest };

    /** Scale images to the destination. Off: a low-quality image is drawn at its natural size and
        a high-quality one chosen for size at half its size on displays of scale 1. */
    bool scaleToFit = true;

private:
    struct Slot
    {
        bool loaded = false;
        juce::Image image;
        float opacity = 1.0f;
        juce::Uuid resourceId = juce::Uuid::null();
    };

    static void ClearSlot (Slot& slot);

    juce::Component* owner = nullptr;
    KxComponent* control = nullptr;
    Slot highQualitySlot, lowQualitySlot;   // state 0
    juce::Rectangle<int> highQualitySize, lowQualitySize;
    bool hasHighQuality = false, hasLowQuality = false;

    JUCE_DECLARE_NON_COPYABLE (SkinImageSet)
};
