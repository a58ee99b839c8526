/*
 * Paints cables, their plugs and signal dots, and keeps a buffered layer of the cables so that a
 * repaint touches only what changed. With few cables, or no buffer, they are drawn through
 * Graphics with DrawPath. Otherwise LayerImage clears its invalid rectangles and has FillCables
 * refill them from scan lines held in CableRaster. Both routes go through VisitCables and
 * GetStrokes, so cable order, opacity and stroke colours stay the same whichever is taken. Cached
 * scan lines depend on the outline and on the layer size, and filling blends, so pixels must be
 * cleared before they are filled again.
 */
#include "CableDrawing.h"

#include "Cable.h"
#include "CableMgr.h"
#include "KxJack.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Out-of-range opacities are clamped before the conversion, which would otherwise wrap in a byte.
// Rounding is to the nearest step: the shadow's 0.15 gives 38.25 and so 38.
juce::uint8 OpacityByte (float opacity)
{
    if (opacity <= 0.0f)
        return 0;

    if (opacity >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

// Multiplies the three colour channels and cuts off the fraction, while alpha is replaced rather
// than scaled. A red of 200 at the rim's 0.71428573 gives 142. Factors must lie between 0 and 1,
// or a channel no longer fits its byte.
juce::Colour Scaled (juce::Colour c, float factor, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), alpha);
}

/** Passes on only what lies inside one rectangle of pixels. The table's pixel values do not
    depend on where it is cut, so this gives what clipping the fill to the rectangle gives. */
template <class Filler>
struct RectangleClip
{
    Filler& filler;
    const int left, right, top, bottom;
    bool inside = false;

    void setEdgeTableYPos (int y) noexcept
    {
        // Remembered for the pixel and run callbacks that follow for this row. Rows outside are
        // not passed on, so the filler never moves to a row it must not write.
        inside = y >= top && y < bottom;

        if (inside)
            filler.setEdgeTableYPos (y);
    }

    void handleEdgeTablePixel (int x, int alpha) noexcept
    {
        if (inside && x >= left && x < right)
            filler.handleEdgeTablePixel (x, alpha);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        if (inside && x >= left && x < right)
            filler.handleEdgeTablePixelFull (x);
    }

    void handleEdgeTableLine (int x, int width, int alpha) noexcept
    {
        if (Clip (x, width))
            filler.handleEdgeTableLine (x, width, alpha);
    }

    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        if (Clip (x, width))
            filler.handleEdgeTableLineFull (x, width);
    }

    // Trims a run to the columns in place and reports whether anything is left. With left 10 and
    // right 20, a run at 5 of width 8 becomes x 10, width 3; a run at 22 of width 4 gets width -2
    // and is dropped.
    bool Clip (int& x, int& width) const noexcept
    {
        if (! inside)
            return false;

        // The end has to be taken from the run's original x, before the next line moves it.
        const int end = juce::jmin (right, x + width);
        x = juce::jmax (left, x);
        width = end - x;
        return width > 0;
    }
};

/** The columns a table gives any pixel to. */
struct ColumnExtent
{
    // The limits start crossed over, so a table without pixels leaves first above last and Get
    // returns an empty range. The end is exclusive: a single pixel at 7 gives 7 to 8.
    int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();

    void setEdgeTableYPos (int) noexcept {}
    void handleEdgeTablePixel (int x, int) noexcept { Add (x, 1); }
    void handleEdgeTablePixelFull (int x) noexcept { Add (x, 1); }
    void handleEdgeTableLine (int x, int width, int) noexcept { Add (x, width); }
    void handleEdgeTableLineFull (int x, int width) noexcept { Add (x, width); }

    void Add (int x, int width) noexcept
    {
        first = juce::jmin (first, x);
        last = juce::jmax (last, x + width);
    }

    juce::Range<int> Get() const noexcept { return first < last ? juce::Range<int> (first, last) : juce::Range<int>(); }
};
}

//==============================================================================
int Cable::GetStrokes (float opacity, Stroke (&strokes)[3]) const
{
    const auto& s = Settings();
    // Has to come before the outlines are handed out, because a changed curve or width only marks
    // them stale.
    EnsureOutlines();
    const auto alpha = OpacityByte (opacity);
    int n = 0;

    // The shadow follows the cable's opacity at 15 %: alpha 38 for an opaque cable, 19 at half
    // opacity.
    if (s.shadows)
        strokes[n++] = { 0, &shadowOutline, juce::Colours::black.withAlpha (OpacityByte (opacity * 0.15f)) };

    // The rim is a darker base colour while the core uses the display colour, so a change of
    // display colour alone leaves the rim as it is.
    if (s.threeD)
        strokes[n++] = { 1, &rimOutline, Scaled (baseColour, 0.71428573f, alpha) };

    strokes[n++] = { 2, &coreOutline, displayColour.withAlpha (alpha) };
    return n;
}

void Cable::DrawPath (juce::Graphics& g, float opacity) const
{
    const auto clip = g.getClipBounds();

    // These tests come before GetStrokes, so a cable outside the clip does not have stale outlines
    // stroked for nothing. A new cable's drawn area is huge until it is first set, so it is not
    // rejected here by mistake.
    if (clip.isEmpty() || drawnArea.isEmpty() || ! clip.intersects (drawnArea) || path.isEmpty())
        return;

    Stroke strokes[3];

    for (int i = 0, n = GetStrokes (opacity, strokes); i < n; ++i)
    {
        g.setColour (strokes[i].colour);
        g.fillPath (*strokes[i].outline);
    }
}

void Cable::FillPath (const juce::Image::BitmapData& image, const juce::RectangleList<int>& clip, float opacity) const
{
    const auto clipBounds = clip.getBounds();

    // Only a coarse test against the bounds of the whole clip; the raster sorts out the single
    // rectangles, which may leave gaps where the cable runs.
    if (clipBounds.isEmpty() || drawnArea.isEmpty() || ! clipBounds.intersects (drawnArea) || path.isEmpty())
        return;

    Stroke strokes[3];
    const int n = GetStrokes (opacity, strokes);

    // Created on the first buffered fill, so cables that are only ever drawn directly hold no scan
    // lines.
    if (raster == nullptr)
        raster = std::make_unique<CableRaster>();

    for (int i = 0; i < n; ++i)
        raster->Fill (strokes[i].slot, *strokes[i].outline, strokes[i].colour, image, clip);
}

juce::RectangleList<int> Cable::GetStrokeBands() const
{
    juce::RectangleList<int> result;

    if (path.isEmpty())
        return result;

    Stroke strokes[3];
    // Only the outlines are used here; the opacity passed affects nothing but the unused colours.
    const int n = GetStrokes (1.0f, strokes);
    juce::Rectangle<float> bounds;

    for (int i = 0; i < n; ++i)
        bounds = bounds.getUnion (strokes[i].outline->getBounds());

    if (bounds.isEmpty())
        return result;

    // Each band's columns from the edges that reach into its rows (a row's filled pixels lie
    // between edges crossing it), with a pixel more all round for rounding and anti-aliasing.
    constexpr int h = CableRaster::bandHeight;
    // Floor instead of a plain cast keeps bands right above the top edge: y = -0.5 belongs to band
    // -1, where a cast would give 0.
    const auto bandOf = [] (float y) { return (int) std::floor (y / (float) h); };
    const int first = bandOf (bounds.getY() - 1.0f), last = bandOf (bounds.getBottom() + 1.0f);
    std::vector<juce::Range<float>> columns ((size_t) (last - first + 1));
    // Marks bands that have a span. Without it, the first union would start from the default range
    // at 0 and stretch the band to column 0.
    std::vector<bool> used (columns.size(), false);

    for (int i = 0; i < n; ++i)
    {
        // Curves are broken into straight edges, so the x at a band's border can be interpolated
        // linearly below.
        juce::PathFlatteningIterator it (*strokes[i].outline);

        while (it.next())
        {
            const float top = juce::jmin (it.y1, it.y2), bottom = juce::jmax (it.y1, it.y2);

            for (int band = bandOf (top - 1.0f); band <= bandOf (bottom + 1.0f); ++band)
            {
                // The part of the edge inside this band, a row more on either side. A long
                // slanting edge thus adds only the columns it crosses here, not its full width, to
                // each band.
                const float y0 = juce::jmax (top, (float) (band * h) - 1.0f);
                const float y1 = juce::jmin (bottom, (float) ((band + 1) * h) + 1.0f);

                if (y0 > y1)
                    continue;

                const auto xAt = [&it] (float y)
                {
                    return it.y1 == it.y2 ? it.x1 : it.x1 + (it.x2 - it.x1) * (y - it.y1) / (it.y2 - it.y1);
                };
                // A horizontal edge has no slope to interpolate and would divide by zero, so it
                // contributes both of its end points instead.
                const float xa = it.y1 == it.y2 ? it.x1 : xAt (y0), xb = it.y1 == it.y2 ? it.x2 : xAt (y1);
                const auto span = juce::Range<float>::between (xa, xb);
                const auto index = (size_t) (band - first);
                columns[index] = used[index] ? columns[index].getUnionWith (span) : span;
                used[index] = true;
            }
        }
    }

    for (size_t i = 0; i < columns.size(); ++i)
        if (used[i])
        {
            // For columns 10.4 to 20.2 this gives left 9 and an exclusive right of 23, one whole
            // pixel beyond the rounded span on either side.
            const int left = (int) std::floor (columns[i].getStart()) - 1;
            const int right = (int) std::ceil (columns[i].getEnd()) + 2;
            // Merging is not needed because there is one rectangle per band and bands do not
            // overlap. Band numbers count from first, hence the offset.
            result.addWithoutMerging ({ left, (first + (int) i) * h, right - left, h });
        }

    return result;
}

//==============================================================================
void CableRaster::Fill (int slot, const juce::Path& outline, juce::Colour colour, const juce::Image::BitmapData& image,
                        const juce::RectangleList<int>& clip)
{
    const juce::Rectangle<int> layer (image.width, image.height);

    // Bands are cut to the layer's width and height, so a layer of another size makes the bands of
    // all slots useless.
    if (layer != area)
    {
        area = layer;

        for (auto& s : slots)
            s = {};
    }

    auto& s = slots[slot];

    if (! s.prepared)
    {
        // The rows the outline can reach, a row more on either side for rounding.
        const auto rows = outline.getBounds().getSmallestIntegerContainer().expanded (0, 1).getIntersection (area);
        s.prepared = true;

        if (! rows.isEmpty())
        {
            s.firstBand = rows.getY() / bandHeight;
            // Sizes the list without cutting anything; GetBand does that on demand. The last row
            // is bottom - 1: an outline ending exactly at a band's border needs no further band.
            // An outline wholly outside the layer leaves the list empty, and the loop below then
            // has no band to visit.
            s.bands.resize ((size_t) ((rows.getBottom() - 1) / bandHeight - s.firstBand + 1));
        }
    }

    using Filler = juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false>;
    // The false selects blending over existing pixels instead of replacing them, which lets
    // strokes and cables lie on top of one another. The pixel type requires an ARGB image.
    Filler filler (image, colour.getPixelARGB());

    for (const auto& r : clip)
    {
        const auto part = r.getIntersection (area);

        if (part.isEmpty())
            continue;

        // Limits the loop to bands that both the rectangle and the outline reach, so GetBand never
        // gets an index outside the list.
        const int from = juce::jmax (s.firstBand, part.getY() / bandHeight);
        const int to = juce::jmin (s.firstBand + (int) s.bands.size() - 1, (part.getBottom() - 1) / bandHeight);

        for (int index = from; index <= to; ++index)
        {
            auto& band = GetBand (s, index, outline);

            // The emptiness test must stay ahead of the use of the table, as an empty band has
            // none. The column test saves walking a table whose pixels all lie beside the
            // rectangle.
            if (band.columns.isEmpty() || ! band.columns.intersects ({ part.getX(), part.getRight() }))
                continue;

            filler.setEdgeTableYPos (part.getY());
            RectangleClip<Filler> clipped { filler, part.getX(), part.getRight(), part.getY(), part.getBottom() };
            band.table->iterate (clipped);
        }
    }
}

// Cuts a band the first time a clip reaches it and returns the kept one from then on. The index
// counts from the top of the layer and must lie within the slot's list.
CableRaster::Band& CableRaster::GetBand (Slot& s, int index, const juce::Path& outline)
{
    auto& band = s.bands[(size_t) (index - s.firstBand)];

    if (! band.built)
    {
        // Set even if the band turns out empty, so that an empty band is not cut again on later
        // fills.
        band.built = true;
        const auto rows = juce::Rectangle<int> (area.getX(), index * bandHeight, area.getWidth(), bandHeight).getIntersection (area);

        // Cut from the outline the way a table over the whole layer is made: a band holds exactly
        // that table's rows, and the whole width keeps its edges where that table keeps them.
        band.table = std::make_unique<juce::EdgeTable> (rows, outline, juce::AffineTransform());
        band.table->optimiseTable();
        ColumnExtent extent;
        band.table->iterate (extent);
        band.columns = extent.Get();

        // An empty table is given up at once; the empty column range is what tells Fill to skip
        // the band.
        if (band.columns.isEmpty())
            band.table.reset();
    }

    return band;
}

// Paints the plug pictures first and the coloured discs over them. Sizes come from the jacks: an
// end without a jack borrows the other end's, and with no jack at all they derive from the
// picture. A cable without a curve has no plugs.
void Cable::DrawPlugs (juce::Graphics& g, bool drawA, bool drawB, bool inJackCoordinates)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty() || mgr == nullptr)
        return;

    const auto* picture = mgr->GetPlugPicture (kind);

    if (picture == nullptr)
        return;

    // Fallback sizes for a cable with no jack to ask: a picture 17 px wide gives a box of 5.5 and
    // a disc of 1.65.
    float box = picture->getDrawableBounds().getWidth() * 0.5f - 3.0f;
    float disc = box * 0.3f;

    auto a = pointA;
    auto* ja = drawA ? GetJackA() : nullptr;

    if (ja != nullptr)
    {
        // The cable's points are in the manager's coordinates, while a jack painting its own end
        // has its origin at its own corner. An end without a jack is not converted.
        if (inJackCoordinates)
            a = ja->getLocalPoint (mgr, pointA + juce::Point<float> (0.5f, 0.5f));

        disc = (float) ja->GetPlugSize();
        box = (float) ja->getWidth();
    }

    auto b = pointB;
    // Starts from end A's size, so a loose end B matches the plug at A.
    float discB = disc, boxB = box;
    auto* jb = drawB ? GetJackB() : nullptr;

    if (jb != nullptr)
    {
        if (inJackCoordinates)
            b = jb->getLocalPoint (mgr, pointB);

        discB = (float) jb->GetPlugSize();
        boxB = (float) jb->getWidth();
    }

    // The reverse case: when A is loose or not drawn, it takes B's size. This must happen before
    // the rim thickness is worked out, because that uses disc for both ends.
    if (ja == nullptr)
    {
        disc = discB;
        box = boxB;
    }

    // Pictures larger than the box are shrunk to fit, smaller ones keep their size instead of
    // being blown up.
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (drawA)
        picture->drawWithin (g, juce::Rectangle<float> (box, box).withCentre (a), placement, 1.0f);

    if (drawB)
        picture->drawWithin (g, juce::Rectangle<float> (boxB, boxB).withCentre (b), placement, 1.0f);

    const auto rim = Scaled (baseColour, 0.8333333f, baseColour.getAlpha());
    // A 3D disc of 12 px gets a rim of 3 px. The line is centred on the circle, so half of it lies
    // outside the disc's diameter.
    const float rimThickness = Settings().threeD ? disc * 0.25f : 1.0f;

    const auto drawDisc = [&] (juce::Point<float> centre, float diameter)
    {
        const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (centre);
        g.setColour (displayColour);
        g.fillEllipse (circle);
        g.setColour (rim);
        g.drawEllipse (circle, rimThickness);
    };

    if (drawA)
        drawDisc (a, disc);

    if (drawB)
        drawDisc (b, discB);
}

//==============================================================================
/** The drawer's buffered image: updated where it was invalidated, as JUCE's own is, but only
    used from directDrawLimit cables on, and composited only inside the cables' areas (the rest
    of the image is transparent, and blending it would cost as much as blending the cables). */
class CableMgrCableDrawer::LayerImage : public juce::CachedComponentImage
{
public:
    LayerImage (CableMgrCableDrawer& owner, CableMgr& manager) : drawer (owner), mgr (manager) {}

    void paint (juce::Graphics& g) override
    {
        // Dropping the image frees its memory and leaves nothing stale behind: once there are
        // enough cables again, the missing image forces a complete redraw. Passing false lets JUCE
        // apply the drawer's alpha, which the buffered route applies itself when compositing.
        if (drawer.DrawsDirectly())
        {
            image = {};
            invalidArea.clear();
            drawer.paintEntireComponent (g, false);
            return;
        }

        // The image is kept in physical pixels, so a move to a display with another scale changes
        // its bounds and replaces it.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = drawer.getLocalBounds();
        const auto imageBounds = bounds * scale;

        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()),
                                 juce::jmax (1, imageBounds.getHeight()), true);
            // A new image starts transparent, so the whole layer counts as invalid whatever was
            // collected before.
            invalidArea = bounds;
        }

        // Required before the clearing below: invalidated rectangles are stored unclipped, and
        // writing rows straight into memory would run past the image.
        invalidArea.clipTo (bounds);

        if (! invalidArea.isEmpty())
        {
            if (scale == 1.0f)
            {
                // The layer's own pixels: cleared and refilled from the cables' kept scan lines.
                const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

                // Zero in all ARGB bytes is transparent. Without clearing, translucent cables and
                // soft edges would grow denser with each refresh, since the fill blends over what
                // is there.
                for (const auto& r : invalidArea)
                    for (int y = r.getY(); y < r.getBottom(); ++y)
                        std::memset (data.getPixelPointer (r.getX(), y), 0, (size_t) (r.getWidth() * data.pixelStride));

                drawer.FillCables (data, invalidArea);
            }
            else
            {
                juce::Graphics imageGraphics (image);
                auto& context = imageGraphics.getInternalContext();
                // The transform goes in before the clip and the fill, so both can be given in the
                // layer's coordinates.
                context.addTransform (juce::AffineTransform::scale (scale));
                context.clipToRectangleList (invalidArea);
                context.setFill (juce::Colours::transparentBlack);
                // The true replaces the pixels; blending transparent black over them would change
                // nothing.
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
                // True ignores the drawer's alpha here, because it is applied once when the image
                // is composited. Applying it in both places would fade the cables twice.
                drawer.paintEntireComponent (imageGraphics, true);
            }

            invalidArea.clear();
        }

        const auto content = ContentTiles (bounds);
        // Restores the caller's clip on leaving, including the early return when no tile is
        // visible.
        const juce::Graphics::ScopedSaveState saved (g);

        if (! g.reduceClipRegion (content))
            return;

        g.setColour (juce::Colours::black.withAlpha (drawer.getAlpha()));
        // Scales image pixels back to layer units: a layer 800 wide held in 1600 pixels is drawn
        // at 0.5. The opacity comes from the alpha of the colour set just before.
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                     (float) bounds.getHeight() / (float) image.getHeight()),
                                false);
    }

    bool invalidateAll() override
    {
        // One rectangle replaces the collected list, as it covers everything the image holds. True
        // tells JUCE that the screen area still has to be repainted.
        invalidArea = drawer.getLocalBounds();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        invalidArea.add (area);
        return true;
    }

    // The invalid area can stay as it is, since the next paint finds no image and marks
    // everything.
    void releaseResources() override { image = {}; }

private:
    static constexpr int tileSize = 32;

    /** The tiles any cable's area touches, as runs along each row of tiles that do not overlap.
        A stroke lies inside its cable's last repainted area; the margin covers a shadow switched
        on since that area was worked out. */
    juce::RectangleList<int> ContentTiles (juce::Rectangle<int> bounds) const
    {
        // Rounded up so a partial tile at the edge counts: 100 px need 4 tiles, the last one 4 px
        // wide.
        const int columns = (bounds.getWidth() + tileSize - 1) / tileSize;
        const int rows = (bounds.getHeight() + tileSize - 1) / tileSize;
        std::vector<char> touched ((size_t) (columns * rows), 0);
        const int margin = (int) Cable::shadowOffset + 1;

        for (int i = 0; i < mgr.GetNumCables(); ++i)
        {
            const auto* cable = mgr.GetCable (i);

            if (cable == nullptr)
                continue;

            // Clipping to the layer keeps the tile indices inside the array. A cable whose area
            // was never set still has the huge default and so marks all tiles, which costs time
            // but loses no pixels.
            const auto area = cable->GetDrawnArea().expanded (margin).getIntersection (bounds);

            if (area.isEmpty())
                continue;

            // The right and bottom edges are exclusive: an area ending at x = 64 stops at tile 1,
            // not tile 2.
            for (int row = area.getY() / tileSize; row <= (area.getBottom() - 1) / tileSize; ++row)
                for (int column = area.getX() / tileSize; column <= (area.getRight() - 1) / tileSize; ++column)
                    touched[(size_t) (row * columns + column)] = 1;
        }

        juce::RectangleList<int> content;

        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns;)
            {
                if (touched[(size_t) (row * columns + column)] == 0)
                {
                    ++column;
                    continue;
                }

                const int first = column;

                // Joins neighbouring tiles into one rectangle: tiles 2 to 4 become x 64, width 96.
                // Fewer rectangles make a simpler clip.
                while (column < columns && touched[(size_t) (row * columns + column)] != 0)
                    ++column;

                // The intersection cuts the last tile of a row or column back to the layer's edge.
                content.addWithoutMerging (juce::Rectangle<int> (first * tileSize, row * tileSize, (column - first) * tileSize, tileSize)
                                               .getIntersection (bounds));
            }

        return content;
    }

    CableMgrCableDrawer& drawer;
    CableMgr& mgr;
    juce::Image image;
    juce::RectangleList<int> invalidArea;   // of the image, in the layer's coordinates
};

//==============================================================================
CableMgrCableDrawer::CableMgrCableDrawer (CableMgr& manager) : mgr (manager), look (CurrentLook())
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setCachedComponentImage (new LayerImage (*this, mgr));
}

bool CableMgrCableDrawer::DrawsDirectly() const
{
    // The limit itself already counts as buffered; only smaller numbers are drawn directly.
    return mgr.GetNumCables() < directDrawLimit;
}

// Exact comparison is enough, since the values are stored copies and not computed here. A new
// setting that changes how cables look has to be added both here and in CurrentLook, or the
// buffered image would keep the old look.
bool CableMgrCableDrawer::Look::operator== (const Look& o) const noexcept
{
    return opacity == o.opacity && transparency == o.transparency && thickness == o.thickness
        && showCables == o.showCables && threeD == o.threeD && shadows == o.shadows
        && transButCurJack == o.transButCurJack;
}

CableMgrCableDrawer::Look CableMgrCableDrawer::CurrentLook() const
{
    const auto& s = mgr.GetCableSettings();
    Look now;
    now.opacity = mgr.GetTransparency();
    now.transparency = s.transparency;
    now.thickness = s.thickness;
    now.showCables = mgr.IsShowingCables();
    now.threeD = s.threeD;
    now.shadows = s.shadows;
    now.transButCurJack = s.transButCurJack;
    return now;
}

void CableMgrCableDrawer::ReplaceImage()
{
    // Recorded with the new image, so the next ReplaceImageIfLookChanged compares against the look
    // this image is drawn with.
    look = CurrentLook();
    setCachedComponentImage (new LayerImage (*this, mgr));
    repaint();
}

void CableMgrCableDrawer::SetBuffered (bool buffered)
{
    // Without a cached image JUCE calls paint directly and the cables go through DrawPath.
    // Switching on when an image exists keeps it, so repeated calls do not cause a redraw.
    if (! buffered)
        setCachedComponentImage (nullptr);
    else if (getCachedComponentImage() == nullptr)
        setCachedComponentImage (new LayerImage (*this, mgr));
}

void CableMgrCableDrawer::ReplaceImageIfLookChanged()
{
    if (! (CurrentLook() == look))
        ReplaceImage();
}

// Decides which cables are drawn, in which order and how opaque, for both painting routes. Later
// calls land on top of earlier ones. With transButCurJack and an opacity of 0.4, all cables are
// drawn at 0.4 and the hovered jack's cable once more at 1.0. With cables hidden the opacity is 0,
// so only the hovered one appears.
void CableMgrCableDrawer::VisitCables (const std::function<void (Cable&, float)>& draw)
{
    const auto& s = mgr.GetCableSettings();
    const float opacity = mgr.IsShowingCables() ? mgr.GetTransparency() : 0.0f;
    const auto all = [this, &draw] (float o)
    {
        for (int i = 0; i < mgr.GetNumCables(); ++i)
            if (auto* cable = mgr.GetCable (i))
                draw (*cable, o);
    };

    if (s.transButCurJack)
    {
        if (opacity != 0.0f)
            all (opacity);

        // The hovered jack's cable comes out of the crowd, drawn opaque. A platter's sub-jacks
        // are drawn by the platter's rule.
        if (opacity != 1.0f)
            if (auto* hover = mgr.GetHoverJack(); hover != nullptr && hover->GetMultiJack() == nullptr)
                if (auto* cable = hover->GetCable())
                    draw (*cable, 1.0f);

        return;
    }

    if (s.transparency != 0.0f && mgr.IsShowingCables())
        all (opacity);
}

void CableMgrCableDrawer::paint (juce::Graphics& g)
{
    VisitCables ([&g] (Cable& cable, float opacity) { cable.DrawPath (g, opacity); });
}

// Blends into the image, so the caller must have cleared the clip area first.
void CableMgrCableDrawer::FillCables (const juce::Image::BitmapData& image, const juce::RectangleList<int>& clip)
{
    VisitCables ([&] (Cable& cable, float opacity) { cable.FillPath (image, clip, opacity); });
}


//==============================================================================
CableMgrSignalDrawer::CableMgrSignalDrawer (CableMgr& manager) : mgr (manager)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void CableMgrSignalDrawer::paint (juce::Graphics& g)
{
    // Dots belong to the running animation, so they disappear as soon as it is switched off, even
    // if cables still hold some.
    if (! mgr.GetCableSettings().animationRunning)
        return;

    for (int i = 0; i < mgr.GetNumCables(); ++i)
    {
        auto* cable = mgr.GetCable (i);

        // A cable with a loose end carries no visible signal.
        if (cable == nullptr || cable->GetPath().isEmpty() || cable->GetJackIdA() == 0 || cable->GetJackIdB() == 0)
            continue;

        // A quarter of the width, but at least 1 px: width 8 gives a 4 by 4 box, while width 2 is
        // held at 2 by 2. The box is centred on the dot and rounded to whole pixels.
        const float r = juce::jmax (1.0f, cable->GetWidth() * 0.25f);

        for (const auto& dot : cable->GetSignals())
        {
            const juce::Rectangle<int> box (juce::roundToInt (dot.point.x - r), juce::roundToInt (dot.point.y - r),
                                            juce::roundToInt (2.0f * r), juce::roundToInt (2.0f * r));
            mgr.GetSignalDot().Draw (g, 0, false, 0.0f, &box, nullptr, 1.0f, 1.0f);
        }
    }
}

//==============================================================================
DragCableDrawer::DragCableDrawer (CableMgr& manager) : mgr (manager)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void DragCableDrawer::paint (juce::Graphics& g)
{
    // The list holds weak references, so a cable deleted during a drag is simply passed over. The
    // cable is painted after its plugs and covers them, opaque whatever the transparency settings
    // say.
    for (auto& weak : dragged)
        if (auto* cable = weak.get())
        {
            g.setColour (juce::Colours::black);
            cable->DrawPlugs (g, true, true, false);
            cable->DrawPath (g, 1.0f);
        }
}

void DragCableDrawer::AddCable (Cable* cable)
{
    dragged.add (cable);
    repaint();
}

void DragCableDrawer::RemoveCable (Cable* cable)
{
    // Removes all entries for the cable, so adding it more than once needs only one removal.
    dragged.removeAllInstancesOf (cable);
    repaint();
}

bool DragCableDrawer::Holds (const Cable* cable) const
{
    for (auto& weak : dragged)
        if (weak.get() == cable)
            return true;

    return false;
}

//==============================================================================
namespace CablePictures
{
std::unique_ptr<juce::Drawable> MakeAudioPlug()
{
    auto picture = std::make_unique<juce::DrawableComposite>();
    const juce::Rectangle<float> box (0.0f, 0.0f, 17.0f, 17.0f);

    auto outer = std::make_unique<juce::DrawablePath>();
    juce::Path outerDisc;
    outerDisc.addEllipse (box);
    outer->setPath (outerDisc);
    outer->setFill (juce::FillType (juce::ColourGradient::vertical (juce::Colour (0xffd8d8d8), 0.0f,
                                                                    juce::Colour (0xff5a5a5a), 17.0f)));

    auto inner = std::make_unique<juce::DrawablePath>();
    juce::Path innerDisc;
    // Leaves a ring 2 px wide of the outer disc showing.
    innerDisc.addEllipse (box.withSizeKeepingCentre (13.0f, 13.0f));
    inner->setPath (innerDisc);
    inner->setFill (juce::Colour (0xff1c1c1c));

    // Ownership passes to the composite, which deletes its children. The outer disc goes in first
    // because later children are drawn on top.
    picture->addAndMakeVisible (outer.release());
    picture->addAndMakeVisible (inner.release());
    picture->setBoundingBox (juce::Parallelogram<float> (box));
    return picture;
}

std::unique_ptr<juce::Drawable> MakeMidiPlug()
{
    juce::Image image (juce::Image::ARGB, 49, 49, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> box (0.0f, 0.0f, 49.0f, 49.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffc8c8c8), 0.0f, juce::Colour (0xff505050), 49.0f));
    g.fillEllipse (box.reduced (1.0f));
    g.setColour (juce::Colour (0xff202020));
    g.fillEllipse (box.reduced (7.0f));

    // The five pins of a DIN plug, on the upper arc.
    g.setColour (juce::Colour (0xffb0b0b0));

    for (int i = 0; i < 5; ++i)
    {
        // The angles run from 225 to 315 degrees in steps of 22.5. As y grows downward, 270
        // degrees points up, so the middle pin sits at (24.5, 13.5), well inside the dark disc of
        // radius 17.5.
        const float angle = juce::MathConstants<float>::pi * (0.25f + 0.125f * (float) i) + juce::MathConstants<float>::pi;
        const auto centre = box.getCentre() + juce::Point<float> (std::cos (angle), std::sin (angle)) * 11.0f;
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
    }

    auto picture = std::make_unique<juce::DrawableImage>();
    picture->setImage (image);
    return picture;
}

juce::Image MakeSignalDot()
{
    juce::Image image (juce::Image::ARGB, 5, 5, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffffffff));
    g.fillEllipse (0.5f, 0.5f, 4.0f, 4.0f);
    g.setColour (juce::Colour (0x80ffffff));
    // The line is 1 px wide and centred on the ellipse, so it reaches from 0 to 5 and just fits
    // the image, giving the dot a soft edge.
    g.drawEllipse (0.5f, 0.5f, 4.0f, 4.0f, 1.0f);
    return image;
}
}
