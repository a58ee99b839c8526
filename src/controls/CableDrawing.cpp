#include "CableDrawing.h"

#include "Cable.h"
#include "CableMgr.h"
#include "KxJack.h"

#include <vector>

namespace
{
juce::uint8 OpacityByte (float opacity)
{
    if (opacity <= 0.0f)
        return 0;

    if (opacity >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

juce::Colour Scaled (juce::Colour c, float factor, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), alpha);
}
}

//==============================================================================
void Cable::DrawPath (juce::Graphics& g, float opacity) const
{
    const auto clip = g.getClipBounds();

    if (clip.isEmpty() || drawnArea.isEmpty() || ! clip.intersects (drawnArea) || path.isEmpty())
        return;

    const auto& s = Settings();
    EnsureOutlines();
    const auto alpha = OpacityByte (opacity);

    if (s.shadows)
    {
        g.setColour (juce::Colours::black.withAlpha (OpacityByte (opacity * 0.15f)));
        g.fillPath (shadowOutline);
    }

    if (s.threeD)
    {
        g.setColour (Scaled (baseColour, 0.71428573f, alpha));
        g.fillPath (rimOutline);
    }

    g.setColour (displayColour.withAlpha (alpha));
    g.fillPath (coreOutline);
}

void Cable::DrawPlugs (juce::Graphics& g, bool drawA, bool drawB, bool inJackCoordinates)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty() || mgr == nullptr)
        return;

    const auto* picture = mgr->GetPlugPicture (kind);

    if (picture == nullptr)
        return;

    float box = picture->getDrawableBounds().getWidth() * 0.5f - 3.0f;
    float disc = box * 0.3f;

    auto a = pointA;
    auto* ja = drawA ? GetJackA() : nullptr;

    if (ja != nullptr)
    {
        if (inJackCoordinates)
            a = ja->getLocalPoint (mgr, pointA + juce::Point<float> (0.5f, 0.5f));

        disc = (float) ja->GetPlugSize();
        box = (float) ja->getWidth();
    }

    auto b = pointB;
    float discB = disc, boxB = box;
    auto* jb = drawB ? GetJackB() : nullptr;

    if (jb != nullptr)
    {
        if (inJackCoordinates)
            b = jb->getLocalPoint (mgr, pointB);

        discB = (float) jb->GetPlugSize();
        boxB = (float) jb->getWidth();
    }

    if (ja == nullptr)
    {
        disc = discB;
        box = boxB;
    }

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (drawA)
        picture->drawWithin (g, juce::Rectangle<float> (box, box).withCentre (a), placement, 1.0f);

    if (drawB)
        picture->drawWithin (g, juce::Rectangle<float> (boxB, boxB).withCentre (b), placement, 1.0f);

    const auto rim = Scaled (baseColour, 0.8333333f, baseColour.getAlpha());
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
        if (drawer.DrawsDirectly())
        {
            image = {};
            validArea.clear();
            drawer.paintEntireComponent (g, false);
            return;
        }

        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = drawer.getLocalBounds();
        const auto imageBounds = bounds * scale;

        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (juce::Image::ARGB, juce::jmax (1, imageBounds.getWidth()),
                                 juce::jmax (1, imageBounds.getHeight()), true);
            validArea.clear();
        }

        if (! validArea.containsRectangle (bounds))
        {
            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));

            for (const auto& valid : validArea)
                context.excludeClipRectangle (valid);

            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
            drawer.paintEntireComponent (imageGraphics, true);
        }

        validArea = bounds;

        const auto content = ContentTiles (bounds);
        const juce::Graphics::ScopedSaveState saved (g);

        if (! g.reduceClipRegion (content))
            return;

        g.setColour (juce::Colours::black.withAlpha (drawer.getAlpha()));
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                                     (float) bounds.getHeight() / (float) image.getHeight()),
                                false);
    }

    bool invalidateAll() override
    {
        validArea.clear();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        validArea.subtract (area);
        return true;
    }

    void releaseResources() override { image = {}; }

private:
    static constexpr int tileSize = 32;

    /** The tiles any cable's area touches, as runs along each row of tiles that do not overlap.
        A stroke lies inside its cable's last repainted area; the margin covers a shadow switched
        on since that area was worked out. */
    juce::RectangleList<int> ContentTiles (juce::Rectangle<int> bounds) const
    {
        const int columns = (bounds.getWidth() + tileSize - 1) / tileSize;
        const int rows = (bounds.getHeight() + tileSize - 1) / tileSize;
        std::vector<char> touched ((size_t) (columns * rows), 0);
        const int margin = (int) Cable::shadowOffset + 1;

        for (int i = 0; i < mgr.GetNumCables(); ++i)
        {
            const auto* cable = mgr.GetCable (i);

            if (cable == nullptr)
                continue;

            const auto area = cable->GetDrawnArea().expanded (margin).getIntersection (bounds);

            if (area.isEmpty())
                continue;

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

                while (column < columns && touched[(size_t) (row * columns + column)] != 0)
                    ++column;

                content.addWithoutMerging (juce::Rectangle<int> (first * tileSize, row * tileSize, (column - first) * tileSize, tileSize)
                                               .getIntersection (bounds));
            }

        return content;
    }

    CableMgrCableDrawer& drawer;
    CableMgr& mgr;
    juce::Image image;
    juce::RectangleList<int> validArea;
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
    return mgr.GetNumCables() < directDrawLimit;
}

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
    look = CurrentLook();
    setCachedComponentImage (new LayerImage (*this, mgr));
    repaint();
}

void CableMgrCableDrawer::SetBuffered (bool buffered)
{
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

void CableMgrCableDrawer::paint (juce::Graphics& g)
{
    const auto& s = mgr.GetCableSettings();
    const float opacity = mgr.IsShowingCables() ? mgr.GetTransparency() : 0.0f;

    if (s.transButCurJack)
    {
        if (opacity != 0.0f)
            DrawAllCables (g, opacity);

        // The hovered jack's cable comes out of the crowd, drawn opaque. A platter's sub-jacks
        // are drawn by the platter's rule.
        if (opacity != 1.0f)
            if (auto* hover = mgr.GetHoverJack(); hover != nullptr && hover->GetMultiJack() == nullptr)
                if (auto* cable = hover->GetCable())
                    cable->DrawPath (g, 1.0f);

        return;
    }

    if (s.transparency != 0.0f && mgr.IsShowingCables())
        DrawAllCables (g, opacity);
}

void CableMgrCableDrawer::DrawAllCables (juce::Graphics& g, float opacity)
{
    for (int i = 0; i < mgr.GetNumCables(); ++i)
        if (auto* cable = mgr.GetCable (i))
            cable->DrawPath (g, opacity);
}

//==============================================================================
CableMgrSignalDrawer::CableMgrSignalDrawer (CableMgr& manager) : mgr (manager)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void CableMgrSignalDrawer::paint (juce::Graphics& g)
{
    if (! mgr.GetCableSettings().animationRunning)
        return;

    for (int i = 0; i < mgr.GetNumCables(); ++i)
    {
        auto* cable = mgr.GetCable (i);

        if (cable == nullptr || cable->GetPath().isEmpty() || cable->GetJackIdA() == 0 || cable->GetJackIdB() == 0)
            continue;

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
    innerDisc.addEllipse (box.withSizeKeepingCentre (13.0f, 13.0f));
    inner->setPath (innerDisc);
    inner->setFill (juce::Colour (0xff1c1c1c));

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
    g.drawEllipse (0.5f, 0.5f, 4.0f, 4.0f, 1.0f);
    return image;
}
}
