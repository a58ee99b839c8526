/*
 * Keeps a compact copy of the MPE assignments and spreads incoming values over their controls,
 * shaping each by its curve.
 */
#include "MPEValueTable.h"

#include <cmath>

#include "gui/KxComponent.h"
#include "gui/KxContainer.h"

MPEValueTable::MPEValueTable (const std::vector<MPEAssignment>& assignments)
{
    entries.reserve (assignments.size());

    for (const auto& a : assignments)
        if (a.control != nullptr)
            entries.push_back ({ a.mpeControlID, a.paramType, a.polarity == 1 && a.relativeMode == 0, a.curve });
}

double MPEValueTable::ShapeByCurve (double v, float curve) noexcept
{
    if (curve == 0.0f || v == 0.0)
        return v;

    // For v = 0.25, curve 1 gives exponent 0.5 and a result of 0.5, while curve -1 gives exponent
    // 2 and 0.0625. Negative values are negated around the power, as pow gives no real result for
    // a negative base with a fractional exponent.
    const double exponent = curve > 0.0f ? 1.0 / ((double) curve + 1.0) : 1.0 - (double) curve;
    return v > 0.0 ? std::pow (v, exponent) : -std::pow (-v, exponent);
}

void MPEValueTable::Apply (int dimension, int channel, double value, double altValue, bool force,
                           KxContainer* panel) const noexcept
{
    if (panel == nullptr || ! juce::isPositiveAndBelow (channel, 16))
        return;

    const bool clear = dimension == 3;

    for (const auto& e : entries)
    {
        if (! clear && e.paramType != dimension)
            continue;

        const double v = clear ? 0.0 : ShapeByCurve (e.takesAltValue ? altValue : value, e.curve);

        if (auto use = panel->TryUseControlById (e.controlId))
            use->SetMPEChannelValue (channel, v, force, clear);
    }
}
