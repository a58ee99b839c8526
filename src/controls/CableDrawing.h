#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

class CableMgr;
class Cable;

/** One cable's outlines as scan-line tables, in bands of rows that are made when first filled
    and kept until the outlines change, so that filling a part of the layer again neither
    flattens nor sorts the outlines. The tables span the layer's whole width, as a Graphics on
    the whole layer makes them: the pixels come out the same whatever part is filled.
    Message thread only. */
class CableRaster
{
public:
    static constexpr int bandHeight = 32;

    /** Blends the outline of that slot (0 to 2) in the colour into the image, inside clip only.
        The image is the layer, at its size. */
    void Fill (int slot, const juce::Path& outline, juce::Colour colour, const juce::Image::BitmapData& image,
               const juce::RectangleList<int>& clip);

private:
    struct Band
    {
        std::unique_ptr<juce::EdgeTable> table;
        juce::Range<int> columns;   // the columns it covers; empty when it covers none
        bool built = false;
    };

    struct Slot
    {
        std::vector<Band> bands;
        int firstBand = 0;
        bool prepared = false;
    };

    Band& GetBand (Slot& slot, int index, const juce::Path& outline);

    juce::Rectangle<int> area;
    Slot slots[3];
};

/** Paints every cable of the manager. From directDrawLimit cables on it is buffered to an image:
    a change to one cable repaints only the bands of rows its strokes cross (refilled from every
    cable's kept scan lines, see CableRaster, at a display scale of 1; through a Graphics at any
    other), a change to the look of every cable (opacity, show/hide, thickness, 3D, shadows,
    which cables stand out) drops the whole image, and only the image's part inside the cables'
    areas is composited. Fewer cables
    are drawn straight from their stored outlines, which costs less than compositing the layer.
    Takes no clicks. Message thread only. */
class CableMgrCableDrawer : public juce::Component
{
public:
    explicit CableMgrCableDrawer (CableMgr& manager);

    static constexpr int directDrawLimit = 50;
    /** Whether the next paint draws the cables without the image. */
    bool DrawsDirectly() const;

    void paint (juce::Graphics& g) override;
    /** The pixels paint draws, blended into the image of the layer's size inside clip only. */
    void FillCables (const juce::Image::BitmapData& image, const juce::RectangleList<int>& clip);
    void RepaintArea (juce::Rectangle<int> area) { repaint (area); }
    /** Throws the buffered image away and attaches a fresh one; every cable is drawn again. */
    void ReplaceImage();
    /** Without the image (while a drag runs, when it would be redrawn at every step) or with
        one again; a fresh one when it had none. */
    void SetBuffered (bool buffered);
    /** ReplaceImage when the look of every cable differs from the last time this was asked.
        The settings are shared by every instance and written directly, so this is asked
        whenever the manager may have missed a change. */
    void ReplaceImageIfLookChanged();

private:
    class LayerImage;

    /** What the drawing of every cable depends on, beside the cables themselves. */
    struct Look
    {
        float opacity = 0.0f, transparency = 0.0f;
        double thickness = 0.0;
        bool showCables = false, threeD = false, shadows = false, transButCurJack = false;
        bool operator== (const Look& o) const noexcept;
    };

    Look CurrentLook() const;
    /** Calls draw for every cable paint shows, in drawing order, with its opacity. */
    void VisitCables (const std::function<void (Cable&, float)>& draw);

    CableMgr& mgr;
    Look look;
};

/** Paints the signal dots of every connected cable; not buffered. Takes no clicks. */
class CableMgrSignalDrawer : public juce::Component
{
public:
    explicit CableMgrSignalDrawer (CableMgr& manager);
    void paint (juce::Graphics& g) override;

private:
    CableMgr& mgr;
};

/** Paints dragged cables opaque with both plugs, above everything, while a drag runs. */
class DragCableDrawer : public juce::Component
{
public:
    explicit DragCableDrawer (CableMgr& manager);
    void paint (juce::Graphics& g) override;
    void AddCable (Cable* cable);
    void RemoveCable (Cable* cable);
    void RepaintArea (juce::Rectangle<int> area) { repaint (area); }
    bool Holds (const Cable* cable) const;
    /** The dragged cables in the order they were added; deleted ones read as null. */
    const juce::Array<juce::WeakReference<Cable>>& GetCables() const noexcept { return dragged; }
    void Clear() { dragged.clear(); }

private:
    CableMgr& mgr;
    juce::Array<juce::WeakReference<Cable>> dragged;
};

namespace CablePictures
{
/** The plug of audio and poly cables: a grey disc over a dark one on a 17 x 17 view box. */
std::unique_ptr<juce::Drawable> MakeAudioPlug();
/** The MIDI plug: a 49 x 49 raster. */
std::unique_ptr<juce::Drawable> MakeMidiPlug();
/** One signal dot, 5 x 5. */
juce::Image MakeSignalDot();
}
