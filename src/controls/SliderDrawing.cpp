/*
 * Works out and paints a slider's track and handle, or its track and one film-strip frame, from
 * loaded image sets. Loading chooses the mode and, for a layered skin, derives the handle's
 * relative length. Draw then asks ComputeLayout for rectangles built from the frame's size and
 * value and the public options, and paints the images into them. MakeHitPath uses the same
 * sideways offsets to build the click area of a slanted slider. The options are read afresh on
 * each call, except that handleFraction stays as last computed or set.
 */
#include "SliderDrawing.h"

#include "FilmStrip.h"
#include "gui/ControlSkin.h"
#include "gui/SkinImageSet.h"

#include <cmath>
#include <vector>

namespace
{
bool HasImages (const SkinImageSet& set)
{
    return set.HasHighQuality() || set.HasLowQuality();
}

// The high-quality size wins when both kinds are loaded, so the handle's fraction compares like
// with like whenever track and handle offer the same kinds.
juce::Rectangle<int> ImageSize (const SkinImageSet& set)
{
    if (! HasImages (set))
        return {};

    return set.HasHighQuality() ? set.GetHighQualitySize() : set.GetLowQualitySize();
}

/** A non-finite or out-of-range product must not reach the conversion to int. */
int Truncated (double value)
{
    if (! std::isfinite (value))
        return 0;

    return (int) juce::jlimit (-1.0e9, 1.0e9, std::trunc (value));
}

// The picture is laid out over the whole of "into" and only the clip is narrowed. That keeps the
// plain and filled pictures aligned at the split instead of squeezing each into its part. The
// saved state restores the clip on return.
void DrawClippedTo (juce::Graphics& g, SkinImageSet& set, int state, juce::Rectangle<int> into, juce::Rectangle<int> clip)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    set.Draw (g, state, false, 0.0f, &into, nullptr, 1.0f, 1.0f);
}

const char* const builtInTrack =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 121 33" width="121" height="33">)"
    R"(<rect x="11" y="14" width="99" height="5" fill="#4e4f4f"/>)"
    R"(<rect x="11" y="14" width="2" height="5" fill="#f9f7c4"/>)"
    R"(<rect x="108" y="14" width="2" height="5" fill="#f9f7c4"/></svg>)";

const char* const builtInHandle =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 15 37" width="15" height="37">)"
    R"(<circle cx="7.5" cy="18.5" r="7.5" fill="#fff200"/></svg>)";
}

// Defined here so that the header needs no image-set type; the slider's destructor must therefore
// also be defined in this file, where the type is complete.
struct SliderDrawing::Images
{
    explicit Images (juce::Component& owner) : back (&owner, {}), filled (&owner, {}), handle (&owner, {}) {}

    SkinImageSet back, filled, handle;
    std::vector<std::unique_ptr<SkinImageSet>> filmStrip;
    bool filmStripMode = false;
};

SliderDrawing::SliderDrawing (juce::Component& o) : owner (o), images (std::make_unique<Images> (o)) {}

SliderDrawing::~SliderDrawing()
{
    ReleaseSkinImages();
}

void SliderDrawing::LoadSkinImages (const ControlSkin& skin)
{
    auto& im = *images;
    im.filmStrip.clear();

    // The presence of "state0" alone selects film-strip mode.
    if (skin.FindSection ("state0") < 0)
    {
        im.filmStripMode = false;
        im.back.LoadFromSkin (skin, "slider-track-back");
        im.filled.LoadFromSkin (skin, "slider-track-filled");
        im.handle.LoadFromSkin (skin, "slider-handle");
        UpdateHandleFraction();
        return;
    }

    // The filled and handle images and handleFraction keep what earlier loads left. Draw does not
    // use those two images in this mode, but the fraction still sets the frame's height when no
    // custom size is given.
    im.filmStrip = LoadFilmStrip (skin, owner);

    im.back.LoadFromSkin (skin, "slider-track-back");
    im.filmStripMode = true;
}

void SliderDrawing::ReleaseSkinImages()
{
    auto& im = *images;
    im.back.ClearAll();
    im.filled.ClearAll();
    im.handle.ClearAll();
    im.filmStrip.clear();
    im.filmStripMode = false;
}

void SliderDrawing::LoadBuiltInImages()
{
    // The string literals live as long as the program, which meets LoadImages' demand that the
    // bytes stay in place.
    LoadImages (builtInTrack, (int) std::strlen (builtInTrack), builtInHandle, (int) std::strlen (builtInHandle));
}

// Neither the film-strip mode nor handleFraction changes here, so UpdateHandleFraction has to
// follow for the handle to take the new pictures' proportions.
void SliderDrawing::LoadImages (const void* track, int trackSize, const void* handle, int handleSize)
{
    auto& im = *images;
    im.back.ClearAll();
    im.filled.ClearAll();
    im.handle.ClearAll();
    im.back.LoadFromMemory (track, trackSize, SkinImageSet::normal);
    im.handle.LoadFromMemory (handle, handleSize, SkinImageSet::normal);
}

void SliderDrawing::UpdateHandleFraction()
{
    const auto track = ImageSize (images->back);

    if (track.isEmpty())
        return;

    const auto handle = ImageSize (images->handle);
    const int trackLength = vertical ? track.getHeight() : track.getWidth();
    const int handleLength = vertical ? handle.getHeight() : handle.getWidth();
    // Depends on the vertical flag, so it needs another call when the orientation changes. The
    // built-in pictures give 15 / 121, about 0.124, which makes a 37 pixel handle on a slider 300
    // wide.
    handleFraction = HasImages (images->handle) && trackLength > 0 ? (float) handleLength / (float) trackLength : 0.0f;
}

SliderDrawing::Layout SliderDrawing::ComputeLayout (const Frame& frame) const
{
    const int w = frame.width, h = frame.height;
    Layout out;

    out.trackArea = { 0, 0, w, h };

    // A custom width is centred across the travel; the length along the travel stays the full
    // size.
    if (customTrackWidth)
        out.trackArea = vertical ? juce::Rectangle<int> (w / 2 - trackWidth / 2, 0, trackWidth, h)
                                 : juce::Rectangle<int> (0, h / 2 - trackWidth / 2, w, trackWidth);

    const auto& t = out.trackArea;
    auto r = t;

    // The maximum end is the top of a vertical slider and the right of a horizontal one.
    if (vertical)
    {
        // withTop keeps the bottom edge and withHeight the top. At height 100 with end inset 10
        // and start inset 5, the track runs from 10 to 95; the limits stop large insets from
        // producing a negative size.
        r = r.withTop (juce::jmin (r.getBottom(), r.getY() + trackEndInset));
        r = r.withHeight (juce::jmax (0, r.getHeight() - trackStartInset));
    }
    else
    {
        r = r.withWidth (juce::jmax (0, r.getWidth() - trackEndInset));
        r = r.withLeft (juce::jmin (r.getRight(), r.getX() + trackStartInset));
    }

    out.track = r;
    const double p = frame.proportion;

    if (images->filmStripMode)
    {
        const int fw = customHandleSize ? handleWidth : w;
        const int fh = customHandleSize ? handleHeight : Truncated (h * (double) handleFraction);
        // The frame is centred and does not move with the value, which only picks the picture in
        // Draw.
        out.frame = { (w - fw) / 2, (h - fh) / 2, fw, fh };
        return out;
    }

    if (vertical)
    {
        const int hl = customHandleSize ? handleHeight : Truncated (h * (double) handleFraction);
        const int hw = customHandleSize ? handleWidth : t.getWidth();
        const int travel = r.getHeight() - bottomMargin - topMargin - hl;
        // Measured back from the lower end because y grows downward. With travel 160 and no
        // margins, p = 0 gives y = 160, p = 0.25 gives 120 and p = 1 gives 0.
        const int y = topMargin + travel - Truncated (p * travel);
        int x = t.getX() + t.getWidth() / 2 - hw / 2;

        if (offsetAtMin != offsetAtMax)
        {
            // The shift runs from offsetAtMin at normalised value 0 to offsetAtMax at 1. From 10
            // to -6, a value of 0.5 gives a slant of 8 and a shift of 10 - 8 = 2.
            const int slant = Truncated (std::abs (offsetAtMax - offsetAtMin) * frame.normalisedValue);
            x += offsetAtMin + (offsetAtMin > offsetAtMax ? -slant : slant);
        }

        out.handle = { x, y, hw, hl };
        // The split is the handle's centre: filled is the part above it, plain the part below.
        // Limiting it to the track area keeps both parts from getting a negative height.
        const int split = juce::jmin (y + hl / 2, t.getHeight());
        out.filled = t.withBottom (juce::jmax (t.getY(), split));
        out.plain = t.withTop (juce::jmin (t.getBottom(), juce::jmax (t.getY(), split)));
    }
    else
    {
        const int hl = customHandleSize ? handleWidth : Truncated (w * (double) handleFraction);
        const int hh = customHandleSize ? handleHeight : t.getHeight();
        // The handle's own length is taken off first, so at p = 1 it ends flush with the right
        // edge. At width 300 with a 37 pixel handle, p = 0.5 gives x = 131 and a split at 149,
        // with filled to its left.
        const int x = Truncated (p * (t.getWidth() - hl));
        const int y = t.getY() + t.getHeight() / 2 - hh / 2;

        out.handle = { x, y, hl, hh };
        const int split = juce::jmin (x + hl / 2, t.getWidth());
        out.filled = t.withRight (juce::jmax (t.getX(), split));
        out.plain = t.withLeft (juce::jmin (t.getRight(), juce::jmax (t.getX(), split)));
    }

    return out;
}

void SliderDrawing::Draw (juce::Graphics& g, const Frame& frame)
{
    auto& im = *images;
    const auto layout = ComputeLayout (frame);
    const int state = frame.imageState;
    auto track = layout.track;

    if (im.filmStripMode)
    {
        // The track keeps its normal look in this mode; only the frame follows the hover or
        // disabled state.
        im.back.Draw (g, SkinImageSet::normal, false, 0.0f, &track, nullptr, 1.0f, 1.0f);

        // Must come before the index is computed, because size() - 1 on an empty list would wrap
        // to a huge unsigned number.
        if (im.filmStrip.empty())
            return;

        // Rounded by truncation; checked in double first, as a value out of int's range has no frame.
        const double position = (double) (im.filmStrip.size() - 1) * frame.proportion + 0.5;

        if (! std::isfinite (position) || position < 0.0 || position >= (double) im.filmStrip.size())
            return;

        auto& strip = *im.filmStrip[(size_t) position];
        auto area = layout.frame;

        if (HasImages (strip))
            strip.Draw (g, state, false, 0.0f, &area, nullptr, 1.0f, 1.0f);

        return;
    }

    // Film-strip mode has returned by now, so it leaves the remembered rectangle untouched.
    lastHandle = layout.handle;

    if (! HasImages (im.filled))
    {
        im.back.Draw (g, state, false, 0.0f, &track, nullptr, 1.0f, 1.0f);
    }
    else
    {
        // An empty part is skipped; at either end of the travel one side of the split may have no
        // area.
        if (! layout.plain.isEmpty())
            DrawClippedTo (g, im.back, state, track, layout.plain);

        if (! layout.filled.isEmpty())
            DrawClippedTo (g, im.filled, state, track, layout.filled);
    }

    // Painted last so that it covers the seam between the two track pictures.
    auto handle = layout.handle;
    im.handle.Draw (g, state, false, 0.0f, &handle, nullptr, 1.0f, 1.0f);
}

juce::Path SliderDrawing::MakeHitPath (int width, int height) const
{
    juce::Path path;

    if (! hitPathEnabled)
        return path;

    // Half the handle's width after the side insets, but at least 1 so the shape never collapses.
    // With handleWidth 30, insets 4 and 6 and a slider 60 wide, half is 10 and the centre 29,
    // giving 19..39 without offsets.
    const float half = (float) juce::jmax (1, (handleWidth - hitLeft - hitRight) / 2);
    const float cx = (float) juce::jmax (0, hitLeft + (width - hitLeft - hitRight) / 2);
    const float top = (float) hitTop, bottom = (float) (height - hitBottom);

    // The top edge takes offsetAtMax and the bottom edge offsetAtMin, matching a vertical slider
    // whose maximum is at the top.
    path.startNewSubPath (cx + (float) offsetAtMax - half, top);
    path.lineTo (cx + (float) offsetAtMax + half, top);
    path.lineTo (cx + (float) offsetAtMin + half, bottom);
    path.lineTo (cx + (float) offsetAtMin - half, bottom);
    path.closeSubPath();
    return path;
}

bool SliderDrawing::IsFilmStrip() const noexcept { return images->filmStripMode; }
bool SliderDrawing::HasTrackImages() const noexcept { return HasImages (images->back); }
bool SliderDrawing::HasHandleImages() const noexcept { return HasImages (images->handle); }
juce::Rectangle<int> SliderDrawing::GetTrackImageSize() const noexcept { return ImageSize (images->back); }
juce::Rectangle<int> SliderDrawing::GetHandleImageSize() const noexcept { return ImageSize (images->handle); }
// Zero after loading a skin without "state0", since loading clears the strip first.
int SliderDrawing::GetFrameCount() const noexcept { return (int) images->filmStrip.size(); }
