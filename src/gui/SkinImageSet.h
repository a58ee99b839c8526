#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

class ControlSkin;
class KxComponent;
class NorvResource;

/** One image of one state in one quality: a bitmap or an SVG drawing. */
struct SkinImageSlot
{
    bool loaded = false;
    bool raster = false;                              // true: image; false: drawable
    std::unique_ptr<juce::Image> image;               // shares the pixels; its address keys its texture
    std::unique_ptr<juce::Image> cachedRendition;     // kept by the render cache
    bool owned = false;
    juce::Drawable* drawable = nullptr;
    juce::Drawable* cacheHandle = nullptr;            // the drawable's use in the SVG drawable cache
    float opacity = 1.0f;                             // for drawings; bitmaps ignore it
    juce::Uuid resourceId = juce::Uuid::null();       // one use of it is held while loaded
};

/** The drawing side of a skin part: the images it shows in its five states, each in a
    high-quality and a low-quality version, as bitmaps or SVG drawings. The set picks the version
    that suits the owner's size on screen and the display scale, scales, rotates and places it,
    can keep pre-scaled renditions, hands its bitmaps to the instance's OpenGL texture manager
    and answers pixel-exact hit tests.

    Every resource use a load takes is given back when its slot is cleared; every bitmap given
    to the texture manager is withdrawn when dropped. Message thread only: loads from other
    threads come through the update queue. */
class SkinImageSet
{
public:
    enum State { normal = 0, hover, pushed, disabled, hitTest, numStates };

    SkinImageSet();
    /** An empty set for that owner; a non-empty name goes to LoadByName. */
    SkinImageSet (juce::Component* owner, const juce::String& name);
    /** An empty set without owner or renditions that then copies the other's images. */
    SkinImageSet (const SkinImageSet& other);
    SkinImageSet& operator= (const SkinImageSet&) = delete;
    ~SkinImageSet();

    /** The component the set draws for: the default destination and the size on screen. When it
        is a control, the control reaches the core's texture manager and the GUI zoom. */
    void SetOwner (juce::Component* newOwner);
    juce::Component* GetOwner() const noexcept { return owner; }
    KxComponent* GetControl() const noexcept { return control; }

    /** The state's name, which is also its item name in a skin section; empty out of range. */
    juce::String GetStateName (int state) const;

    /** Clears, then shares the other's images (a new use of each resource, drawable and
        texture), flags and natural sizes; renditions are not copied. */
    void CopyFrom (const SkinImageSet& other);

    //==============================================================================
    // Loading. The resource-taking forms hold one use of the resource per loaded slot.

    /** Fills the set from the items named after the states in section (high quality) and in
        section + "-low-quality" (low quality). An item whose resource the store lacks is looked
        for as an image file named by the item's data, inside the resource folders only. SVG
        items of either section land in the high-quality slots. True when any slot was loaded. */
    bool LoadFromSkin (const ControlSkin& skin, const juce::String& section);
    /** "jackplatter" loads the built-in platter drawing into high-quality state 0; every other
        name loads nothing. True when a state 0 is loaded. */
    bool LoadByName (const juce::String& name);
    /** Loads the resource's data into state 0 of the chosen quality (SVG always high quality).
        The set takes over the use the caller holds for id and gives it back at once when the
        data cannot be loaded. */
    bool LoadFromResource (NorvResource* resource, bool highQuality, float opacity, const juce::Uuid& id);
    /** The same, taking a use of the stored resource with that id; false when it is missing. */
    bool LoadFromResourceId (const juce::Uuid& id, bool highQuality, float opacity);
    /** SVG or bitmap bytes into the high-quality slot of a state, without resource. SVG bytes must
        stay in place while the set holds them. */
    bool LoadFromMemory (const void* data, int size, int state);
    /** SVG into the high-quality slot of the state, whatever quality the caller means; the
        high-quality size becomes the drawing's content area. */
    bool LoadSvg (int state, const void* data, int size, float opacity, const juce::Uuid& id);
    /** A bitmap into the slot of that quality; except for "hitTest" that quality's natural size
        becomes the bitmap's. A bitmap of a stored resource is decoded once per resource id. */
    bool LoadRasterState (const void* data, int size, int state, bool highQuality, float opacity, const juce::Uuid& id);
    /** An image of the caller's as high-quality state 0. The set takes over the use the caller
        holds for id, and gives it back at once when the image is null. */
    bool SetImage (const juce::Image& image, const juce::Uuid& id);

    //==============================================================================
    /** Empties every slot; the natural sizes stay. */
    void ClearAll();
    /** Drops every pre-scaled rendition and withdraws its texture. */
    void ReleaseTextures();
    /** The render cache: on, drawing keeps renditions at the on-screen size; off drops them. */
    void SetKeepTextures (bool keep);
    bool GetKeepTextures() const noexcept { return keepTextures; }

    const std::array<SkinImageSlot, numStates>& GetHighQualitySlots() const noexcept { return highQualitySlots; }
    const std::array<SkinImageSlot, numStates>& GetLowQualitySlots() const noexcept { return lowQualitySlots; }
    /** The state's high-quality drawing, else its low-quality one; null when neither. */
    juce::Drawable* GetDrawable (int state) const;
    /** Whether either quality of the state holds an image, bitmap or drawing. */
    bool HoldsImage (int state) const;

    bool HasHighQuality() const noexcept { return hasHighQuality; }
    bool HasLowQuality() const noexcept { return hasLowQuality; }
    juce::Rectangle<int> GetHighQualitySize() const noexcept { return highQualitySize; }
    juce::Rectangle<int> GetLowQualitySize() const noexcept { return lowQualitySize; }

    //==============================================================================
    /** Draws a state into destination (the owner's bounds when null), rotated by angle about
        pivot (the destination's centre when null) when rotate is set, then scaled by (scaleX,
        scaleY) about the origin. With both qualities loaded the high-quality version is used
        once the owner is larger on screen (zoom and display scale included) than the low-quality
        one in both directions. A state without an image draws state 0, and "disabled" then
        darkens the destination. Uses the main display's scale. */
    void Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
               const juce::Point<float>* pivot, float scaleX, float scaleY);
    /** The same on a display of the given scale. */
    void Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
               const juce::Point<float>* pivot, float scaleX, float scaleY, double displayScale);
    /** Draws a state unrotated and unscaled, clipped to the rectangle. */
    void DrawClipped (juce::Rectangle<int> clip, juce::Graphics& g, int state, float angle,
                      const juce::Rectangle<int>* destination);

    /** Whether the owner, width x height now, is hit at (x, y): the "hitTest" bitmap's alpha at
        that point mapped onto the normal image's size. False without a hit image. */
    bool HitTest (int x, int y, int width, int height) const;

    //==============================================================================
    // Set directly by owners.
    juce::Rectangle<int> sourceSizeOverride;   // replaces the natural size when useOverride is set
    bool useOverride = false;
    /** Scale images to the destination. Off: a low-quality bitmap is drawn at its natural size and
        a high-quality one chosen for size at half its size on displays of scale 1. */
    bool scaleToFit = true;
    /** Draws the disabled overlay with a float rectangle. */
    bool fractionalOverlay = false;

private:
    using Slots = std::array<SkinImageSlot, numStates>;

    SkinImageSlot* FindSlot (int state, bool highQuality);
    void ClearSlot (SkinImageSlot& slot);
    bool LoadRaster (SkinImageSlot& slot, const void* data, int size, const juce::Uuid& id);
    bool LoadSvgSlot (SkinImageSlot& slot, const void* data, int size);
    bool LoadResourceData (NorvResource& resource, int state, bool highQuality, float opacity, const juce::Uuid& id);
    void QueueTexture (const juce::Image* image);
    void ReleaseTexture (const juce::Image* image);
    void UpdateSizesFromStateZero();
    juce::Rectangle<int> OwnerOnScreen() const;
    void MakeRendition (SkinImageSlot& slot, juce::Rectangle<int> area, juce::Rectangle<int> natural, double displayScale);

    juce::StringArray stateNames { "normal", "hover", "pushed", "disabled", "hitTest" };
    juce::Component* owner = nullptr;
    KxComponent* control = nullptr;
    Slots highQualitySlots, lowQualitySlots;
    juce::Rectangle<int> highQualitySize, lowQualitySize;
    bool hasLowQuality = false, hasHighQuality = false;
    bool keepTextures = false;
    juce::Rectangle<int> renderedAt;
};
