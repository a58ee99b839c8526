/*
 * Computes where a platter opens, the rectangles of its animation and the places of its sub-jacks
 * around a circle. Far-end angles and slot angles share one convention, so they can be compared
 * directly. InsertSorted builds the ordered list that Assign consumes, slot by slot, until each
 * entry has a place. Nothing is stored between calls.
 */
#include "PlatterLayout.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr int platterJackCount = 6;
constexpr float noCandidateDistance = 2000000.0f;

juce::Rectangle<int> Grown (juce::Rectangle<int> r, int dx, int dy)
{
    return { r.getX() - dx, r.getY() - dy, juce::jmax (0, r.getWidth() + 2 * dx), juce::jmax (0, r.getHeight() + 2 * dy) };
}

// The distance covered is truncated, so the result lags on the start's side: from 10 to 0 at t =
// 0.25 it is 10 - 2 = 8.
int Toward (int start, int target, float t)
{
    return start - (int) ((float) (start - target) * t);
}
}

namespace PlatterLayout
{
juce::Rectangle<int> OpenBounds (juce::Rectangle<int> closed, int w0, int h0, int jackCount)
{
    if (jackCount <= 0)
        return closed;

    auto r = Grown (closed, w0, h0);

    if (jackCount > platterJackCount)
    {
        // This is the circumference divided by pi. Twelve jacks 20 wide need 360 around, a
        // diameter of about 114.6; a rectangle already grown to 80 then gains 17 on each side and
        // becomes 114.
        const float diameter = 2.0f * (1.5f * (float) w0 * (float) jackCount / twoPi);

        if (diameter > (float) r.getWidth())
            if (const int g = (int) (diameter - (float) r.getWidth()) / 2; g != 0)
                r = Grown (r, g, g);
    }

    return r;
}

juce::Rectangle<int> KeepInside (juce::Rectangle<int> r, int layerWidth, int layerHeight)
{
    if (r.getX() < 0)
        r.setX (0);
    else if (r.getRight() > layerWidth)
        r.setX (layerWidth - r.getWidth());

    if (r.getY() < 0)
        r.setY (0);
    else if (r.getBottom() > layerHeight)
        r.setY (layerHeight - r.getHeight());

    return r;
}

float Progress (juce::int64 elapsedMs, bool animate)
{
    if (! animate || elapsedMs > animationMs)
        return 1.0f;

    return (float) ((double) elapsedMs / (double) animationMs);
}

juce::Rectangle<int> Between (juce::Rectangle<int> start, juce::Rectangle<int> target, float t)
{
    if (t >= 1.0f)
        return target;

    return { Toward (start.getX(), target.getX(), t), Toward (start.getY(), target.getY(), t),
             Toward (start.getWidth(), target.getWidth(), t), Toward (start.getHeight(), target.getHeight(), t) };
}

float FarEndAngle (juce::Point<int> platterCentre, juce::Point<int> farEnd)
{
    // Centre minus far end, less a quarter turn, puts zero at the top: a far end straight above
    // gives pi/2 - pi/2 = 0, one to the right pi - pi/2 = pi/2. One below gives -pi, which the
    // next step turns into pi.
    float angle = std::atan2 ((float) (platterCentre.y - farEnd.y), (float) (platterCentre.x - farEnd.x)) - pi / 2.0f;

    if (angle < 0.0f)
        angle += twoPi;

    return std::fmod (angle, twoPi);
}

float AngleDistance (float a, float b)
{
    // Taking the shorter way round makes 0.1 and 6.2 about 0.18 apart instead of 6.1.
    const float d = std::fmod (std::abs (a - b), twoPi);
    return juce::jmin (d, twoPi - d);
}

void InsertSorted (std::vector<PlatterSlotEntry>& entries, const PlatterSlotEntry& entry)
{
    // Bisection; an equal angle goes after the entries already there.
    size_t low = 0, high = entries.size();

    // The entries must already be in ascending order; low ends at the first larger angle, or at
    // the end.
    while (low < high)
    {
        const size_t mid = (low + high) / 2;

        if (entries[mid].angle > entry.angle)
            high = mid;
        else
            low = mid + 1;
    }

    entries.insert (entries.begin() + (std::ptrdiff_t) low, entry);
}

float SlotAngle (int u, int n)
{
    return (float) u * (twoPi / (float) n) + pi / 2.0f;
}

juce::Point<int> SlotPosition (int u, int n, int platterWidth, int platterHeight, int halfJack)
{
    const float w = SlotAngle (u, n);
    const int cx = platterWidth / 2, cy = platterHeight / 2;
    const int radius = juce::jmax (1, platterWidth / 2 - halfJack);
    // Sine goes to x and negated cosine to y because angles start at the top and y grows downward.
    // For a 100 by 100 platter with halfJack 10, slot 0 of 4 has its centre at (90, 50) and its
    // top-left at (80, 40).
    return { cx + (int) (std::sin (w) * (float) radius) - halfJack, cy - (int) (std::cos (w) * (float) radius) - halfJack };
}

std::vector<Placement> Assign (std::vector<PlatterSlotEntry> entries, int platterWidth, int platterHeight, int halfJack,
                               juce::Point<int> platterOrigin)
{
    std::vector<Placement> placed;
    const int n = (int) entries.size();

    if (n == 0)
        return placed;

    placed.reserve ((size_t) n);
    const float step = twoPi / (float) n;

    // Each round removes exactly one entry from the local copy, so n slots use up n entries and
    // the list is never empty inside the loop.
    for (int u = 0; u < n; ++u)
    {
        const float w = SlotAngle (u, n);
        const auto position = SlotPosition (u, n, platterWidth, platterHeight, halfJack);
        const auto slot = position + platterOrigin;

        // The angles compare around the circle, so far ends straight above the platter or a
        // little right of it find the slots at the top.
        int chosen = -1;
        float best = noCandidateDistance;

        for (int i = 0; i < (int) entries.size(); ++i)
        {
            const auto& e = entries[(size_t) i];

            if (! e.hasCable || AngleDistance (w, e.angle) >= step)
                continue;

            const auto d = e.farEnd - slot;
            const float distance = std::sqrt ((float) d.x * (float) d.x + (float) d.y * (float) d.y);

            // The strict comparison lets the earlier entry, the one with the smaller angle, win a
            // tie.
            if (distance < best)
            {
                best = distance;
                chosen = i;
            }
        }

        // Free sub-jacks fill slots that no cable points towards.
        if (chosen < 0)
            for (int i = 0; i < (int) entries.size() && chosen < 0; ++i)
                if (! entries[(size_t) i].hasCable)
                    chosen = i;

        // Only connected entries are left here, none of them suitable; taking the first still
        // fills the slot.
        if (chosen < 0)
            chosen = 0;

        placed.push_back ({ entries[(size_t) chosen], position });
        entries.erase (entries.begin() + chosen);
    }

    return placed;
}
}
