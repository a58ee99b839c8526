#pragma once

#include <cmath>

/** The panel sizes and zoom factors the editor accepts, wherever they come from: the engine
    (its panel size), the settings (the remembered zoom), a host's saved state or the user.
    A value outside is refused with a log line by the operation that receives it, never
    clamped silently. Inside these bounds every size the editor derives from them (the resize
    limits at 1.7 times the content, the window at zoom times content plus tab window and
    toolbar) stays far from the range of int. */
namespace EditorLimits
{
/** Each side of the panel's content, in pixels: 32..16384. */
constexpr int minContentSide = 32;
constexpr int maxContentSide = 16384;

/** A zoom factor must be finite and lie in (0, 4]. */
constexpr double maxZoom = 4.0;

/** The tab window's tabs: 0 MIDI, 1 MPE; 2 stands for none. */
constexpr int maxTab = 2;

constexpr bool IsContentSizeAccepted (int width, int height) noexcept
{
    return width >= minContentSide && width <= maxContentSide
        && height >= minContentSide && height <= maxContentSide;
}

inline bool IsZoomAccepted (double zoom) noexcept
{
    return std::isfinite (zoom) && zoom > 0.0 && zoom <= maxZoom;
}
}
