#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

/** The pieces of SVG syntax as JUCE 7's SVG parser reads them (its own helpers are private), so
    the checked loader sees the numbers, units and transforms JUCE will build drawables from. */
namespace SvgSyntax
{
/** parseSafeFloat: the leading number, 0 when not finite. */
double SafeFloat (const juce::String& s);

/** getCoordLength: in, mm, cm and pc by the last two characters, percent of the given size. */
double CoordLength (const juce::String& s, double sizeForProportions);

/** parseNextNumber: the next number after blanks and commas, with its unit letters if allowed. */
bool NextNumber (juce::String::CharPointerType& text, juce::String& value, bool allowUnits);

/** parseCoords with units: a pair of lengths, percentages of the given sizes. */
bool NextPoint (juce::String::CharPointerType& text, juce::Point<double>& p, double w, double h);

/** parseTransform */
juce::AffineTransform ParseTransform (juce::String t);

/** parsePlacementFlags: 0 for no preserveAspectRatio. */
int PlacementFlags (const juce::String& align);

/** Rewrites numbers beyond CheckedSvg's caps. Everywhere in path data and point lists (their
    commands are letters); elsewhere only numbers that start a token, so names, #colours and
    url(#id) stay. Sets changed when anything was rewritten. */
juce::String ClampNumbers (const juce::String& text, bool everywhere, bool& changed);

/** An affine transform in doubles, so bounds are checked before floats overflow. */
struct Matrix
{
    double a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;

    static Matrix From (const juce::AffineTransform& t)
    {
        return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
    }

    /** This one first, then the other. */
    Matrix FollowedBy (const Matrix& o) const
    {
        return { o.a * a + o.b * c, o.a * b + o.b * d, o.a * tx + o.b * ty + o.tx,
                 o.c * a + o.d * c, o.c * b + o.d * d, o.c * tx + o.d * ty + o.ty };
    }

    double Scale() const { return juce::jmax (std::abs (a) + std::abs (b), std::abs (c) + std::abs (d)); }

    /** The largest coordinate a point within the local extent can reach; NaN when unbounded. */
    double Extent (double local) const
    {
        const auto e = Scale() * local + juce::jmax (std::abs (tx), std::abs (ty));
        return std::isfinite (e) ? e : std::numeric_limits<double>::quiet_NaN();
    }
};

}
