#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KxJack;

/** One sub-jack in a layout pass. The angle is the direction of its cable's far end seen from
    the platter's centre: 0 straight up, growing clockwise on screen (right is pi/2, down pi),
    always in 0..2pi; 0 for a free sub-jack. */
struct PlatterSlotEntry
{
    KxJack* jack = nullptr;
    float angle = 0.0f;
    bool hasCable = false;
    juce::Point<int> farEnd;   // centre of the far-end jack in the cable layer; (0, 0) when free
};

/** The geometry of an opening platter: where it opens to, how far an animation has come, and
    which sub-jack takes which position on its circle. Pure computations; all rectangles and
    points are in the cable layer's coordinates unless a function says otherwise. */
namespace PlatterLayout
{
/** An open or close animation lasts this long, linear in time. */
constexpr int animationMs = 300;

/** The closed bounds grown by the first sub-jack's size on every side; with more than six
    sub-jacks grown further so that each has 1.5 times its width on the circle. */
juce::Rectangle<int> OpenBounds (juce::Rectangle<int> closed, int firstJackWidth, int firstJackHeight, int jackCount);
/** Moved (never resized) into a layer of that size, one axis at a time. */
juce::Rectangle<int> KeepInside (juce::Rectangle<int> r, int layerWidth, int layerHeight);
/** How far an animation has come after that many milliseconds: 1 at once without animations. */
float Progress (juce::int64 elapsedMs, bool animate);
/** The rectangle at progress t from start to target; exactly the target when t >= 1. */
juce::Rectangle<int> Between (juce::Rectangle<int> start, juce::Rectangle<int> target, float t);

/** The entry angle of a far end seen from the platter's centre. */
float FarEndAngle (juce::Point<int> platterCentre, juce::Point<int> farEnd);
/** The distance between two directions around the circle, 0..pi. */
float AngleDistance (float a, float b);
/** Inserts by ascending angle, after entries of the same angle. */
void InsertSorted (std::vector<PlatterSlotEntry>& entries, const PlatterSlotEntry& entry);

/** The slot angle of slot u of n: slot 0 points right, the slots follow clockwise. */
float SlotAngle (int u, int n);
/** The top-left of slot u of n in platter coordinates, for a platter of that size and sub-jacks
    half as wide as halfJack. */
juce::Point<int> SlotPosition (int u, int n, int platterWidth, int platterHeight, int halfJack);

/** One placed sub-jack: the entry and its top-left in platter coordinates. */
struct Placement
{
    PlatterSlotEntry entry;
    juce::Point<int> position;
};

/** Places every entry (sorted by InsertSorted). Slot by slot, the connected entry whose far end
    lies within one slot step of the slot's direction and nearest to the slot takes it; else the
    first free entry; else the first entry left. platterOrigin is the platter's top-left in the
    layer. */
std::vector<Placement> Assign (std::vector<PlatterSlotEntry> entries, int platterWidth, int platterHeight, int halfJack,
                               juce::Point<int> platterOrigin);
}
