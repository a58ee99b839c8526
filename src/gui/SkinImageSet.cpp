/*
 * Holds the bitmaps and SVG drawings of a skin part in two quality slots per state and paints the
 * one that fits. Load calls end in LoadRaster or LoadSvgSlot, which empty the slot first; the
 * calling load then records flags, natural size, opacity and resource id, so ClearSlot knows what
 * to give back. Resource uses, drawable cache handles and queued textures are tied to the slots,
 * and ClearSlot is where they are returned together. Draw chooses quality, state and transform,
 * then has MakeRendition store a pre-scaled copy for later draws when the render cache is on.
 * HitTest reads the hit bitmap's alpha, using the normal image of the same quality as its
 * coordinate reference.
 */
#include "SkinImageSet.h"

#include "ControlSkin.h"
#include "GuiManager.h"
#include "ImageDecoder.h"
#include "KxComponent.h"
#include "KxContainer.h"
#include "NorvaneGLManager.h"
#include "ResourceManager.h"
#include "SvgDrawableCache.h"
#include "core/KxCore.h"
#include "core/SharedHelpers.h"

#include <limits>

namespace
{
// The primary display can be absent, for example on a machine without a screen, and the scale then
// falls back to 1.
double MainDisplayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

// The multi-jack platter: a round plate with six sockets. Kept in place for the program's life,
// as the drawable cache keys it by address.
const char jackPlatterSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 301 301\" width=\"301\" height=\"301\">"
    "<defs><radialGradient id=\"plate\" cx=\"50%\" cy=\"45%\" r=\"55%\">"
    "<stop offset=\"0\" stop-color=\"#4a4f55\"/><stop offset=\"1\" stop-color=\"#1e2124\"/></radialGradient></defs>"
    "<rect x=\"0\" y=\"0\" width=\"301\" height=\"301\" fill=\"none\"/>"
    "<circle cx=\"150.5\" cy=\"150.5\" r=\"148\" fill=\"url(#plate)\" stroke=\"#0d0e10\" stroke-width=\"4\"/>"
    "<circle cx=\"150.5\" cy=\"150.5\" r=\"118\" fill=\"none\" stroke=\"#5c6167\" stroke-width=\"2\"/>"
    "<g fill=\"#0b0c0d\" stroke=\"#8a9096\" stroke-width=\"3\">"
    "<circle cx=\"150.5\" cy=\"62\" r=\"22\"/><circle cx=\"227.1\" cy=\"106.3\" r=\"22\"/>"
    "<circle cx=\"227.1\" cy=\"194.8\" r=\"22\"/><circle cx=\"150.5\" cy=\"239\" r=\"22\"/>"
    "<circle cx=\"73.9\" cy=\"194.8\" r=\"22\"/><circle cx=\"73.9\" cy=\"106.3\" r=\"22\"/></g>"
    "<circle cx=\"150.5\" cy=\"150.5\" r=\"30\" fill=\"#2b2f33\" stroke=\"#8a9096\" stroke-width=\"3\"/>"
    "</svg>";

// A composite carries a content area of its own, which can differ from the bounds of the shapes
// painted in it, so margins around a drawing count towards its natural size. Other drawables have
// only their painted bounds. Both are rounded to whole pixels.
juce::Rectangle<int> ContentArea (const juce::Drawable& drawable)
{
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
        return composite->getContentArea().toNearestInt();

    return drawable.getDrawableBounds().toNearestInt();
}

// Null or empty data counts as not SVG, so callers go on to the bitmap route, where LoadRaster
// turns it down as well.
bool IsSvg (const void* data, int size)
{
    return data != nullptr && size > 0 && IsSvgData (static_cast<const char*> (data), size);
}
}

//==============================================================================
SkinImageSet::SkinImageSet() = default;

SkinImageSet::SkinImageSet (juce::Component* newOwner, const juce::String& name)
{
    // The owner comes first so that textures queued by a load can already reach the control's
    // core.
    SetOwner (newOwner);

    if (name.isNotEmpty())
        LoadByName (name);
}

SkinImageSet::SkinImageSet (const SkinImageSet& other)
{
    // The new set has no control at this point, so CopyFrom copies the images but queues no
    // textures for them.
    CopyFrom (other);
}

SkinImageSet::~SkinImageSet()
{
    // Member destructors alone would not do: resource uses are held as plain ids and drawables as
    // raw pointers, so only ClearSlot gives them back.
    ClearAll();
}

// Both pointers are borrowed. Dropping a bitmap goes through the control to its core, so the
// control must still exist when the slots are cleared or the set is destroyed.
void SkinImageSet::SetOwner (juce::Component* newOwner)
{
    owner = newOwner;
    // Null for a null owner or a component that is not a control; the set then draws without
    // textures and renditions.
    control = dynamic_cast<KxComponent*> (newOwner);
}

juce::String SkinImageSet::GetStateName (int state) const
{
    // JUCE's StringArray returns an empty string for an index out of range, so no check is needed
    // here.
    return stateNames[state];
}

void SkinImageSet::CopyFrom (const SkinImageSet& other)
{
    ClearAll();

    for (const bool high : { true, false })
    {
        const auto& from = high ? other.highQualitySlots : other.lowQualitySlots;
        auto& to = high ? highQualitySlots : lowQualitySlots;

        for (size_t i = 0; i < to.size(); ++i)
        {
            const auto& source = from[i];
            auto& slot = to[i];

            slot.loaded = source.loaded;
            slot.raster = source.raster;

            if (source.image != nullptr)
            {
                // The new juce::Image object shares the pixels but has its own address, so each
                // set queues and withdraws its own texture without touching the other's.
                slot.image = std::make_unique<juce::Image> (*source.image);
                QueueTexture (slot.image.get());
            }

            slot.owned = source.owned;

            // Retaining the handle gives this slot its own use in the drawable cache, so either
            // set can be cleared first.
            if (source.cacheHandle != nullptr)
                slot.drawable = slot.cacheHandle = SvgDrawableCache::Retain (source.cacheHandle);

            slot.opacity = source.opacity;

            // The id is stored only when a use was really taken. If the store no longer has the
            // resource, the id stays null and ClearSlot gives nothing back.
            if (! source.resourceId.isNull() && ResourceManager::FindResource (source.resourceId, true) != nullptr)
                slot.resourceId = source.resourceId;
        }
    }

    hasLowQuality = other.hasLowQuality;
    hasHighQuality = other.hasHighQuality;
    scaleToFit = other.scaleToFit;
    highQualitySize = other.highQualitySize;
    lowQualitySize = other.lowQualitySize;
}

//==============================================================================
SkinImageSlot* SkinImageSet::FindSlot (int state, bool highQuality)
{
    // Null for a state outside 0 to numStates - 1; the loading methods turn that into a false
    // result.
    if (state < 0 || state >= numStates)
        return nullptr;

    return &(highQuality ? highQualitySlots : lowQualitySlots)[(size_t) state];
}

// The manager receives the image's address, so the image object must stay where it is until
// ReleaseTexture is called with the same pointer. Without a control or a manager for its core
// nothing happens.
void SkinImageSet::QueueTexture (const juce::Image* image)
{
    if (control != nullptr)
        if (auto* manager = NorvaneGLManager::Of (control->GetCore()))
            manager->QueueTexture (image);
}

void SkinImageSet::ReleaseTexture (const juce::Image* image)
{
    if (control != nullptr)
        if (auto* manager = NorvaneGLManager::Of (control->GetCore()))
            manager->ReleaseTexture (image);
}

// Gives back what the slot holds and resets it to defaults. Every load runs this before filling a
// slot, so a failed load leaves the slot empty rather than with its former image.
void SkinImageSet::ClearSlot (SkinImageSlot& slot)
{
    // The drawable goes before the resource whose data keyed it, so no cache entry ever points
    // at freed text.
    SvgDrawableCache::Release (slot.cacheHandle);

    if (slot.owned)
    {
        // The texture is withdrawn while the image still exists, because the reset at the end
        // destroys the object whose address is the key.
        if (slot.image != nullptr)
            ReleaseTexture (slot.image.get());

        // A drawable equal to the cache handle belongs to the cache and was released above;
        // deleting it here would free it under other sets.
        if (slot.drawable != nullptr && slot.drawable != slot.cacheHandle)
            delete slot.drawable;
    }

    if (slot.cachedRendition != nullptr)
        ReleaseTexture (slot.cachedRendition.get());

    if (! slot.resourceId.isNull())
        ResourceManager::ReleaseResource (slot.resourceId);

    // This destroys both image objects and nulls the id and handle, so clearing the same slot
    // twice gives nothing back twice.
    slot = {};
}

void SkinImageSet::ClearAll()
{
    for (size_t i = 0; i < highQualitySlots.size(); ++i)
    {
        ClearSlot (highQualitySlots[i]);
        ClearSlot (lowQualitySlots[i]);
    }

    hasHighQuality = hasLowQuality = false;
}

void SkinImageSet::ReleaseTextures()
{
    for (auto* slots : { &highQualitySlots, &lowQualitySlots })
        for (auto& slot : *slots)
            if (slot.cachedRendition != nullptr)
            {
                // Withdrawn before the reset, as the address is no longer valid as a key once the
                // image is gone.
                ReleaseTexture (slot.cachedRendition.get());
                slot.cachedRendition.reset();
            }
}

void SkinImageSet::SetKeepTextures (bool keep)
{
    // Switching on builds nothing by itself; the next Draw that paints a slot directly makes its
    // rendition.
    keepTextures = keep;

    if (! keep)
        ReleaseTextures();
}

bool SkinImageSet::HoldsImage (int state) const
{
    return state >= 0 && state < numStates
        && (highQualitySlots[(size_t) state].loaded || lowQualitySlots[(size_t) state].loaded);
}

// The pointer is borrowed: clearing the slot gives up the use in the drawable cache that keeps it.
juce::Drawable* SkinImageSet::GetDrawable (int state) const
{
    if (state < 0 || state >= numStates)
        return nullptr;

    const auto& high = highQualitySlots[(size_t) state];

    if (! high.raster && high.drawable != nullptr)
        return high.drawable;

    return lowQualitySlots[(size_t) state].drawable;
}

//==============================================================================
bool SkinImageSet::LoadRaster (SkinImageSlot& slot, const void* data, int size, const juce::Uuid& id)
{
    // The slot may hold the last other use of the same resource, so the caller must already hold
    // its own use of id, or data could be freed here.
    ClearSlot (slot);

    // Decoded once per stored resource: every set showing it shares the pixels. Other bytes are
    // decoded on their own, as their address says nothing about their contents.
    juce::Image image;
    // The lookup adds no use: the resource is only consulted during this call, and the use the
    // slot keeps is the caller's.
    auto* resource = id.isNull() ? nullptr : ResourceManager::FindResource (id, false);

    if (resource != nullptr && resource->GetData().getData() == data)
        image = resource->GetRasterImage();
    else if (data != nullptr && size > 0)
        image = ImageDecoder::Decode (data, (size_t) size).image;

    // The slot stays empty and no id is stored, so the use of the resource remains the caller's to
    // give back.
    if (! image.isValid())
        return false;

    slot.loaded = slot.raster = slot.owned = true;
    slot.image = std::make_unique<juce::Image> (image);
    QueueTexture (slot.image.get());
    return true;
}

bool SkinImageSet::LoadSvgSlot (SkinImageSlot& slot, const void* data, int size)
{
    ClearSlot (slot);
    // Drawable and handle are the same pointer and owned stays false, which makes the cache
    // release in ClearSlot the only clean-up for a drawing. The cache works from the caller's
    // text, hence the rule that the bytes stay in place.
    slot.drawable = slot.cacheHandle = SvgDrawableCache::GetDrawable (data, size);
    slot.loaded = slot.drawable != nullptr;
    slot.opacity = 1.0f;
    return slot.loaded;
}

bool SkinImageSet::LoadSvg (int state, const void* data, int size, float opacity, const juce::Uuid& id)
{
    auto* slot = FindSlot (state, true);

    if (slot == nullptr || ! LoadSvgSlot (*slot, data, size))
        return false;

    // Flags, opacity and id are set after LoadSvgSlot, since its ClearSlot would wipe them. On
    // failure the id is not stored and the use stays with the caller.
    hasHighQuality = true;
    slot->opacity = opacity;
    slot->resourceId = id;
    highQualitySize = ContentArea (*slot->drawable);
    return true;
}

bool SkinImageSet::LoadRasterState (const void* data, int size, int state, bool highQuality, float opacity, const juce::Uuid& id)
{
    auto* slot = FindSlot (state, highQuality);

    if (slot == nullptr || ! LoadRaster (*slot, data, size, id))
        return false;

    (highQuality ? hasHighQuality : hasLowQuality) = true;
    slot->opacity = opacity;
    slot->resourceId = id;

    // The natural size follows the bitmap loaded last, so the hit bitmap is left out: it is not
    // drawn and must not change how the visible states are scaled.
    if (state != hitTest)
        (highQuality ? highQualitySize : lowQualitySize) = slot->image->getBounds();

    return true;
}

bool SkinImageSet::LoadResourceData (NorvResource& resource, int state, bool highQuality, float opacity, const juce::Uuid& id)
{
    const auto& data = resource.GetData();
    // Sizes are passed on as int, so a block longer than 2147483647 bytes is capped there instead
    // of wrapping to a negative number.
    const int size = (int) juce::jmin (data.getSize(), (size_t) std::numeric_limits<int>::max());

    if (IsSvg (data.getData(), size))
        return LoadSvg (state, data.getData(), size, opacity, id);

    return LoadRasterState (data.getData(), size, state, highQuality, opacity, id);
}

bool SkinImageSet::LoadFromResource (NorvResource* resource, bool highQuality, float opacity, const juce::Uuid& id)
{
    if (resource == nullptr)
        return false;

    // Needed for SVG data asked for in low quality: the drawing goes to the high-quality slot, and
    // without this the old low-quality image would remain in state 0.
    if (auto* slot = FindSlot (normal, highQuality))
        ClearSlot (*slot);

    if (LoadResourceData (*resource, normal, highQuality, opacity, id))
        return true;

    // Nothing holds the image, so nothing would ever give its use back.
    if (! id.isNull())
        ResourceManager::ReleaseResource (id);

    return false;
}

bool SkinImageSet::LoadFromResourceId (const juce::Uuid& id, bool highQuality, float opacity)
{
    // The use is taken before the slot is cleared. If the slot holds the only use of the same id,
    // the count goes from 1 to 2 and back to 1, and the resource survives the reload.
    auto* resource = ResourceManager::FindResource (id, true);
    return resource != nullptr && LoadFromResource (resource, highQuality, opacity, id);
}

bool SkinImageSet::LoadFromMemory (const void* data, int size, int state)
{
    auto* slot = FindSlot (state, true);

    if (slot == nullptr)
        return false;

    ClearSlot (*slot);

    if (IsSvg (data, size))
        return LoadSvg (state, data, size, 1.0f, juce::Uuid::null());

    return LoadRasterState (data, size, state, true, 1.0f, juce::Uuid::null());
}

bool SkinImageSet::SetImage (const juce::Image& image, const juce::Uuid& id)
{
    // The caller's use of id must be taken before this call, because clearing may give back the
    // slot's use of that same id.
    auto& slot = highQualitySlots[normal];
    ClearSlot (slot);

    if (! image.isValid())
    {
        if (! id.isNull())
            ResourceManager::ReleaseResource (id);

        return false;
    }

    slot.loaded = slot.raster = slot.owned = true;
    slot.image = std::make_unique<juce::Image> (image);
    slot.resourceId = id;
    hasHighQuality = true;
    highQualitySize = image.getBounds();
    QueueTexture (slot.image.get());
    return true;
}

// LoadSvgSlot sets neither flags nor sizes, so LoadByName derives them here from state 0. A
// quality that is not loaded keeps its old size, which Draw ignores while the flag is false.
void SkinImageSet::UpdateSizesFromStateZero()
{
    for (const bool high : { true, false })
    {
        const auto& slot = (high ? highQualitySlots : lowQualitySlots)[normal];
        (high ? hasHighQuality : hasLowQuality) = slot.loaded;

        if (! slot.loaded)
            continue;

        if (slot.raster && slot.image != nullptr)
            (high ? highQualitySize : lowQualitySize) = slot.image->getBounds();
        else if (slot.drawable != nullptr)
            (high ? highQualitySize : lowQualitySize) = ContentArea (*slot.drawable);
    }
}

bool SkinImageSet::LoadByName (const juce::String& name)
{
    ClearAll();

    // The length leaves out the terminating zero that sizeof counts. An unknown name leaves the
    // set empty, as it has just been cleared.
    if (name == "jackplatter")
        LoadSvgSlot (highQualitySlots[normal], jackPlatterSvg, (int) sizeof (jackPlatterSvg) - 1);

    UpdateSizesFromStateZero();
    return hasHighQuality || hasLowQuality;
}

bool SkinImageSet::LoadFromSkin (const ControlSkin& skin, const juce::String& section)
{
    // Clearing comes before the section check, so an unknown section empties the set as well as
    // returning false.
    ClearAll();

    if (skin.FindSection (section) < 0)
        return false;

    bool any = false;

    for (const bool firstPass : { true, false })
    {
        const auto sectionName = firstPass ? section : section + "-low-quality";

        // Most skins have no low-quality sections: each frame of a film strip would look for the
        // missing section once per state.
        if (! firstPass && skin.FindSection (sectionName) < 0)
            continue;

        for (int state = 0; state < numStates; ++state)
        {
            const auto& item = stateNames[state];

            if (skin.GetItemType (sectionName, item) != ControlSkin::itemImage)
                continue;

            // An item without an id is skipped even if it names a file, since the id is what a
            // file is stored and later released under.
            const auto id = skin.GetItemId (sectionName, item);

            if (id.isNull())
                continue;

            // The use taken here either passes to the slot with the id or is given back at the end
            // of this turn of the loop.
            auto* resource = ResourceManager::FindResource (id, true);

            if (resource == nullptr)
            {
                // Resolved inside the resource folders only.
                if (const auto path = skin.GetItemData (sectionName, item).toString(); path.isNotEmpty())
                    resource = ResourceManager::FindImageFile (path, id);

                if (resource == nullptr)
                    continue;
            }

            const auto& data = resource->GetData();
            const int size = (int) juce::jmin (data.getSize(), (size_t) std::numeric_limits<int>::max());
            bool loaded = false;

            // SVG is recognised by content whatever the resource type, while other data must be
            // typed as an image. An SVG in the low-quality pass replaces what the first pass put
            // in the high-quality slot of that state, and clearing that slot gives the earlier use
            // back.
            if (IsSvg (data.getData(), size))
                loaded = LoadSvg (state, data.getData(), size, 1.0f, id);
            else if (resource->GetType() == NorvResource::typeImage)
                loaded = LoadRasterState (data.getData(), size, state, firstPass, 1.0f, id);

            // A state that holds nothing keeps no use of the resource.
            if (! loaded)
                ResourceManager::ReleaseResource (id);

            any = any || loaded;
        }
    }

    return any;
}

//==============================================================================
juce::Rectangle<int> SkinImageSet::OwnerOnScreen() const
{
    // Through every parent and every transform: the zoom and the panel's scale are in it.
    return owner->localAreaToGlobal (owner->getLocalBounds());
}

void SkinImageSet::Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
                         const juce::Point<float>* pivot, float scaleX, float scaleY)
{
    Draw (g, state, rotate, angle, destination, pivot, scaleX, scaleY, MainDisplayScale());
}

void SkinImageSet::Draw (juce::Graphics& g, int state, bool rotate, float angle, const juce::Rectangle<int>* destination,
                         const juce::Point<float>* pivot, float scaleX, float scaleY, double displayScale)
{
    if (! hasHighQuality && ! hasLowQuality)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto area = destination != nullptr ? *destination
                                             : (owner != nullptr ? owner->getLocalBounds() : juce::Rectangle<int>());

    bool useHighQuality = hasHighQuality;
    bool chosenForSize = false;

    if (hasHighQuality && hasLowQuality)
    {
        // The owner's whole on-screen size decides, not the destination. With a low-quality size
        // of 100 x 50, an owner of 80 x 40 on screen at display scale 2 counts as 160 x 80 and
        // gets high quality; at scale 1 it stays 80 x 40 and gets low quality.
        auto onScreen = owner != nullptr ? OwnerOnScreen() : area;

        if (displayScale != 1.0)
            onScreen.setSize ((int) (onScreen.getWidth() * displayScale), (int) (onScreen.getHeight() * displayScale));

        useHighQuality = onScreen.getWidth() > lowQualitySize.getWidth() && onScreen.getHeight() > lowQualitySize.getHeight();
        chosenForSize = useHighQuality;
    }

    const auto natural = useOverride ? sourceSizeOverride : (useHighQuality ? highQualitySize : lowQualitySize);
    auto& slots = useHighQuality ? highQualitySlots : lowQualitySlots;
    const bool validState = state >= 0 && state < numStates;
    // A state out of range, such as -1 or 5, is drawn as state 0.
    auto* slot = &slots[validState ? (size_t) state : 0];
    bool overlay = false;

    if (! slot->loaded)
    {
        slot = &slots[normal];
        // The darkening stands in for a missing disabled image only; a loaded one is drawn as it
        // is.
        overlay = state == disabled;
    }

    if (slot->loaded && slot->cachedRendition != nullptr)
    {
        const auto now = owner != nullptr ? OwnerOnScreen() : renderedAt;

        // Only the size is compared, so moving the owner keeps the rendition. One made at 300 x
        // 120 is still used at 301 x 120, and dropped at 302 x 120.
        if (owner == nullptr || (std::abs (now.getWidth() - renderedAt.getWidth()) <= 1
                                 && std::abs (now.getHeight() - renderedAt.getHeight()) <= 1))
        {
            g.drawImage (*slot->cachedRendition, area.toFloat(), juce::RectanglePlacement::stretchToFit);
            // A null slot skips the direct drawing below, while the disabled overlay still
            // follows.
            slot = nullptr;
        }
        else
        {
            // All renditions go, because renderedAt is one value for the whole set. The slot stays
            // set, so the image is drawn directly below and a fresh rendition can be made.
            ReleaseTextures();
        }
    }

    // The check on the natural size also protects the divisions here and in MakeRendition from a
    // zero width or height.
    if (slot != nullptr && slot->loaded && ! natural.isEmpty())
    {
        float fx = (float) area.getWidth() / (float) natural.getWidth();
        float fy = (float) area.getHeight() / (float) natural.getHeight();
        const bool bitmap = slot->raster && slot->image != nullptr;

        // A 200 x 100 bitmap is drawn at 200 x 100 when no choice by size was made, and at 100 x
        // 50 when it was chosen at display scale 1. At other display scales a chosen bitmap keeps
        // the factors that fit it to the area.
        if (bitmap && ! scaleToFit)
        {
            if (! chosenForSize)
                fx = fy = 1.0f;
            else if (displayScale == 1.0)
                fx = fy = 0.5f;
        }

        // Drawings are scaled only to fit, and ignore the size choice and the extra scaling.
        const bool scaled = bitmap ? (scaleToFit || chosenForSize) : (scaleToFit && (fx != 1.0f || fy != 1.0f));
        // A given pivot is in the image's natural coordinates and is scaled with the image: (50,
        // 50) on a 100 x 100 image drawn at 200 x 200 becomes (100, 100). The default centre is
        // already in destination units and must not be scaled again.
        auto centre = pivot != nullptr ? *pivot : juce::Point<float> ((float) area.getWidth() * 0.5f, (float) area.getHeight() * 0.5f);
        juce::AffineTransform transform;

        if (scaled)
        {
            transform = juce::AffineTransform::scale (fx, fy);

            if (pivot != nullptr)
                centre = { centre.x * fx, centre.y * fy };
        }

        if (rotate)
            transform = transform.rotated (angle, centre.x, centre.y);

        // Moving comes after scaling and rotating, because both work in coordinates that start at
        // the area's top left corner.
        if (destination != nullptr)
            transform = transform.translated ((float) area.getX(), (float) area.getY());

        if (bitmap)
        {
            // Applied last and about the origin, so the position is scaled too: a bitmap placed at
            // x = 10 with scaleX 2 starts at x = 20.
            if (scaleX != 1.0f || scaleY != 1.0f)
                transform = transform.scaled (scaleX, scaleY);

            if (! g.getClipBounds().isEmpty())
                g.drawImageTransformed (*slot->image, transform);

            MakeRendition (*slot, area, natural, displayScale);
        }
        else if (slot->drawable != nullptr)
        {
            slot->drawable->draw (g, slot->opacity, transform);
            MakeRendition (*slot, area, natural, displayScale);
        }
    }

    if (overlay)
    {
        // Alpha 76 of 255 is about 30 percent black.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));

        if (fractionalOverlay)
            g.fillRect (area.toFloat());
        else
            g.fillRect (area);
    }
}

void SkinImageSet::MakeRendition (SkinImageSlot& slot, juce::Rectangle<int> area, juce::Rectangle<int> natural, double displayScale)
{
    // The control leads to the zoom and the owner gives the size, so both are needed as well as
    // the render cache being on.
    if (! keepTextures || control == nullptr || owner == nullptr)
        return;

    auto* core = control->GetCore();

    if (core == nullptr || core->guiManager == nullptr)
        return;

    auto* root = core->guiManager.get();
    const double containerScale = root->GetContainer() != nullptr ? root->GetContainer()->GetScale() : 1.0;
    // Combines the scales between the owner's own units and display pixels. An owner of 100 x 40
    // with container scale 1, zoom 1.5 and display scale 2 gives f = 3 and a rendition of 300 x
    // 120.
    const double f = containerScale * root->GetZoom() * displayScale;
    const double fx = (double) area.getWidth() / natural.getWidth();
    const double fy = (double) area.getHeight() / natural.getHeight();

    // A bitmap whose natural size equals the area needs no fitting, so it gets no rendition.
    if (slot.raster && fx == 1.0 && fy == 1.0)
        return;

    const int width = (int) (owner->getWidth() * f);
    const int height = (int) (owner->getHeight() * f);

    if (width < 1 || height < 1)
        return;

    if (slot.cachedRendition != nullptr)
        ReleaseTexture (slot.cachedRendition.get());

    slot.cachedRendition = std::make_unique<juce::Image> (juce::Image::ARGB, width, height, true);

    {
        // The context lives in this inner block so that drawing into the image has ended before
        // the image is queued as a texture.
        juce::Graphics rg (*slot.cachedRendition);
        rg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Fitting and display scale are joined in one step, so the source is resampled once. A 200
        // x 80 source for a 100 x 40 area at f = 3 is scaled by 0.5 * 3 = 1.5 to 300 x 120.
        const auto transform = juce::AffineTransform::scale ((float) (f * fx), (float) (f * fy));

        if (slot.raster)
            rg.drawImageTransformed (*slot.image, transform);
        else
            slot.drawable->draw (rg, 1.0f, transform);
    }

    // Stored without the display scale, in the same units that Draw compares with later.
    renderedAt = OwnerOnScreen();
    QueueTexture (slot.cachedRendition.get());
}

void SkinImageSet::DrawClipped (juce::Rectangle<int> clip, juce::Graphics& g, int state, float angle,
                                const juce::Rectangle<int>* destination)
{
    // Restores the caller's clip region on return. Rotation is switched off in the call below, so
    // the angle has no effect.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    Draw (g, state, false, angle, destination, nullptr, 1.0f, 1.0f);
}

bool SkinImageSet::HitTest (int x, int y, int width, int height) const
{
    // Only a bitmap can answer a hit test, since its pixels are read; a drawing in the hit state
    // counts as none.
    const auto usable = [] (const SkinImageSlot& s) { return s.loaded && s.raster && s.image != nullptr; };
    const bool high = usable (highQualitySlots[hitTest]);

    if (! high && ! usable (lowQualitySlots[hitTest]))
        return false;

    const auto& slots = high ? highQualitySlots : lowQualitySlots;
    const auto& hitImage = *slots[hitTest].image;
    // The point is mapped onto the normal image of the same quality as the hit bitmap. If that
    // slot is empty, r stays empty and the point is used unchanged.
    const auto& reference = slots[normal];
    juce::Rectangle<int> r;

    if (reference.image != nullptr)
        r = reference.image->getBounds();
    else if (reference.drawable != nullptr)
    {
        const auto bounds = reference.drawable->getDrawableBounds();
        r = { (int) bounds.getX(), (int) bounds.getY(), (int) bounds.getWidth(), (int) bounds.getHeight() };
    }

    // With a normal image 200 wide and an owner 100 wide, x = 30 becomes 200 / 100 * 30 = 60. A
    // width of zero or less skips the division.
    if (r.getWidth() > 0 && width != r.getWidth() && width > 0)
        x = juce::roundToInt ((float) r.getWidth() / (float) width * (float) x);

    if (r.getHeight() > 0 && height != r.getHeight() && height > 0)
        y = juce::roundToInt ((float) r.getHeight() / (float) height * (float) y);

    // Checked after the mapping and against the hit bitmap's own size, which may differ from the
    // normal image's; points beyond it are misses.
    if (x < 0 || y < 0 || x >= hitImage.getWidth() || y >= hitImage.getHeight())
        return false;

    // Any alpha above zero is a hit, so faint, half-transparent edges count too.
    return hitImage.getPixelAt (x, y).getAlpha() != 0;
}
