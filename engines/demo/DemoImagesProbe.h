#pragma once

// Test access to the demo's pictures and shapes, through KxModule::Dispatch like the other probes.

#include "DemoImagesArtwork.h"

namespace DemoImagesProbe
{
    /** Dispatch (nullptr, readIds, 0.0, 0, 0, 0, &ids) fills an Ids record and returns 1 (0 for
        a null p). */
    constexpr int readIds = 9011;

    struct Ids
    {
        int animation, box, lamp, arrow;   // 0 where the host made none
    };

    // Where they lie in page one: all inside x 520..800, y 470..560.
    constexpr int animationX = 528, animationY = 478, animationSize = 72;
    constexpr int boxX = 612, boxY = 478, boxWidth = 180, boxHeight = 72;
    constexpr int lampX = 626, lampY = 502, lampSize = 24;
    constexpr int arrowX1 = 664, arrowY = 514, arrowX2 = 776;
    constexpr float arrowThickness = 3.0f, arrowheadWidth = 14.0f, arrowheadLength = 12.0f;
    constexpr int animationIntervalMs = 83;
}
