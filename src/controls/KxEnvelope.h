#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

#include "EnvelopeLayout.h"
#include "gui/KxComponent.h"
#include "gui/SkinImageSet.h"

/** One stage of a breakpoint envelope. The layout sets its points and ranges; the envelope and
    its undo set its values. Message thread only, like the envelope that owns it. */
class SegmentBase
{
public:
    explicit SegmentBase (const juce::Uuid& segmentId) : id (segmentId) {}
    virtual ~SegmentBase() = default;

    /** Draws the segment in a state 0..4 with that state's colour and thickness. */
    virtual void Draw (juce::Graphics& g, int state) const = 0;

    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::array<juce::uint32, 5> colours {};
    std::array<float, 5> thicknesses { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    double timeMin = 0.0, timeMax = 1.0;
    double levelMin = 0.0, levelMax = 1.0;
    double time = 0.0, level = 0.0;
    /** The end level is the start level: the segment has no level of its own on screen. */
    bool levelFollows = false;
    /** Percent of the available width. */
    int widthShare = 0;
    juce::Range<float> xRange, yRange;
    /** 1 / k for the exponent k given to the setters. */
    double timeSkew = 1.0, levelSkew = 1.0;
    const juce::Uuid id;
};

/** A straight line from the start to the end point. */
class LineSegment final : public SegmentBase
{
public:
    using SegmentBase::SegmentBase;
    void Draw (juce::Graphics& g, int state) const override;
};

/** A draggable handle on a segment's end point. It only reports: its listeners move it through
    the envelope's layout. Positions go out in desktop coordinates, so only their difference counts. */
class SegmentNode final : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void NodeMoved (SegmentNode& node, juce::Point<float> pressPosition, juce::Point<float> position, bool final) = 0;
        virtual void NodeDragStarted (SegmentNode& node) = 0;
    };

    SegmentNode (int segmentIndex, bool levelDraggable);

    void AddListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }

    int GetSegmentIndex() const noexcept { return segmentIndex; }
    bool IsTimeDraggable() const noexcept { return timeDraggable; }
    bool IsLevelDraggable() const noexcept { return levelDraggable; }
    bool IsDragging() const noexcept { return dragging; }
    bool IsHovered() const noexcept { return hover; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Set by the layout from the node's segment. */
    juce::Range<float> xLimits, yLimits;
    SkinImageSet images;

private:
    void Report (const juce::MouseEvent& e, bool final);

    const int segmentIndex;
    const bool timeDraggable = true;
    const bool levelDraggable;
    bool hover = false, dragging = false;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (SegmentNode)
};

/** Shows a playback position on the envelope; takes no clicks. */
class AnimationProgressMarker final : public juce::Component
{
public:
    AnimationProgressMarker();
    void paint (juce::Graphics& g) override;

    SkinImageSet images;
};

/** A breakpoint envelope: segments laid out left to right, each placing its end point by its
    time within its share of the width and by its level within the height, with draggable node
    handles on end points and an optional progress marker. A finished drag is one undo step
    ("Adjust <display name>"). After every edit, undo and redo EnvelopeChanged runs, which
    concrete envelopes override to tell the engine.

    Message thread only. The lock serialises layout and marker placement (layout places the
    marker, which takes it again). */
class KxGuiEnvelope : public juce::Component, public KxComponent, public SegmentNode::Listener
{
public:
    explicit KxGuiEnvelope (KxCore* core);
    ~KxGuiEnvelope() override;

    /** Appends a line segment with the initial values and the envelope's look; returns its index. */
    int AddSegment (const juce::Uuid& id);
    /** A handle on that segment's end point (always time draggable); false for a bad index. */
    bool AddNode (int segmentIndex, bool levelDraggable);

    /** Set the range without clamping the value, then lay out. Numbers that are not finite are
        ignored, as by the value setters. */
    void SetSegmentTimeRange (int segmentIndex, double min, double max);
    void SetSegmentLevelRange (int segmentIndex, double min, double max);
    /** Set the value clamped to the current range (min first, then max), then lay out. */
    void SetSegmentTime (int segmentIndex, double value);
    void SetSegmentLevel (int segmentIndex, double value);
    /** k > 0 stores 1 / k; no layout. */
    void SetSegmentTimeSkew (int segmentIndex, double k);
    /** The level axis of segment 1; no layout. */
    void SetSustainLevelSkew (double k);

    void SetHandlesVisible (bool visible);
    bool AreHandlesVisible() const noexcept { return handlesVisible; }
    void SetHandleSkin (const juce::Uuid& skinId);
    void SetMarkerSkin (const juce::Uuid& skinId);
    /** Line colour entry 0 of the envelope and of every segment; no repaint. */
    void SetLineColour (juce::uint32 argb);
    void SetLineThickness (float thickness);

    /** Shows the marker at a fraction of a segment (see the marker rules); hides it for a bad
        index or visible false. force moves it even sideways on slanted segments. */
    void SetProgress (bool visible, int segmentIndex, double fraction, bool force);
    void UpdateLayout();

    /** After every applied drag step (final false), at the end of a drag and after undo and redo
        (final true). Empty here. */
    virtual void EnvelopeChanged (bool final);

    //==============================================================================
    int GetSegmentCount() const noexcept { return segments.size(); }
    /** Null for a bad index. */
    SegmentBase* GetSegment (int index) const noexcept { return segments[index]; }
    int GetNodeCount() const noexcept { return nodes.size(); }
    SegmentNode* GetNode (int index) const noexcept { return nodes[index]; }
    AnimationProgressMarker& GetMarker() noexcept { return marker; }
    EnvelopeLayout::Margins GetMargins() const noexcept { return margins; }
    juce::uint32 GetLineColour() const noexcept { return lineColours[0]; }
    float GetLineThickness() const noexcept { return lineThickness; }

    //==============================================================================
    // juce.
    void paint (juce::Graphics& g) override;
    void resized() override;

    // SegmentNode::Listener.
    void NodeMoved (SegmentNode& node, juce::Point<float> pressPosition, juce::Point<float> position, bool final) override;
    void NodeDragStarted (SegmentNode& node) override;

    // KxComponent.
    void UnloadAndDelete() override;

private:
    friend class KxEnvelopeUndo;

    /** The end of an edit (undo, redo, a drag let go): the pair into the segment (and the next
        one when it follows), a layout and a final notification. */
    bool ApplyFinalValues (int segmentIndex, double newTime, double newLevel, bool nextFollows);
    void UpdateHandleMargins();
    void PositionNodes();
    void RebuildOutline();
    void RefreshProgressMarker();
    void PlaceMarker (int x, int y, int segmentIndex);
    /** Loads the "node" images of a skin into the set; false when the skin is missing or queued. */
    bool LoadNodeImages (const juce::Uuid& skinId, SkinImageSet& target);
    static void SizeToNormalImage (juce::Component& c, const SkinImageSet& images);

    juce::OwnedArray<SegmentBase> segments;
    juce::OwnedArray<SegmentNode> nodes;
    AnimationProgressMarker marker;
    bool handlesVisible = false;
    std::array<juce::uint32, 5> lineColours {};
    float lineThickness = 1.0f;
    EnvelopeLayout::Margins margins;
    juce::Uuid handleSkinId = juce::Uuid::null(), markerSkinId = juce::Uuid::null();
    SkinImageSet handleImages, markerImages;
    juce::Point<float> dragStart;
    juce::Range<float> dragXLimits, dragYLimits;
    double oldTime = 0.0, oldLevel = 0.0;
    juce::Point<float> markerStartCache;
    bool laidOut = true;
    bool slopesStale = true;
    int markerSegment = -1;
    double markerFraction = 0.0;
    juce::Array<double> slopes;
    juce::Path outline;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (KxGuiEnvelope)
};
