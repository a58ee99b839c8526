#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class ControlSkin;

/** What a slider draws, from skin images only: a track ("slider-track-back", optionally split at
    the handle's centre with "slider-track-filled") and a handle ("slider-handle") moving along the
    travel; or, when the skin has "state0", the track and one film-strip frame ("state0",
    "state1", ...) picked by the value. Also the trapezoid that restricts clicks on a slanted
    vertical slider. The slider owns one. Message thread. */
class SliderDrawing
{
public:
    explicit SliderDrawing (juce::Component& owner);
    ~SliderDrawing();

    /** What one layout depends on besides the options below. */
    struct Frame
    {
        int width = 0, height = 0;
        double proportion = 0.0;        // the value's position on the skewed range
        double normalisedValue = 0.0;   // moves a slanted handle sideways
        int imageState = 0;             // 0 normal, 1 hover, 3 disabled
    };

    /** Where everything goes, in the slider's own coordinates. */
    struct Layout
    {
        juce::Rectangle<int> trackArea;   // the track's full extent across the travel
        juce::Rectangle<int> track;       // trackArea less the insets at either end
        juce::Rectangle<int> handle;      // layered mode only
        juce::Rectangle<int> filled, plain;
        juce::Rectangle<int> frame;       // film-strip mode only
    };

    void LoadSkinImages (const ControlSkin& skin);
    void ReleaseSkinImages();
    /** The two built-in pictures (a bar and a disc) in place of a skin. */
    void LoadBuiltInImages();
    /** A track and a handle picture (SVG or bitmap bytes that stay in place) in place of a skin;
        the filled track stays empty. */
    void LoadImages (const void* track, int trackSize, const void* handle, int handleSize);

    /** The handle's length as a fraction of the slider's, from the loaded images; 0 when a track
        but no handle is loaded; unchanged without a track. */
    void UpdateHandleFraction();

    Layout ComputeLayout (const Frame& frame) const;
    /** Draws and remembers the handle rectangle for the hit test. */
    void Draw (juce::Graphics& g, const Frame& frame);

    /** The trapezoid for a slider of that size; empty when the hit path is off. */
    juce::Path MakeHitPath (int width, int height) const;

    bool IsFilmStrip() const noexcept;
    bool HasTrackImages() const noexcept;
    bool HasHandleImages() const noexcept;
    /** The loaded image's size, or empty. */
    juce::Rectangle<int> GetTrackImageSize() const noexcept;
    juce::Rectangle<int> GetHandleImageSize() const noexcept;
    int GetFrameCount() const noexcept;

    bool vertical = false;
    float handleFraction = 0.2f;
    int handleWidth = 0, handleHeight = 0;
    bool customHandleSize = false;
    int trackWidth = 0;
    bool customTrackWidth = false;
    int offsetAtMin = 0, offsetAtMax = 0;
    int topMargin = 0, bottomMargin = 0;
    int trackStartInset = 0, trackEndInset = 0;
    bool hitPathEnabled = false;
    int hitLeft = 0, hitRight = 0, hitTop = 0, hitBottom = 0;
    /** Where the handle was last drawn in layered mode. */
    juce::Rectangle<int> lastHandle;

private:
    struct Images;
    juce::Component& owner;
    std::unique_ptr<Images> images;

    JUCE_DECLARE_NON_COPYABLE (SliderDrawing)
};
