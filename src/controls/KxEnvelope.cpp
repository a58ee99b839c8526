/*
 * Lays out an envelope as a chain of segments, draws it, and turns handle drags into time and
 * level values. Setters and drags change a segment's values, then UpdateLayout recomputes the end
 * points, handles, outline and marker from them. A node reports its press and movement to the
 * envelope, which applies interim steps directly and sends a finished edit through the undo
 * manager when there is one. Layout also raises a flag that makes SetProgress rebuild its cached
 * slopes and start point.
 */
#include "KxEnvelope.h"

#include <cmath>

#include "KxEnvelopeUndo.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"

//==============================================================================
void LineSegment::Draw (juce::Graphics& g, int state) const
{
    // A state outside the table draws as the nearest entry: 7 uses entry 4 and -1 uses entry 0.
    const auto index = (size_t) juce::jlimit (0, 4, state);
    g.setColour (juce::Colour (colours[index]));
    g.drawLine (x0, y0, x1, y1, thicknesses[index]);
}

//==============================================================================
SegmentNode::SegmentNode (int index, bool levelCanMove) : segmentIndex (index), levelDraggable (levelCanMove)
{
    setOpaque (false);
    images.SetOwner (this);
}

void SegmentNode::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SegmentNode::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

// Listeners hear of the press before any movement, because NodeMoved measures against the start
// point and limits that NodeDragStarted records.
void SegmentNode::mouseDown (const juce::MouseEvent&)
{
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->NodeDragStarted (*this);

    dragging = true;
    repaint();
}

void SegmentNode::mouseDrag (const juce::MouseEvent& e)
{
    Report (e, false);
}

void SegmentNode::mouseUp (const juce::MouseEvent& e)
{
    Report (e, true);
    dragging = false;
    repaint();
}

void SegmentNode::Report (const juce::MouseEvent& e, bool final)
{
    // The node moves under the mouse: only desktop positions keep the press where it was.
    auto* source = e.eventComponent != nullptr ? e.eventComponent : this;
    const auto press = source->localPointToGlobal (e.mouseDownPosition);
    const auto now = source->localPointToGlobal (e.position);

    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->NodeMoved (*this, press, now, final);
}

void SegmentNode::paint (juce::Graphics& g)
{
    // Dragging outranks hover, so the handle keeps its pushed look even when the pointer leaves it
    // during a drag.
    const int state = dragging ? SkinImageSet::pushed : hover ? SkinImageSet::hover : SkinImageSet::normal;
    images.Draw (g, state, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);
}

//==============================================================================
AnimationProgressMarker::AnimationProgressMarker()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    images.SetOwner (this);
}

void AnimationProgressMarker::paint (juce::Graphics& g)
{
    images.Draw (g, SkinImageSet::normal, false, 0.0f, nullptr, nullptr, 1.0f, 1.0f);
}

//==============================================================================
KxGuiEnvelope::KxGuiEnvelope (KxCore* owner) : KxComponent (owner, this)
{
    outline.setUsingNonZeroWinding (true);
    addChildComponent (marker);
}

KxGuiEnvelope::~KxGuiEnvelope()
{
    // Engine threads may hold the envelope until it has left the table.
    RetireFromEngineThreads();
    segments.clear();
    nodes.clear();
}

void KxGuiEnvelope::UnloadAndDelete()
{
    UnloadSkin();
    Destroy (this);
}

// The segment's widthShare is still 0 here, so its share of the width is 0 until the caller sets a
// percentage.
int KxGuiEnvelope::AddSegment (const juce::Uuid& id)
{
    auto* segment = new LineSegment (id);
    segment->colours = lineColours;
    segment->thicknesses.fill (lineThickness);
    segments.add (segment);
    return segments.size() - 1;
}

bool KxGuiEnvelope::AddNode (int segmentIndex, bool levelDraggable)
{
    if (! juce::isPositiveAndBelow (segmentIndex, segments.size()))
        return false;

    auto* node = nodes.add (new SegmentNode (segmentIndex, levelDraggable));
    node->AddListener (this);
    addChildComponent (node);

    if (handlesVisible)
    {
        node->setVisible (true);
        // A full layout is needed, not just PositionNodes: the first node brings the handle images
        // into the margins, which can shift the whole curve.
        UpdateLayout();
    }

    return true;
}

// The array returns null for an index out of range, so a bad index is ignored here and in the
// other segment setters.
void KxGuiEnvelope::SetSegmentTimeRange (int segmentIndex, double min, double max)
{
    // Numbers that are not finite would carry into every position: ignored.
    if (auto* s = segments[segmentIndex]; s != nullptr && std::isfinite (min) && std::isfinite (max))
    {
        s->timeMin = min;
        s->timeMax = max;
        UpdateLayout();
    }
}

void KxGuiEnvelope::SetSegmentLevelRange (int segmentIndex, double min, double max)
{
    // Numbers that are not finite would carry into every position: ignored.
    if (auto* s = segments[segmentIndex]; s != nullptr && std::isfinite (min) && std::isfinite (max))
    {
        s->levelMin = min;
        s->levelMax = max;
        UpdateLayout();
    }
}

void KxGuiEnvelope::SetSegmentTime (int segmentIndex, double value)
{
    if (auto* s = segments[segmentIndex]; s != nullptr && std::isfinite (value))
    {
        // Taking the maximum first and the minimum second gives a defined result even for a
        // reversed range: with min 5 and max 2, a value of 3 becomes 5 and then 2.
        s->time = juce::jmin (juce::jmax (value, s->timeMin), s->timeMax);
        UpdateLayout();
    }
}

void KxGuiEnvelope::SetSegmentLevel (int segmentIndex, double value)
{
    if (auto* s = segments[segmentIndex]; s != nullptr && std::isfinite (value))
    {
        s->level = juce::jmin (juce::jmax (value, s->levelMin), s->levelMax);
        UpdateLayout();
    }
}

void KxGuiEnvelope::SetSegmentTimeSkew (int segmentIndex, double k)
{
    // The test rejects zero, negative numbers and NaN, so the division is never by zero. A k of 2
    // is stored as 0.5.
    if (auto* s = segments[segmentIndex]; s != nullptr && k > 0.0)
        s->timeSkew = 1.0 / k;
}

void KxGuiEnvelope::SetSustainLevelSkew (double k)
{
    if (auto* s = segments[1]; s != nullptr && k > 0.0)
        s->levelSkew = 1.0 / k;
}

void KxGuiEnvelope::SetHandlesVisible (bool visible)
{
    if (visible == handlesVisible)
        return;

    handlesVisible = visible;

    for (auto* node : nodes)
        node->setVisible (visible);

    // Layout skips the nodes while handles are hidden, so they may hold outdated positions when
    // they are shown again.
    UpdateLayout();
}

void KxGuiEnvelope::SizeToNormalImage (juce::Component& c, const SkinImageSet& images)
{
    const auto size = EnvelopeLayout::StateImageSize (images, SkinImageSet::normal);
    // A missing or empty image still gives the component a size of 1 by 1.
    c.setSize (size.isEmpty() ? 1 : size.getWidth(), size.isEmpty() ? 1 : size.getHeight());
}

bool KxGuiEnvelope::LoadNodeImages (const juce::Uuid& skinId, SkinImageSet& target)
{
    // Handles and marker share the one skin slot; the images they copy outlive each load.
    if (! SetSkinId (skinId) || GetSkin().GetId() != skinId)
        return false;

    target.LoadFromSkin (GetSkin(), "node");
    return true;
}

void KxGuiEnvelope::SetHandleSkin (const juce::Uuid& skinId)
{
    if (skinId == handleSkinId)
        return;

    handleSkinId = skinId;

    if (! LoadNodeImages (skinId, handleImages))
        return;

    for (auto* node : nodes)
    {
        node->images.CopyFrom (handleImages);
        SizeToNormalImage (*node, handleImages);
    }

    // The margins depend on the largest handle image, so a new skin can move every point, not just
    // resize the handles.
    UpdateLayout();
}

void KxGuiEnvelope::SetMarkerSkin (const juce::Uuid& skinId)
{
    if (skinId == markerSkinId)
        return;

    markerSkinId = skinId;

    if (! LoadNodeImages (skinId, markerImages))
        return;

    marker.images.CopyFrom (markerImages);
    SizeToNormalImage (marker, markerImages);
}

void KxGuiEnvelope::SetLineColour (juce::uint32 argb)
{
    lineColours[0] = argb;

    for (auto* s : segments)
        if (s != nullptr)
            s->colours[0] = argb;
}

void KxGuiEnvelope::SetLineThickness (float thickness)
{
    lineThickness = thickness;

    for (auto* s : segments)
        if (s != nullptr)
            s->thicknesses.fill (thickness);

    repaint();
}

//==============================================================================
void KxGuiEnvelope::resized()
{
    UpdateLayout();
}

// Takes the largest width and height over all handle states, so the curve doesn't shift when a
// handle changes to a larger hover or pushed image. Without nodes both sizes are 0.
void KxGuiEnvelope::UpdateHandleMargins()
{
    int largestWidth = 0, largestHeight = 0;

    if (! nodes.isEmpty())
    {
        for (int state = 0; state < SkinImageSet::numStates; ++state)
        {
            const auto size = EnvelopeLayout::StateImageSize (handleImages, state);
            largestWidth = juce::jmax (largestWidth, size.getWidth());
            largestHeight = juce::jmax (largestHeight, size.getHeight());
        }
    }

    margins = EnvelopeLayout::MarginsForHandles (largestWidth, largestHeight);
    // Tells SetProgress that the points are about to change, so its cached slopes and marker start
    // must be rebuilt on next use.
    laidOut = true;
}

void KxGuiEnvelope::UpdateLayout()
{
    const juce::ScopedLock sl (lock);
    UpdateHandleMargins();

    const int width = getWidth(), height = getHeight();
    // The curve starts at the left margin on the bottom edge itself; x and y then carry each end
    // point into the next segment's start.
    float x = (float) margins.left, y = (float) height;
    const int availableWidth = width - margins.left - margins.right;
    const int availableHeight = height - margins.bottom - margins.top;

    for (int i = 0; i < segments.size(); ++i)
    {
        auto* s = segments.getUnchecked (i);

        if (s == nullptr)
            continue;

        // Integer percentage of the usable width: a width of 400 with side margins of 10 leaves
        // 380, and a widthShare of 25 gives 95 pixels. Starting at x 10, the end point's range is
        // then 10 to 104.
        const int share = availableWidth * s->widthShare / 100;
        s->x0 = x;
        s->y0 = y;

        // An empty range keeps the end point where the last good layout put it.
        if (s->timeMax - s->timeMin <= 0.0 || s->levelMax - s->levelMin <= 0.0)
            continue;

        s->xRange = { x, x + (float) share - 1.0f };
        const float x1 = EnvelopeLayout::TimeToX (s->time, s->timeMin, s->timeMax, s->timeSkew, x, share);
        // A segment whose level follows keeps its start height, which makes it horizontal.
        float y1 = y;

        if (! s->levelFollows)
        {
            // The attack rises from the bottom edge; later stages keep above the bottom margin.
            const float yMax = (float) (i == 0 ? height : height - margins.bottom);
            s->yRange = { (float) margins.top, yMax };
            y1 = EnvelopeLayout::LevelToY (s->level, s->levelMin, s->levelMax, s->levelSkew, (float) margins.top, yMax,
                                           (float) availableHeight);
        }

        s->x1 = x1;
        s->y1 = y1;
        // The next segment starts at the actual end point, not at the end of this share, so
        // shortening one stage pulls all later ones to the left.
        x = x1;
        y = y1;
    }

    if (handlesVisible)
        PositionNodes();

    RebuildOutline();

    // The marker lies on the curve, so it has to be placed again once the new end points are
    // known.
    if (marker.isVisible())
    {
        RefreshProgressMarker();
        marker.repaint();
    }

    repaint();
}

void KxGuiEnvelope::PositionNodes()
{
    for (auto* node : nodes)
    {
        auto* s = segments[node->GetSegmentIndex()];

        if (s == nullptr)
            continue;

        // The handle's corner sits one margin left of and above the end point: an end at x 104
        // with a left margin of 10 puts the left edge at 94.
        node->setTopLeftPosition (juce::roundToInt (s->x1 - (float) margins.left), juce::roundToInt (s->y1 - (float) margins.top));

        if (node->IsTimeDraggable())
            node->xLimits = s->xRange;

        if (node->IsLevelDraggable())
            node->yLimits = s->yRange;
    }
}

// Adds each segment as its own closed sliver one unit thick, which paint then strokes. It reads
// the finished points, so it must run after the layout loop.
void KxGuiEnvelope::RebuildOutline()
{
    auto* first = segments[0];

    if (segments.isEmpty())
        return;

    outline.clear();

    if (first != nullptr)
        outline.startNewSubPath (first->x0, first->y0);

    for (auto* s : segments)
        if (s != nullptr)
            outline.addLineSegment ({ s->x0, s->y0, s->x1, s->y1 }, 1.0f);

    outline.closeSubPath();
}

// The whole curve takes its colour and thickness from entry 0 of the first segment, with a stroke
// at least 1 wide.
void KxGuiEnvelope::paint (juce::Graphics& g)
{
    if (auto* first = segments[0])
    {
        g.setColour (juce::Colour (first->colours[0]));
        g.strokePath (outline, juce::PathStrokeType (juce::jmax (first->thicknesses[0], 1.0f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }
}

//==============================================================================
void KxGuiEnvelope::RefreshProgressMarker()
{
    // Repeats the last segment and fraction on the new points. Forcing it keeps the jitter check
    // in SetProgress from leaving the marker at its old place.
    SetProgress (true, markerSegment, markerFraction, true);
}

void KxGuiEnvelope::PlaceMarker (int x, int y, int segmentIndex)
{
    marker.setTopLeftPosition (x, y);
    marker.setVisible (true);
    marker.toFront (false);
    markerSegment = segmentIndex;
}

// Places the marker's centre along a segment. The clamped fraction is remembered for the next
// layout, while markerSegment changes last because the jitter check compares against the previous
// segment.
void KxGuiEnvelope::SetProgress (bool visible, int segmentIndex, double fraction, bool force)
{
    const juce::ScopedLock sl (lock);
    auto* s = segments[segmentIndex];

    if (! visible || s == nullptr)
    {
        marker.setVisible (false);
        return;
    }

    fraction = juce::jlimit (0.0, 1.0, fraction);
    markerFraction = fraction;
    const int halfWidth = marker.getWidth() / 2, halfHeight = marker.getHeight() / 2;

    // The exact end needs neither the slopes nor the start point, so it returns before the cache
    // is touched and leaves laidOut set for a later call.
    if (fraction == 1.0)
    {
        PlaceMarker (juce::roundToInt (s->x1 - (float) halfWidth), juce::roundToInt (s->y1 - (float) halfHeight), segmentIndex);
        return;
    }

    if (laidOut)
    {
        // Clearing the flag limits the rebuild to once per layout. Slopes are stored in segment
        // order and are positive for rising lines, as y grows downwards: (10, 200) to (50, 100)
        // gives 100 / 40 = 2.5. A vertical line gets 1000 to avoid dividing by zero.
        laidOut = false;
        slopesStale = true;
        slopes.clearQuick();

        for (auto* each : segments)
            slopes.add (each == nullptr || each->x1 == each->x0 ? 1000.0
                                                                : (double) (each->y0 - each->y1) / (double) (each->x1 - each->x0));

        slopesStale = false;

        // The first stage starts on the bottom edge; the marker starts one margin up its line.
        if (auto* first = segments[0])
        {
            // Finds where the first line crosses the raised height. From (10, 200) to (50, 100)
            // with a bottom margin of 10, raised is 190 and x is 10 + 40 * 0.1 = 14. A level line
            // never crosses it, so that case keeps the starting x and avoids a division by zero.
            const float raised = first->y0 - (float) margins.bottom;

            if (first->y0 == first->y1)
                markerStartCache = { first->x0, raised };
            else
                markerStartCache = { first->x0 + (first->x1 - first->x0) * (raised - first->y0) / (first->y1 - first->y0), raised };
        }
    }

    const auto start = segmentIndex == 0 ? markerStartCache : juce::Point<float> (s->x0, s->y0);

    if (fraction == 0.0)
    {
        PlaceMarker (juce::roundToInt (start.x - (float) halfWidth), juce::roundToInt (start.y - (float) halfHeight), segmentIndex);
        return;
    }

    // Interpolates from the marker's own start, not always from x0: between (14, 190) and (50,
    // 100), a fraction of 0.5 centres it on (32, 145).
    const int targetX = juce::roundToInt (start.x + (s->x1 - start.x) * fraction) - halfWidth;
    const int targetY = juce::roundToInt (start.y + (s->y1 - start.y) * fraction) - halfHeight;
    const double slope = std::abs (slopes[segmentIndex]);
    bool move = true;

    // On a slanted segment a step across the main direction alone would jitter the marker.
    if (segmentIndex == markerSegment && slope > 0.1 && slope < 10.0 && ! force)
    {
        // The steeper axis decides: at a slope of 2.5 a change in y moves the marker, while a
        // change in x alone is held back. Nearly flat or steep lines, a new segment and forced
        // calls skip this check.
        const bool xDiffers = targetX != marker.getX(), yDiffers = targetY != marker.getY();
        move = (xDiffers && yDiffers) || (slope >= 1.0 ? yDiffers : xDiffers);
    }

    if (move)
        marker.setTopLeftPosition (targetX, targetY);

    marker.setVisible (true);
    marker.toFront (false);
    marker.repaint();
    markerSegment = segmentIndex;
}

//==============================================================================
void KxGuiEnvelope::NodeDragStarted (SegmentNode& node)
{
    auto* s = segments[node.GetSegmentIndex()];

    if (s == nullptr)
        return;

    // Records the drag's baseline. The limits are copied because layouts during the drag rewrite
    // the segment's ranges, and an axis that can't be dragged gets a range of zero length. The old
    // values become the undo state.
    dragStart = { s->x1, s->y1 };
    dragXLimits = node.IsTimeDraggable() ? s->xRange : juce::Range<float> (s->x1, s->x1);
    dragYLimits = node.IsLevelDraggable() ? s->yRange : juce::Range<float> (s->y1, s->y1);
    oldTime = s->time;
    oldLevel = s->level;
}

// Converts the pointer's movement since the press into a new end point and then into values.
// Interim steps are written straight to the segment; the final one goes through ApplyFinalValues,
// directly or by way of the undo action.
void KxGuiEnvelope::NodeMoved (SegmentNode& node, juce::Point<float> pressPosition, juce::Point<float> position, bool final)
{
    const int index = node.GetSegmentIndex();
    auto* s = segments[index];

    if (s == nullptr)
        return;

    const float px = s->x1, py = s->y1;
    const auto delta = position - pressPosition;
    // The movement is added to the point at the press, so clamping doesn't build up an offset:
    // from 50, a movement of 70 stops at 104 if that is the limit, and moving back to 30 gives 80.
    const float gx = node.IsTimeDraggable() ? juce::jmin (dragXLimits.getEnd(), juce::jmax (dragXLimits.getStart(), dragStart.x + delta.x)) : px;
    const float gy = node.IsLevelDraggable() ? juce::jmin (dragYLimits.getEnd(), juce::jmax (dragYLimits.getStart(), dragStart.y + delta.y)) : py;

    // An unmoved point is ignored during the drag. On release it still counts if it differs from
    // the drag's start, because the interim steps have yet to become a final edit.
    if (gx == px && gy == py && (! final || juce::Point<float> (px, py) == dragStart))
        return;

    // Only an axis whose position changed is converted back, so moving one value doesn't disturb
    // the other through pixel rounding. The range checks leave a zero-length axis at its present
    // value.
    double newTime = s->time, newLevel = s->level;

    if (gx != px && dragXLimits.getStart() != dragXLimits.getEnd())
        newTime = EnvelopeLayout::XToTime (gx, dragXLimits.getStart(), dragXLimits.getEnd(), s->timeSkew, s->timeMin, s->timeMax);

    if (gy != py && dragYLimits.getStart() != dragYLimits.getEnd())
        newLevel = EnvelopeLayout::YToLevel (gy, dragYLimits.getStart(), dragYLimits.getEnd(), s->levelSkew, s->levelMin, s->levelMax);

    // Past the last segment this is null, so the final stage has no follower to update.
    auto* next = segments[index + 1];
    const bool nextFollows = next != nullptr && next->levelFollows;

    if (! final)
    {
        s->time = newTime;
        s->level = newLevel;

        if (nextFollows)
            next->level = newLevel;

        UpdateLayout();
        EnvelopeChanged (false);
        return;
    }

    if (newTime == oldTime && newLevel == oldLevel)
    {
        // Let go on the old values after moving away: the edit ends there, with nothing to undo.
        ApplyFinalValues (index, newTime, newLevel, nextFollows);
        return;
    }

    auto* gui = GetCore() != nullptr ? GetCore()->guiManager.get() : nullptr;

    if (gui == nullptr)
    {
        // Without an instance there is no history: the edit still lands and is final.
        ApplyFinalValues (index, newTime, newLevel, nextFollows);
        return;
    }

    auto& undo = gui->GetUndoManager();
    undo.beginNewTransaction (TRANS ("Adjust") + " " + GetDisplayName());
    // The undo manager takes ownership of the action and performs it at once, which applies the
    // final values. The old values date from the press, so the whole drag undoes in one step
    // however many interim changes it made.
    undo.perform (new KxEnvelopeUndo (GetCore(), GetName(), oldTime, newTime, oldLevel, newLevel, index, nextFollows));
}

// Stores the values as given, without clamping. The next segment is updated only if it followed
// when the edit was made and still follows now.
bool KxGuiEnvelope::ApplyFinalValues (int segmentIndex, double newTime, double newLevel, bool nextFollows)
{
    auto* s = segments[segmentIndex];

    if (s == nullptr)
        return false;

    s->time = newTime;
    s->level = newLevel;

    if (auto* next = segments[segmentIndex + 1]; nextFollows && next != nullptr && next->levelFollows)
        next->level = newLevel;

    UpdateLayout();
    EnvelopeChanged (true);
    return true;
}

void KxGuiEnvelope::EnvelopeChanged (bool) {}
