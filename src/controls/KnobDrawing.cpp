/*
 * Loads a knob's skin pictures and paints them in a fixed order: the dial ring as pie-shaped
 * cut-outs, then either the stacked layers or one film-strip frame in the area the ring leaves
 * free. The ring has its own skin object and image sets, so loading or releasing the knob's skin
 * does not touch it. Film-strip mode is a flag apart from the frame list, so a strip without
 * frames draws nothing instead of falling back to the layers. Changing the ring or an SVG layer
 * repaints the owner, while loading or releasing the knob's skin does not.
 */
#include "KnobDrawing.h"

#include "FilmStrip.h"
#include "gui/ControlSkin.h"
#include "gui/ResourceManager.h"
#include "gui/SkinImageSet.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float fullTurn = 6.2831855f;
constexpr float shortestArc = 0.01f;     // arcs shorter than this are not drawn
constexpr float litOverlap = 0.05f;      // the lit part reaches a little under the unlit one

bool HasImages (const SkinImageSet& set)
{
    return set.HasHighQuality() || set.HasLowQuality();
}

int ImageWidth (const SkinImageSet& set)
{
    return (set.HasHighQuality() ? set.GetHighQualitySize() : set.GetLowQualitySize()).getWidth();
}

// Clips to a slice but draws the picture over the full bounds, so the slice uncovers part of the
// picture rather than squeezing all of it in. Angles are those of juce::Path, clockwise from
// twelve o'clock, and the saved state lifts the clip on return.
void DrawInPieSegment (juce::Graphics& g, SkinImageSet& set, juce::Rectangle<int> bounds, float from, float to)
{
    juce::Path pie;
    pie.addPieSegment (bounds.toFloat(), from, to, 0.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (pie);
    set.Draw (g, SkinImageSet::normal, false, 0.0f, &bounds, nullptr, 1.0f, 1.0f);
}
}

struct KnobDrawing::Images
{
    explicit Images (juce::Component& owner)
        : back (&owner, {}), top (&owner, {}), toppermost (&owner, {}), dialOff (&owner, {}), dialOn (&owner, {})
    {
    }

    SkinImageSet back, top, toppermost;
    std::vector<std::unique_ptr<SkinImageSet>> filmStrip;
    bool filmStripMode = false;

    std::unique_ptr<ControlSkin> ringSkin;
    SkinImageSet dialOff, dialOn;
    float dialSize = 0.0f;
};

KnobDrawing::KnobDrawing (juce::Component& o) : owner (o), images (std::make_unique<Images> (o)) {}

KnobDrawing::~KnobDrawing()
{
    ReleaseSkinImages();
    images->dialOff.ClearAll();
    images->dialOn.ClearAll();
    images->ringSkin.reset();
}

void KnobDrawing::LoadSkinImages (const ControlSkin& skin)
{
    auto& im = *images;
    im.filmStrip.clear();

    if (skin.FindSection ("state0") < 0)
    {
        im.back.LoadFromSkin (skin, "knobBack");
        im.top.LoadFromSkin (skin, "knobTop");
        im.toppermost.LoadFromSkin (skin, "knobToppermost");
        im.filmStripMode = false;
        return;
    }

    im.filmStrip = LoadFilmStrip (skin, owner);

    // Set even if no frame was loaded. Layers loaded before keep their pictures but are not drawn
    // in this mode.
    im.filmStripMode = true;
}

void KnobDrawing::ReleaseSkinImages()
{
    auto& im = *images;
    im.back.ClearAll();
    im.top.ClearAll();
    im.toppermost.ClearAll();
    im.filmStrip.clear();
    im.filmStripMode = false;
}

bool KnobDrawing::LoadDialRing (const juce::Uuid& resourceId)
{
    auto* resource = ResourceManager::FindResource (resourceId, false);

    if (resource == nullptr || resource->GetType() != NorvResource::typeSkin)
        return false;

    auto ring = std::make_unique<ControlSkin>();

    // A skin resource that does not parse leaves the ring it had, as an unknown name does.
    if (! resource->LoadSkin (*ring))
        return false;

    // The old ring is given up only from here on; the early returns above leave its pictures,
    // dialSize and panLike as they were.
    auto& im = *images;
    im.dialOff.ClearAll();
    im.dialOn.ClearAll();
    im.ringSkin = std::move (ring);

    im.dialOff.LoadFromSkin (*im.ringSkin, "dialOff");
    im.dialOn.LoadFromSkin (*im.ringSkin, "dialOn");

    const auto size = im.ringSkin->GetProperty ("dialSize");
    im.dialSize = size.isVoid() ? 0.0f : (float) (double) size;

    if (! std::isfinite (im.dialSize))
        im.dialSize = 0.0f;

    panLike = (bool) im.ringSkin->GetProperty ("panlike");
    owner.repaint();
    return true;
}

void KnobDrawing::CollectResources (juce::Array<NorvResource*>& list) const
{
    if (images->ringSkin != nullptr)
        images->ringSkin->CollectResources (list);
}

bool KnobDrawing::LoadSvgLayer (Layer layer, const char* svgText)
{
    auto& im = *images;
    auto& set = layer == Layer::back ? im.back : layer == Layer::top ? im.top : layer == Layer::dialOff ? im.dialOff : im.dialOn;

    // A film strip would hide these two layers, so the mode is left. The ring shows in both modes
    // and needs no change.
    if (layer == Layer::back || layer == Layer::top)
        im.filmStripMode = false;

    set.ClearAll();
    const bool loaded = set.LoadSvg (SkinImageSet::normal, svgText, (int) std::strlen (svgText), 1.0f, juce::Uuid::null());
    owner.repaint();
    return loaded;
}

void KnobDrawing::SetDialSize (float size)
{
    images->dialSize = std::isfinite (size) ? size : 0.0f;
    owner.repaint();
}

void KnobDrawing::Draw (juce::Graphics& g, juce::Rectangle<int> bounds, const Frame& frame) const
{
    auto& im = *images;
    // For angles from -2.5 to 2.5 the travel is 5, and a proportion of 0.75 gives -2.5 + 3.75 =
    // 1.25.
    const float travel = frame.endAngle - frame.startAngle;
    const float ownAngle = frame.startAngle + (float) frame.proportion * travel;
    const float ringAngle = showsOwnValue ? ownAngle : frame.startAngle + (float) frame.displayProportion * travel;
    auto destination = bounds;

    const bool hasOff = HasImages (im.dialOff), hasOn = HasImages (im.dialOn);

    if (hasOff || hasOn)
    {
        float arcStart = frame.startAngle, arcEnd = ringAngle;

        if (panLike)
        {
            // The lit arc grows from the middle to either side: with a centre of 0, a ring angle
            // of -1 lights -1 to 0 and a ring angle of 1 lights 0 to 1.
            const float centre = frame.startAngle + travel * 0.5f;
            arcStart = juce::jmin (centre, ringAngle);
            arcEnd = juce::jmax (centre, ringAngle);
        }

        if (hasOff)
        {
            // The unlit part goes on from the lit end, round to the lit start one turn later: a
            // lit arc from -2.5 to 1.25 leaves 1.25 to about 3.78. When the angles run backwards
            // no turn is added and the unlit part lies between end and start.
            const float unlitEnd = arcStart + (arcStart <= arcEnd ? fullTurn : 0.0f);

            if (unlitEnd - arcEnd > shortestArc)
                DrawInPieSegment (g, im.dialOff, bounds, arcEnd, unlitEnd);
        }

        if (hasOn && arcEnd - arcStart > shortestArc)
            DrawInPieSegment (g, im.dialOn, bounds, arcStart - litOverlap, arcEnd + litOverlap);

        // The ring's width is given in the ring picture's pixels: scale it to the knob.
        const int ringWidth = ImageWidth (hasOff ? im.dialOff : im.dialOn);

        if (ringWidth > 0)
        {
            // A ring picture 200 pixels wide on a knob 100 wide, with a dial size of 30, gives 100
            // / 200 * 30 = 15 pixels on each side. The cap at the knob's width below keeps the
            // conversion to int in range.
            const double inset = (double) bounds.getWidth() / ringWidth * im.dialSize;

            if (std::isfinite (inset) && inset > 0.0)
                destination = destination.reduced ((int) juce::jmin (inset, (double) bounds.getWidth()));
        }
    }

    const int state = frame.imageState;

    if (! im.filmStripMode)
    {
        // The layers turn by the knob's own value, even while the ring shows displayProportion.
        im.back.Draw (g, state, rotateBack, ownAngle, &destination, nullptr, 1.0f, 1.0f);
        im.top.Draw (g, state, rotateTop, ownAngle, &destination, nullptr, 1.0f, 1.0f);

        if (HasImages (im.toppermost))
            im.toppermost.Draw (g, state, rotateToppermost, ownAngle, &destination, nullptr, 1.0f, 1.0f);

        return;
    }

    if (im.filmStrip.empty())
        return;

    // Rounded by truncation; a value outside the range finds no frame. Checked in double first:
    // converting a value out of int's range is undefined.
    const double position = frame.normalisedValue * (double) (im.filmStrip.size() - 1) + 0.5;

    if (! std::isfinite (position) || position <= -1.0 || position >= (double) im.filmStrip.size())
        return;

    // With 5 frames a value of 0.6 gives 0.6 * 4 + 0.5 = 2.9 and frame 2, and a value of 1 gives
    // 4.5 and the last frame, 4.
    const auto index = (size_t) (int) position;

    if (! HasImages (*im.filmStrip[index]))
        return;

    im.filmStrip[index]->Draw (g, state, false, 0.0f, &destination, nullptr, 1.0f, 1.0f);
}

bool KnobDrawing::IsFilmStrip() const noexcept
{
    return images->filmStripMode;
}

float KnobDrawing::GetDialSize() const noexcept
{
    return images->dialSize;
}
