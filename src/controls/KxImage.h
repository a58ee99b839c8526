#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ImageAnimation.h"
#include "KxShape.h"
#include "KxHost.h"
#include "gui/SkinImageSet.h"

/** The picture control: a list of frames from the engine's image resources (a GIF gives one
    frame per picture, a quality pair one frame with two versions), from bytes the engine hands
    over, or from the skin. A static image draws its first frame; an animated one draws its
    current frame, which its timer steps through (see ImageAnimation), a film strip cell of the
    first frame, or whatever the engine's frame callback picks. Any frame can be drawn rotated.

    Every load is remembered in order (resources with their full-quality partners per call, and
    a copy of handed-over bytes), so that the frames released while the control is hidden come
    back exactly as they were. Message thread only. */
class KxImage : public KxShape, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit KxImage (KxCore* core);
    ~KxImage() override;

    /** Chosen once, right after creation. */
    void SetAnimated (bool shouldAnimate) { animated = shouldAnimate; }
    bool IsAnimated() const noexcept { return animated; }

    //==============================================================================
    // Frames.

    /** Appends the frames of a resource (a null full-quality id: none). While the control is
        hidden the frames wait until it is shown. */
    void LoadFrames (const juce::Uuid& resourceId, const juce::Uuid& fullQualityId);
    /** Drops every frame and every remembered load, then LoadFrames. */
    void ReplaceFrames (const juce::Uuid& resourceId, const juce::Uuid& fullQualityId);
    /** Appends the frames the bytes decode to: one per GIF picture, else one raster frame (empty
        when nothing decodes). */
    void LoadFramesFromData (juce::MemoryBlock bytes);
    /** Drops every frame; with forgetLoads nothing comes back on the next show either. */
    void ClearFrames (bool forgetLoads);
    int GetNumFrames() const noexcept { return (int) frames.size(); }
    const SkinImageSet* GetFrameImages (int index) const;

    /** The engine's use of a resource: takes one and counts it for this control. Any thread:
        the engine asks on its own threads while give-backs run on the message thread. */
    const void* TakeEngineUse (const juce::Uuid& id, int* outByteCount);
    /** Gives back one use the engine took here; more give-backs than takes are ignored. */
    void ReleaseEngineUse (const juce::Uuid& id);

    //==============================================================================
    // Animation.

    /** The frames, or the film strip's cells. */
    int GetFrameCount() const;
    void SetFrame (int index);
    int GetCurrentFrame() const noexcept { return animation.GetFrame(); }
    void Play (int mode, bool loop, int intervalMs, int startFrame);
    void SetMode (int mode) { animation.SetMode (mode); }
    void SetLoop (bool loop);
    void Stop() { animation.Stop(); }
    void SetSpeed (int intervalMs, float framesPerTick, bool restartNow) { animation.SetSpeed (intervalMs, framesPerTick, restartNow); }
    void SetInterval (int intervalMs, bool restartNow) { animation.SetInterval (intervalMs, restartNow); }
    const ImageAnimation& GetAnimation() const noexcept { return animation; }

    /** No repaint. */
    void SetFilmStrip (bool on, int frameWidth, int frameHeight);
    /** Negative values count as 0; the row height is taken from the first frame's picture now. */
    void SetFrameGrid (int rows, int columns, int frameCount);
    int GetRowHeight() const noexcept { return rowHeight; }
    /** No repaint. */
    void SetFrameCallback (KxImageFrameCallback callback, void* userData);
    void SetRotation (float angleRadians);
    /** Repaints only when the angle is not 0. */
    void SetRotationCentre (juce::Point<float> centre);

    //==============================================================================
    // KxComponent.
    void LoadSkinImages (ControlSkin& loadedSkin) override;
    juce::String GetTypeName() const override { return animated ? "animation" : "image"; }
    juce::Uuid LookupSkinId (const juce::String& skinName) const override;
    void CollectResources (juce::Array<NorvResource*>& list) override;

    //==============================================================================
    // juce.
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    struct Load
    {
        juce::Uuid resourceId = juce::Uuid::null();
        juce::Uuid fullQualityId = juce::Uuid::null();
        juce::MemoryBlock bytes;     // handed-over bytes; resourceId is null then
        bool loaded = false;
    };

    struct Frame
    {
        std::unique_ptr<SkinImageSet> images;
        bool fromSkin = false;
    };

    SkinImageSet& AppendFrame (bool fromSkin);
    void AppendGifFrames (const void* data, size_t size, const juce::Uuid& id);
    void LoadResourceFrames (const Load& load);
    void LoadDataFrames (const Load& load);
    void LoadFramesOf (Load& load);
    /** Drops every frame; the loads stay remembered, to come back on the next show. */
    void DropFrames();
    void RestoreLoads();
    void DrawFrame (juce::Graphics& g, SkinImageSet& images, const juce::Rectangle<int>* area, float scaleX, float scaleY);

    bool animated = false;
    std::vector<Frame> frames;
    std::vector<Load> loads;
    std::map<juce::Uuid, int> engineUses;
    juce::CriticalSection engineUsesLock;   // the engine's threads count uses as the message thread gives them back
    ImageAnimation animation { *this };

    bool filmStrip = false;
    int frameWidth = 0, frameHeight = 0;
    int gridFrameCount = 0, gridRows = 0, gridColumns = 0, rowHeight = 0;

    KxImageFrameCallback frameCallback = nullptr;
    void* callbackUserData = nullptr;
    juce::Point<float> rotationCentre;
    bool centreSet = false;
    float rotation = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (KxImage)
};
