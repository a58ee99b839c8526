/*
 * Keeps a list of picture frames and the list of loads that produced them, and draws one frame, or
 * one cell of the first frame, in paint. Each load is remembered first and then decoded into
 * frames, so dropped frames can be rebuilt from the loads when the control is shown again. Skin
 * frames are not in that list and come back by reloading the skin. Resources are counted: a lookup
 * that takes a use must be matched by a release, through a frame's image set, on a failed load, or
 * through the engine's own tally, which has its own lock.
 */
#include "KxImage.h"

#include "ControlOperations.h"
#include "core/KxPrefs.h"
#include "gui/AnimatedGifLoader.h"
#include "gui/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Looks at the first three bytes only, so both GIF versions match; anything shorter than four
// bytes is treated as no GIF.
bool StartsAsGif (const void* data, size_t size)
{
    return data != nullptr && size >= 4 && std::memcmp (data, "GIF", 3) == 0;
}

int SizeAsInt (size_t size)
{
    // A size above the int range is capped at the largest int instead of wrapping to a negative
    // number.
    return (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
}
}

KxImage::KxImage (KxCore* core) : KxShape (core)
{
}

KxImage::~KxImage()
{
    // Retiring comes first because engine threads can call TakeEngineUse; a use taken after the
    // loop below had run would never be given back.
    RetireFromEngineThreads();
    stopTimer();
    frames.clear();
    loads.clear();

    // Once the control is gone the engine can no longer give back the uses it took here.
    const juce::ScopedLock sl (engineUsesLock);

    // One release per use still open: a resource taken three times and given back once is released
    // twice here.
    for (const auto& [id, count] : engineUses)
        for (int i = 0; i < count; ++i)
            ResourceManager::ReleaseResource (id);

    engineUses.clear();
}

//==============================================================================
SkinImageSet& KxImage::AppendFrame (bool fromSkin)
{
    frames.push_back ({ std::make_unique<SkinImageSet> (this, juce::String()), fromSkin });
    // The image set lives on the heap, so this reference survives later growth of the vector; a
    // reference to the Frame itself would not.
    return *frames.back().images;
}

const SkinImageSet* KxImage::GetFrameImages (int index) const
{
    return juce::isPositiveAndBelow (index, (int) frames.size()) ? frames[(size_t) index].images.get() : nullptr;
}

void KxImage::AppendGifFrames (const void* data, size_t size, const juce::Uuid& id)
{
    // The stream reads the caller's bytes without copying them, so they must stay alive until the
    // pictures are decoded.
    juce::MemoryInputStream input (data, size, false);
    juce::Array<juce::Image> pictures;
    AnimatedGifLoader (input).ReadFrames (pictures);

    // The first frame holds the resource's use; without frames nothing does.
    if (pictures.isEmpty() && ! id.isNull())
        ResourceManager::ReleaseResource (id);

    // Only the first picture carries the id, so the single use taken for the resource is given
    // back once. A GIF of three pictures makes frames with the ids id, null, null.
    for (int i = 0; i < pictures.size(); ++i)
        AppendFrame (false).SetImage (pictures.getReference (i), i == 0 ? id : juce::Uuid::null());
}

void KxImage::LoadResourceFrames (const Load& load)
{
    // Passing true takes a use of each resource found, so every path from here on must either hand
    // that use to a frame or release it.
    auto* fullQuality = load.fullQualityId.isNull() ? nullptr : ResourceManager::FindResource (load.fullQualityId, true);
    auto* resource = ResourceManager::FindResource (load.resourceId, true);

    const auto giveBackFullQuality = [&]
    {
        if (fullQuality != nullptr)
            ResourceManager::ReleaseResource (load.fullQualityId);
    };

    // Without the main resource no frame is made, even if the full-quality partner was found; the
    // partner's use is then returned.
    if (resource == nullptr)
    {
        giveBackFullQuality();
        return;
    }

    const auto& data = resource->GetData();

    if (StartsAsGif (data.getData(), data.getSize()))
    {
        // A GIF has no quality partner: its use would never be given back.
        giveBackFullQuality();
        AppendGifFrames (data.getData(), data.getSize(), load.resourceId);
        return;
    }

    auto& images = AppendFrame (false);
    // The flag marks the high-quality version. A resource without a partner fills that place
    // itself; with a partner it becomes the low-quality version and the partner the high one, both
    // in the same frame.
    images.LoadFromResource (resource, fullQuality == nullptr, 1.0f, load.resourceId);

    if (fullQuality != nullptr)
        images.LoadFromResource (fullQuality, true, 1.0f, load.fullQualityId);
}

void KxImage::LoadDataFrames (const Load& load)
{
    const auto* data = load.bytes.getData();
    const auto size = load.bytes.getSize();

    if (StartsAsGif (data, size))
    {
        AppendGifFrames (data, size, juce::Uuid::null());
        return;
    }

    // Appended even when nothing decodes: it counts as a frame and draws nothing.
    AppendFrame (false).LoadRasterState (data, SizeAsInt (size), SkinImageSet::normal, true, 1.0f, juce::Uuid::null());
}

void KxImage::LoadFramesOf (Load& load)
{
    if (load.resourceId.isNull())
        LoadDataFrames (load);
    else
        LoadResourceFrames (load);

    // Set even if the resource was missing or nothing decoded, so a failed load is not retried
    // until DropFrames resets the flag.
    load.loaded = true;
}

void KxImage::LoadFrames (const juce::Uuid& resourceId, const juce::Uuid& fullQualityId)
{
    // A null resource id is not remembered at all, even when a full-quality id comes with it.
    if (resourceId.isNull())
        return;

    loads.push_back ({ resourceId, fullQualityId, {}, false });

    // A hidden control only notes the load; its loaded flag stays false, which makes RestoreLoads
    // build the frames on the next show.
    if (! isVisible())
        return;

    LoadFramesOf (loads.back());
    repaint();
}

void KxImage::ReplaceFrames (const juce::Uuid& resourceId, const juce::Uuid& fullQualityId)
{
    // Frames from the skin go as well. With a null resource id the control is left without frames.
    DropFrames();
    loads.clear();
    LoadFrames (resourceId, fullQualityId);
}

void KxImage::LoadFramesFromData (juce::MemoryBlock bytes)
{
    loads.push_back ({ juce::Uuid::null(), juce::Uuid::null(), std::move (bytes), false });
    // Decoded at once even while hidden, unlike LoadFrames. The bytes stay in the load, so the
    // frames can be decoded again after a drop.
    LoadFramesOf (loads.back());
    Repaint ({}, false);
}

void KxImage::DropFrames()
{
    frames.clear();

    // Clearing the flags is what makes RestoreLoads rebuild; without it the loads would count as
    // present and the frames would stay away.
    for (auto& load : loads)
        load.loaded = false;
}

void KxImage::ClearFrames (bool forgetLoads)
{
    DropFrames();

    if (forgetLoads)
        loads.clear();

    if (isVisible())
        repaint();
}

void KxImage::RestoreLoads()
{
    // With nothing pending, or no loads at all, the existing frames are kept and nothing is
    // decoded again.
    if (std::all_of (loads.begin(), loads.end(), [] (const Load& l) { return l.loaded; }))
        return;

    // Rebuilt from the start, so the frames keep the order of the calls that loaded them.
    frames.erase (std::remove_if (frames.begin(), frames.end(), [] (const Frame& f) { return ! f.fromSkin; }), frames.end());

    // Runs every load again, not just the pending ones. If A was loaded, B was asked for while
    // hidden and bytes C were then decoded at once, the frames stood as A, C; the rebuild gives A,
    // B, C.
    for (auto& load : loads)
        LoadFramesOf (load);
}

//==============================================================================
const void* KxImage::TakeEngineUse (const juce::Uuid& id, int* outByteCount)
{
    // The lock spans both the lookup and the count, so a give-back on the message thread cannot
    // come between taking the use and recording it.
    const juce::ScopedLock sl (engineUsesLock);
    auto* resource = id.isNull() ? nullptr : ResourceManager::FindResource (id, true);

    if (resource == nullptr)
    {
        if (outByteCount != nullptr)
            *outByteCount = 0;

        return nullptr;
    }

    // A first take creates the entry at 0 and raises it to 1.
    ++engineUses[id];

    if (outByteCount != nullptr)
        *outByteCount = SizeAsInt (resource->GetData().getSize());

    return resource->GetData().getData();
}

void KxImage::ReleaseEngineUse (const juce::Uuid& id)
{
    const juce::ScopedLock sl (engineUsesLock);
    const auto found = engineUses.find (id);

    // A give-back beyond the engine's own uses would take the frames' uses away.
    if (found == engineUses.end())
        return;

    // An entry is removed at zero, so its presence alone means that the engine still holds a use.
    // After two takes and two give-backs, a third finds nothing and is ignored.
    if (--found->second == 0)
        engineUses.erase (found);

    ResourceManager::ReleaseResource (id);
}

//==============================================================================
int KxImage::GetFrameCount() const
{
    if (! filmStrip)
        return (int) frames.size();

    // An explicit grid count wins over the picture's width, and is returned even before any
    // picture is loaded.
    if (gridFrameCount > 0)
        return gridFrameCount;

    if (frames.empty() || frameWidth <= 0)
        return 0;

    const auto& first = *frames.front().images;

    if (! first.HasHighQuality() && ! first.HasLowQuality())
        return 0;

    // Whole cells in a single row: a picture 650 wide with cells of 64 gives 10, and the remaining
    // 10 pixels are not counted.
    return first.GetHighQualitySize().getWidth() / frameWidth;
}

void KxImage::SetFrame (int index)
{
    animation.SetFrame (index, GetFrameCount());
    Repaint ({}, false);
}

void KxImage::Play (int mode, bool loop, int intervalMs, int startFrame)
{
    animation.Play (mode, loop, intervalMs, startFrame, GetFrameCount());
    Repaint ({}, false);
}

void KxImage::SetLoop (bool loop)
{
    animation.SetLoop (loop);
    Repaint ({}, false);
}

void KxImage::timerCallback()
{
    // The animation advances even when the control is not on screen; only the repaint is skipped
    // then.
    animation.Tick (GetFrameCount());

    if (isShowing())
        repaint();
}

void KxImage::SetFilmStrip (bool on, int width, int height)
{
    filmStrip = on;
    frameWidth = width;
    frameHeight = height;
}

void KxImage::SetFrameGrid (int rows, int columns, int frameCount)
{
    gridRows = juce::jmax (0, rows);
    gridColumns = juce::jmax (0, columns);
    gridFrameCount = juce::jmax (0, frameCount);
    rowHeight = 0;

    // The height is worked out once, so the frames must be loaded before this call. A picture 400
    // high with 4 rows gives 100; with no picture yet it stays 0 and paint does not move down
    // between rows.
    if (! frames.empty() && gridRows > 0)
    {
        const auto& first = *frames.front().images;

        if (first.HasHighQuality() || first.HasLowQuality())
            rowHeight = first.GetHighQualitySize().getHeight() / gridRows;
    }
}

void KxImage::SetFrameCallback (KxImageFrameCallback callback, void* userData)
{
    frameCallback = callback;
    callbackUserData = userData;
}

void KxImage::SetRotation (float angleRadians)
{
    rotation = angleRadians;
    repaint();
}

void KxImage::SetRotationCentre (juce::Point<float> centre)
{
    rotationCentre = centre;
    // A separate flag is needed because (0, 0) is a valid centre; until it is set, DrawFrame
    // passes no centre.
    centreSet = true;

    if (rotation != 0.0f)
        repaint();
}

//==============================================================================
void KxImage::LoadSkinImages (ControlSkin& loadedSkin)
{
    // The engine's loads are marked as not loaded too, so the next RestoreLoads adds their frames
    // after those of the skin.
    DropFrames();

    if (! animated)
    {
        AppendFrame (true).LoadFromSkin (loadedSkin, "image");
        return;
    }

    for (int n = 0;; ++n)
    {
        const auto section = "frame" + juce::String (n);

        // Sections are numbered from 0 and the first gap ends the list: with frame0, frame1 and
        // frame3 present, two frames are made.
        if (loadedSkin.FindSection (section) < 0)
            break;

        AppendFrame (true).LoadFromSkin (loadedSkin, section);
    }
}

juce::Uuid KxImage::LookupSkinId (const juce::String& skinName) const
{
    return ControlOperations::LookupSkinIdFor (*this, skinName);
}

void KxImage::CollectResources (juce::Array<NorvResource*>& list)
{
    for (const auto& frame : frames)
    {
        const auto& id = frame.images->GetHighQualitySlots()[SkinImageSet::normal].resourceId;

        // Passing false looks the resource up without taking a use, so no release is owed for it
        // here.
        if (! id.isNull())
            if (auto* resource = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (resource);
    }

    KxShape::CollectResources (list);
}

void KxImage::visibilityChanged()
{
    if (! isVisible())
    {
        // With the preference off, a hidden control keeps its skin and frames and has nothing to
        // restore when shown.
        if (KxPrefs::GetInstance()->bUnloadSkinsWhenControlsAreHidden)
        {
            if (HasSkin())
                UnloadSkin();

            DropFrames();
        }

        return;
    }

    // The skin has to come before RestoreLoads: loading it drops all frames, which would throw
    // away any that had just been rebuilt.
    if (! HasSkin() && GetCurrentSkinName().isNotEmpty())
        SetSkinByName (GetCurrentSkinName());

    RestoreLoads();
}

//==============================================================================
void KxImage::DrawFrame (juce::Graphics& g, SkinImageSet& images, const juce::Rectangle<int>* area, float scaleX, float scaleY)
{
    images.Draw (g, SkinImageSet::normal, rotation != 0.0f, rotation, area, centreSet ? &rotationCentre : nullptr, scaleX, scaleY);
}

void KxImage::paint (juce::Graphics& g)
{
    if (frames.empty())
        return;

    if (! animated)
    {
        DrawFrame (g, *frames.front().images, nullptr, 1.0f, 1.0f);
        return;
    }

    // The callback is asked on every paint of an animated image, and its answer replaces the
    // timer's frame. It is stored unchecked, so the plain frame list below tests the index before
    // using it.
    if (frameCallback != nullptr)
        animation.SetFrameUnchecked (frameCallback (callbackUserData));

    const int current = animation.GetFrame();

    if (! filmStrip)
    {
        if (juce::isPositiveAndBelow (current, (int) frames.size()))
            DrawFrame (g, *frames[(size_t) current].images, nullptr, 1.0f, 1.0f);

        return;
    }

    auto& strip = *frames.front().images;

    if (! strip.HasHighQuality() && ! strip.HasLowQuality())
        return;

    juce::Point<int> offset (-current * frameWidth, 0);

    // Cells are counted along each row. With 4 columns, cells 64 wide and rows 50 high, frame 5 is
    // column 1 of row 1, giving an offset of (-64, -50).
    if (gridRows > 0 && gridColumns > 0)
        offset = { -frameWidth * (current % gridColumns), -(current / gridColumns) * rowHeight };

    const auto size = strip.HasHighQuality() ? strip.GetHighQualitySize() : strip.GetLowQualitySize();
    // The area is the whole strip, shifted so that the wanted cell lies at the control's origin.
    const juce::Rectangle<int> area (offset.x, offset.y, size.getWidth(), size.getHeight());
    // The scale fits one cell, not the strip, to the control: a cell 64 wide in a control 128 wide
    // gives 2. A cell size of 0 or less means no scaling and avoids a division by zero.
    const float scaleX = frameWidth > 0 ? (float) getWidth() / (float) frameWidth : 1.0f;
    const float scaleY = frameHeight > 0 ? (float) getHeight() / (float) frameHeight : 1.0f;
    DrawFrame (g, strip, &area, scaleX, scaleY);
}
